#include "platform/gdi/picture_feed.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <climits>
#include <csetjmp>
#include <cstring>

#include "platform/gdi/decoder_warm_up.h"
#include "platform/gdi/picture_budget.h"
#include "platform/gdi/picture_scale.h"
#include "platform/gdi/shrinking_decoders.h"

namespace platform::gdi {
namespace {

std::atomic<uint64_t> g_frames_fed{0};
std::atomic<uint64_t> g_scans_read{0};
std::atomic<uint64_t> g_file_bytes_read{0};
std::atomic<uint64_t> g_bytes_given{0};
std::atomic<uint64_t> g_stopped_at_budget{0};
std::atomic<OwnReaderObserver> g_own_reader_observer{nullptr};

// Counts work done for a picture: a decoder's one-time set-up on a sample is none.
void Count(std::atomic<uint64_t>& counter, uint64_t amount) {
  if (!WarmingUpPictureDecoderOnThisThread()) counter += amount;
}

// The JPEG library asks whether to go on at every row of blocks it reads and every row it
// draws; it leaves at once when told to stop, when the clock says the budget was used, and when
// it has started more scans than the walk found (its count, not ours: a later difference
// between the walk and the library stops here).
struct JpegRun {
  jpeg_error_mgr errors;  // first: the library hands this back as the error manager
  jpeg_progress_mgr progress;
  std::jmp_buf leave;
  const std::function<bool()>* stop = nullptr;
  DecodeClock* clock = nullptr;
  int max_scans = 0;
  bool drawing = false;  // the scans are read: rows are being drawn
};

// The library's coefficients did not fit in its cap: it would need a file to hold them, and has
// none.
[[noreturn]] void LeaveOnError(j_common_ptr info) {
  if (info->err->msg_code == JERR_NO_BACKING_STORE) {
    const auto* d = reinterpret_cast<j_decompress_ptr>(info);
    std::fprintf(stderr,
                 "pictures: a JPEG of %u x %u in %s needs more than its %zu KiB of memory for "
                 "its coefficients; not shown\n",
                 d->image_width, d->image_height,
                 d->progressive_mode ? "progressive scans" : "separate scans",
                 static_cast<size_t>(info->mem->max_memory_to_use) / 1024);
  }
  std::longjmp(reinterpret_cast<JpegRun*>(info->err)->leave, 1);
}
void IgnoreMessage(j_common_ptr, int) {}
void IgnoreOutput(j_common_ptr) {}
// While rows are drawn the library asks at every row: the thread's clock, slow to read on some
// machines (a call into the kernel), is read at every eighth (at most 8 x 8192 pixels apart).
// While it reads its scans it asks at every row of blocks of each, each read then.
void LeaveWhenStopped(j_common_ptr info) {
  auto* run = reinterpret_cast<JpegRun*>(info->err);
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > run->max_scans ||
      (run->stop != nullptr && (*run->stop)()) ||
      ((!run->drawing || info->progress->pass_counter % 8 == 0) && run->clock->Spent()))
    std::longjmp(run->leave, 1);
}

// No object with a destructor lives in this frame across the jump: the pixels are the
// caller's, and the library's state is freed by jpeg_destroy_decompress either way. A CMYK
// picture is taken as inverted CMYK, as the picture library and the programs that write them do.
bool DecodeJpeg(const DecodePlan& plan, const PictureBounds& bounds,
                const std::function<bool()>* stop, DecodeClock* clock, DecodedPicture* out) {
  jpeg_decompress_struct info;
  JpegRun run;
  run.stop = stop;
  run.clock = clock;
  run.max_scans = static_cast<int>(std::max<size_t>(plan.scans, 1));
  info.err = jpeg_std_error(&run.errors);
  run.errors.error_exit = LeaveOnError;
  run.errors.emit_message = IgnoreMessage;
  run.errors.output_message = IgnoreOutput;
  run.progress.progress_monitor = LeaveWhenStopped;
  jpeg_create_decompress(&info);
  // The library counts what it took against this before it takes the coefficients of a picture
  // it must hold whole, and fails rather than take more (0 would mean no cap to it).
  // The cap is also what the budget of decoded pictures has room for now.
  const size_t cap = std::min(bounds.jpeg_memory_cap, Pictures().RoomForDecode());
  info.mem->max_memory_to_use = static_cast<long>(
      std::max<size_t>(std::min<size_t>(cap, static_cast<size_t>(LONG_MAX)), 1));
  std::vector<JSAMPLE>* volatile cmyk = nullptr;
  // A picture shown smaller than the library draws it goes a row at a time into the shrunk
  // picture; one shown at the library's size is drawn straight into the picture given: no
  // picture at the library's size exists whole beside the one shown.
  PictureShrinker* volatile shrinker = nullptr;
  PixelWords* volatile line = nullptr;
  if (setjmp(run.leave)) {
    Count(g_scans_read, static_cast<uint64_t>(info.input_scan_number));
    delete cmyk;
    delete shrinker;
    delete line;
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.progress = &run.progress;
  jpeg_mem_src(&info, plan.feed, static_cast<unsigned long>(plan.feed_length));
  Count(g_bytes_given, plan.feed_length);
  jpeg_read_header(&info, TRUE);
  if (!bounds.Allow(info.image_width, info.image_height)) std::longjmp(run.leave, 1);
  const bool four = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = four ? JCS_CMYK : JCS_EXT_BGRA;  // BGRA: the 0xAARRGGBB words kept
  // A picture shown smaller than it is is drawn by the library itself at the smallest M/8 of its
  // size that covers the shown one: its drawing and its rows shrink with it, and the shrinker
  // takes the rest.
  if (bounds.scale_width > 0 && bounds.scale_height > 0) {
    info.scale_num = static_cast<unsigned int>(JpegScaleEighths(
        info.image_width, info.image_height, bounds.scale_width, bounds.scale_height));
    info.scale_denom = 8;
  }
  jpeg_start_decompress(&info);
  run.drawing = true;
  out->width = static_cast<int>(info.output_width);
  out->height = static_cast<int>(info.output_height);
  if (bounds.scale_width > 0 && bounds.scale_height > 0 &&
      (out->width > bounds.scale_width || out->height > bounds.scale_height)) {
    shrinker =
        new PictureShrinker(out->width, out->height, bounds.scale_width, bounds.scale_height);
    line = new PixelWords(static_cast<size_t>(out->width));
  } else {
    out->pixels.resize(static_cast<size_t>(out->width) * static_cast<size_t>(out->height));
  }
  if (four) cmyk = new std::vector<JSAMPLE>(static_cast<size_t>(out->width) * 4);
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    uint32_t* words =
        line != nullptr ? line->data() : out->pixels.data() + static_cast<size_t>(y) * out->width;
    JSAMPROW row = four ? cmyk->data() : reinterpret_cast<JSAMPROW>(words);
    jpeg_read_scanlines(&info, &row, 1);
    if (four) {
      for (int x = 0; x < out->width; ++x) {
        const JSAMPLE* p = cmyk->data() + 4 * x;
        const uint32_t k = p[3];
        words[x] = 0xFF000000u | (k * p[0] / 255) << 16 | (k * p[1] / 255) << 8 | (k * p[2] / 255);
      }
    }
    if (shrinker != nullptr) shrinker->AddRow(y, words, out->width);
  }
  delete cmyk;
  cmyk = nullptr;
  if (shrinker != nullptr) {
    *out = shrinker->Take();
    delete shrinker;
    shrinker = nullptr;
    delete line;
    line = nullptr;
  }
  Count(g_scans_read, static_cast<uint64_t>(info.input_scan_number));
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool PlanDecode(const void* bytes, size_t length, const PictureBounds& bounds, DecodePlan* plan) {
  plan->header = ReadPictureHeader(bytes, length);
  const PictureFormat format = plan->header.format;
  // The format's decoder is set up before its first walk, so that neither the walk nor the decode
  // of the first picture pays for it. Not for a BMP: the skins' plain BMPs never reach the
  // picture library (the loader sets its decoder up, for the other BMPs).
  if (format != PictureFormat::kBmp) WarmUpPictureDecoder(format);
  if (format == PictureFormat::kUnknown || !bounds.Allow(plan->header.width, plan->header.height) ||
      length < plan->header.uncompressed_end)
    return false;
  const long long pixels = plan->header.width * plan->header.height;
  const PictureStructure s =
      ReadPictureStructure(bytes, length, format, std::max<size_t>(bounds.max_frames, 1));
  size_t spans = s.kept.size();
  switch (format) {
    case PictureFormat::kJpeg: {
      // Each scan may be a pass over the whole picture: a progressive one's, and a sequential
      // one's too (the library decodes a component again when a later scan repeats it).
      const long long passes = static_cast<long long>(s.scans);
      plan->scans = s.scans;
      plan->work = pixels * std::max(passes, 1ll);
      if (s.scans > bounds.max_scans || plan->work > bounds.max_work ||
          s.table_bytes > kMaxJpegTableBytes)
        return false;
      break;
    }
    case PictureFormat::kPng:
      plan->work = pixels;
      if (s.chunks > kMaxPngChunks || pixels > bounds.max_work) return false;
      break;
    case PictureFormat::kGif: {
      // Each frame is decoded at its own size and composed on the whole screen, which the
      // decoder widens to hold a larger frame: the frames within the bounds are given to the
      // decoder, at least the first, or the picture is refused.
      size_t frames = 0;
      long long work = 0;
      for (; frames < s.frames; ++frames) {
        const long long right = s.frame_right[frames], bottom = s.frame_bottom[frames];
        const long long frame = std::max(pixels, s.frame_pixels[frames]);
        if (right > bounds.max_side || bottom > bounds.max_side ||
            s.frame_pixels[frames] > bounds.max_pixels || right * bottom > bounds.max_pixels ||
            work + frame > bounds.max_work)
          break;
        work += frame;
        plan->largest_frame = std::max(plan->largest_frame, frame);
      }
      if (frames == 0) return false;
      plan->work = work;
      spans = s.frame_spans[frames - 1];
      plan->delays.assign(s.delays.begin(), s.delays.begin() + static_cast<ptrdiff_t>(frames));
      break;
    }
    case PictureFormat::kBmp:
      plan->work = pixels;
      if (pixels > bounds.max_work) return false;
      break;
    case PictureFormat::kUnknown:
      return false;
  }
  // The kept bytes are copied into a stream of their own, unless they are the file's first bytes
  // in one piece.
  const auto* data = static_cast<const unsigned char*>(bytes);
  if (format != PictureFormat::kGif && spans == 1 && s.kept[0].at == 0) {
    plan->feed = data;
    plan->feed_length = s.kept[0].length;
    return true;
  }
  size_t total = format == PictureFormat::kGif ? 1 : 0;
  for (size_t i = 0; i < spans; ++i) total += s.kept[i].length;
  plan->kept.reserve(total);
  size_t frame = 0;
  for (size_t i = 0; i < spans; ++i) {
    plan->kept.append(reinterpret_cast<const char*>(data) + s.kept[i].at, s.kept[i].length);
    if (frame < plan->delays.size() && i + 1 == s.frame_spans[frame]) {
      plan->frame_ends.push_back(plan->kept.size());
      ++frame;
    }
  }
  if (format == PictureFormat::kGif) plan->kept.push_back('\x3B');
  plan->feed = reinterpret_cast<const unsigned char*>(plan->kept.data());
  plan->feed_length = plan->kept.size();
  return true;
}

namespace {

// Whether a PNG's header (the first chunk, IHDR, as every PNG starts) says its rows come in
// the seven passes of interlacing.
bool PngInterlaced(const DecodePlan& plan) {
  constexpr size_t kInterlaceAt = 8 + 8 + 12;  // signature, chunk length and type, 12 fields
  return plan.feed_length > kInterlaceAt && std::memcmp(plan.feed + 12, "IHDR", 4) == 0 &&
         plan.feed[kInterlaceAt] != 0;
}

}  // namespace

size_t DecodeBytesFor(const DecodePlan& plan, const PictureBounds& bounds) {
  const long long w = plan.header.width, h = plan.header.height;
  if (w <= 0 || h <= 0) return 0;
  const bool scaled = bounds.scale_width > 0 && bounds.scale_height > 0;
  const int to_w = scaled ? bounds.scale_width : static_cast<int>(w);
  const int to_h = scaled ? bounds.scale_height : static_cast<int>(h);
  // Every reader writes a row at a time into the picture shown (its own size when no size is
  // asked): a PNG, a GIF and a BMP from their rows, a JPEG from the library's rows at the
  // eighths of its size it decodes at (the library's working memory is held to the budget by
  // its own cap).
  long long from_w = w, from_h = h;
  if (plan.header.format == PictureFormat::kJpeg) {
    const int eighths = scaled ? JpegScaleEighths(w, h, to_w, to_h) : 8;
    from_w = (w * eighths + 7) / 8;
    from_h = (h * eighths + 7) / 8;
  }
  const bool any_order = plan.header.format == PictureFormat::kPng && PngInterlaced(plan);
  return PictureShrinker::BytesFor(
      from_w, from_h, to_w, to_h,
      any_order ? PictureShrinker::RowOrder::kAny : PictureShrinker::RowOrder::kOneWay);
}

bool DecodePlanned(const DecodePlan& plan, const PictureBounds& bounds,
                   const std::function<bool()>* stop, DecodeClock* clock, DecodedPicture* out) {
  *out = DecodedPicture();
  // What a decode holds comes out of the budget of decoded pictures: a picture whose decode
  // would not fit beside the pictures shown now is refused before anything is allocated.
  if (!WarmingUpPictureDecoderOnThisThread() &&
      !Pictures().DecodeFits(DecodeBytesFor(plan, bounds), "a picture"))
    return false;
  if (plan.header.format != PictureFormat::kJpeg) {
    PictureBounds shown = bounds;
    if (shown.scale_width <= 0 || shown.scale_height <= 0)
      shown.scale_width = shown.scale_height = kMaxPictureSide;
    return DecodeShrinking(plan, shown, stop, clock, out);
  }
  // A JPEG is read by its own library a row at a time into the picture shown (shrunk as it
  // comes, or written straight when it is shown at the library's size).
  Count(g_frames_fed, 1);
  const bool ok = DecodeJpeg(plan, bounds, stop, clock, out);
  if (!ok) *out = DecodedPicture();
  if (ok && bounds.scale_width > 0 && bounds.scale_height > 0)
    ScaleDownPicture(out, bounds.scale_width, bounds.scale_height);
  return ok;
}

void CountFileBytesRead(size_t bytes) { g_file_bytes_read += bytes; }

void SetOwnReaderObserver(OwnReaderObserver observer) { g_own_reader_observer = observer; }

void CountGiven(uint64_t frames, uint64_t bytes) {
  if (WarmingUpPictureDecoderOnThisThread()) return;
  if (const OwnReaderObserver observer = g_own_reader_observer) observer(frames, bytes);
  Count(g_frames_fed, frames);
  Count(g_bytes_given, bytes);
}

void CountFurtherFrame() { Count(g_frames_fed, 1); }

thread_local uint64_t t_stopped_at_budget = 0;

void CountStoppedAtBudget() {
  ++g_stopped_at_budget;
  ++t_stopped_at_budget;
}

uint64_t StoppedAtBudgetOnThisThread() { return t_stopped_at_budget; }

PictureWorkCounts PictureWorkSoFar() {
  PictureWorkCounts counts;
  counts.frames_decoded = g_frames_fed;
  counts.scans_decoded = g_scans_read;
  counts.file_bytes_read = g_file_bytes_read;
  counts.bytes_given = g_bytes_given;
  counts.stopped_at_budget = g_stopped_at_budget;
  return counts;
}

}  // namespace platform::gdi
