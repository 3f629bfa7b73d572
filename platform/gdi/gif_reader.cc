#include "platform/gdi/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/gdi/picture_scale.h"

namespace platform::gdi {
namespace {

constexpr int kRowsBetweenChecks = 16;

// The frame row that the n-th row of an interlaced frame's data is.
int InterlacedRow(int n, int height) {
  static constexpr int kFirst[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int rows =
        kFirst[pass] < height ? (height - kFirst[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (n < rows) return kFirst[pass] + n * kStep[pass];
    n -= rows;
  }
  return height;
}

// The colours of a table; indices past it are opaque black.
std::vector<uint32_t> PaletteOf(const ColorMapObject* map) {
  std::vector<uint32_t> palette(256, 0xFF000000u);
  if (map == nullptr || map->Colors == nullptr) return palette;
  const int count = std::min(map->ColorCount, 256);
  for (int i = 0; i < count; ++i) {
    const GifColorType& c = map->Colors[i];
    palette[static_cast<size_t>(i)] =
        0xFF000000u | uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
  }
  return palette;
}

}  // namespace

GifReader::GifReader(const unsigned char* bytes, size_t length, const PictureBounds& bounds,
                     Pieces* pieces, bool compose)
    : bytes_(bytes), length_(length), bounds_(bounds), pieces_(pieces), compose_(compose) {}

GifReader::~GifReader() {
  if (gif_ != nullptr) DGifCloseFile(gif_, nullptr);
}

int GifReader::Read(GifFileType* gif, unsigned char* to, int n) {
  auto* self = static_cast<GifReader*>(gif->UserData);
  if (n <= 0 || self->stopped_) return 0;
  // The library reads a frame's data a sub-block at a time, within a row as well (a row's codes
  // may be megabytes of clear codes): past a first piece given unasked, every 16 reads the
  // caller is asked and the clock read, and a reader told to stop is given no more bytes.
  if (self->at_ >= kFirstPiece && ++self->reads_ % 16 == 0 && self->pieces_ != nullptr &&
      !self->pieces_->GoOn()) {
    self->stopped_ = true;
    return 0;
  }
  const size_t count = std::min(static_cast<size_t>(n), self->length_ - self->at_);
  std::memcpy(to, self->bytes_ + self->at_, count);
  self->at_ += count;
  CountGiven(0, count);
  return static_cast<int>(count);
}

bool GifReader::Open() {
  opened_ = true;
  int error = 0;
  gif_ = DGifOpen(this, &GifReader::Read, &error);
  if (gif_ == nullptr || !bounds_.Allow(gif_->SWidth, gif_->SHeight)) {
    refused_ = true;
    return false;
  }
  return true;
}

bool GifReader::NextFrame(DecodedPicture* out) {
  *out = DecodedPicture();
  if (ended_ || refused_ || (!opened_ && !Open())) return false;
  if (frames_ > 0 && !compose_) return false;
  Control control;
  for (;;) {
    // The first frame starts unasked, as a first piece is always given: within it the rows ask.
    if (frames_ > 0 && pieces_ != nullptr && !pieces_->GoOn()) {
      refused_ = true;
      return false;
    }
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif_, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) break;
    if (stopped_) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) break;
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        control.disposal = (block[1] >> 2) & 7;
        control.transparent = (block[1] & 1) ? block[4] : -1;
      }
      while (block != nullptr)
        if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) {
          ended_ = true;
          break;
        }
      if (ended_) break;
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      return ReadFrame(control, out);
    } else {
      break;
    }
  }
  ended_ = true;
  if (frames_ == 0 || stopped_) refused_ = true;
  return false;
}

bool GifReader::ReadFrame(const Control& control, DecodedPicture* out) {
  if (DGifGetImageDesc(gif_) == GIF_ERROR) {
    ended_ = true;
    if (frames_ == 0) refused_ = true;
    return false;
  }
  const GifImageDesc& d = gif_->Image;
  const int left = d.Left, top = d.Top, width = d.Width, height = d.Height;
  if (frames_ == 0) {
    // The picture is the screen, widened to hold a first frame that reaches past it.
    const long long w = std::max<long long>(gif_->SWidth, static_cast<long long>(left) + width);
    const long long h = std::max<long long>(gif_->SHeight, static_cast<long long>(top) + height);
    if (width <= 0 || height <= 0 || !bounds_.Allow(w, h) || !bounds_.Allow(width, height)) {
      refused_ = true;
      return false;
    }
    canvas_w_ = static_cast<int>(w);
    canvas_h_ = static_cast<int>(h);
    if (compose_) canvas_.assign(static_cast<size_t>(canvas_w_) * canvas_h_, 0);
  } else if (width <= 0 || height <= 0 || !bounds_.Allow(width, height)) {
    ended_ = true;  // a later frame that cannot be read ends the animation where it is
    return false;
  }
  // The reader starting counts as a decoder started; a later frame as a frame decoded.
  if (frames_++ == 0)
    CountGiven(1, 0);
  else
    CountFurtherFrame();
  const std::vector<uint32_t> palette =
      PaletteOf(d.ColorMap != nullptr ? d.ColorMap : gif_->SColorMap);
  if (!compose_) {
    PictureShrinker shrinker(
        canvas_w_, canvas_h_, bounds_.scale_width, bounds_.scale_height,
        d.Interlace ? PictureShrinker::RowOrder::kAny : PictureShrinker::RowOrder::kOneWay);
    if (!DrawRows(control, palette, left, top, width, height, d.Interlace, &shrinker)) return false;
    // The record after the frame (the feed's trailer) is read, as the library reads on.
    GifRecordType next = UNDEFINED_RECORD_TYPE;
    DGifGetRecordType(gif_, &next);
    *out = shrinker.Take();
    return true;
  }
  Dispose();
  if (control.disposal == DISPOSE_PREVIOUS) before_ = canvas_;
  if (!DrawRows(control, palette, left, top, width, height, d.Interlace, nullptr)) return false;
  last_left_ = left;
  last_top_ = top;
  last_w_ = width;
  last_h_ = height;
  last_disposal_ = control.disposal;
  out->width = canvas_w_;
  out->height = canvas_h_;
  out->pixels.assign(canvas_.begin(), canvas_.end());
  if (bounds_.scale_width > 0 && bounds_.scale_height > 0)
    ScaleDownPicture(out, bounds_.scale_width, bounds_.scale_height);
  return true;
}

// The frame's rows as the library gives them: into the shrinker (a first frame alone, its
// transparent pixels clear) or onto the screen (its transparent pixels leave it as it was).
bool GifReader::DrawRows(const Control& control, const std::vector<uint32_t>& palette, int left,
                         int top, int width, int height, bool interlaced,
                         PictureShrinker* shrinker) {
  std::vector<GifPixelType> line(static_cast<size_t>(width));
  std::vector<uint32_t> row(shrinker != nullptr ? static_cast<size_t>(width) : 0);
  for (int n = 0; n < height; ++n) {
    if (n > 0 && n % kRowsBetweenChecks == 0 && pieces_ != nullptr && !pieces_->GoOn()) {
      refused_ = true;
      return false;
    }
    if (DGifGetLine(gif_, line.data(), width) == GIF_ERROR) {
      ended_ = true;  // drawn as far as the library read it, unless it was stopped
      refused_ = stopped_;
      return !stopped_;
    }
    const int y = top + (interlaced ? InterlacedRow(n, height) : n);
    if (shrinker != nullptr) {
      for (int x = 0; x < width; ++x) {
        const GifPixelType index = line[static_cast<size_t>(x)];
        row[static_cast<size_t>(x)] = index == control.transparent ? 0 : palette[index];
      }
      shrinker->AddRow(y, row.data(), width, left);
      continue;
    }
    if (y < 0 || y >= canvas_h_) continue;
    uint32_t* to = canvas_.data() + static_cast<size_t>(y) * canvas_w_;
    for (int x = 0; x < width && left + x < canvas_w_; ++x) {
      const GifPixelType index = line[static_cast<size_t>(x)];
      if (index != control.transparent) to[left + x] = palette[index];
    }
  }
  return true;
}

// The frame before, as its disposal says: left, cleared to transparent, or put back.
void GifReader::Dispose() {
  if (last_disposal_ != DISPOSE_BACKGROUND && last_disposal_ != DISPOSE_PREVIOUS) return;
  const bool back = last_disposal_ == DISPOSE_PREVIOUS && before_.size() == canvas_.size();
  for (int y = std::max(last_top_, 0); y < std::min(last_top_ + last_h_, canvas_h_); ++y) {
    const size_t row = static_cast<size_t>(y) * canvas_w_;
    for (int x = std::max(last_left_, 0); x < std::min(last_left_ + last_w_, canvas_w_); ++x)
      canvas_[row + x] = back ? before_[row + x] : 0;
  }
  last_disposal_ = 0;
}

}  // namespace platform::gdi
