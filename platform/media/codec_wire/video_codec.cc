/*
 * Converts pictures to and from I420 and runs them through libvpx as VP8. A picture goes from
 * Yuy2ToI420 or BgrToI420 into Vp8Encoder::Encode; the bytes it yields go into Vp8Decoder::Decode,
 * whose picture I420ToBgr turns back into pixels. Both codec classes keep their libvpx context in
 * a Rep with an `open` flag that guards its destruction. The encoder must be opened before use,
 * while the decoder opens itself on the first key frame and closes again on failures that would
 * leave its reference pictures in doubt.
 */
#include "platform/media/codec_wire/video_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/media/codec_wire/codec_libraries.h"

namespace media_codec {
namespace {

// Saturates instead of wrapping: the integer colour sums can land slightly outside 0..255, and a
// plain cast would turn 256 into 0.
uint8_t Clip(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Rounds up so that an odd last column still gets a chroma sample: width 5 gives 3.
// I420Picture::u() and v() use the same rounding, and the plane offsets depend on both agreeing.
int ChromaWidth(int width) { return (width + 1) / 2; }
int ChromaHeight(int height) { return (height + 1) / 2; }

// Old contents are not cleared; each caller overwrites the planes.
void Resize(int width, int height, I420Picture* out) {
  out->width = width;
  out->height = height;
  out->data.resize(I420Picture::Bytes(width, height));
}

// Points a libvpx image at our planes without copying.
void Wrap(const VpxApi& vpx, const I420Picture& picture, vpx_image_t* image) {
  // The image borrows the picture's memory, so the picture must outlive it and keep its size.
  // Planes and strides are then set by hand to follow I420Picture's tight layout, whatever
  // img_wrap derived for them.
  vpx.img_wrap(image, VPX_IMG_FMT_I420, static_cast<unsigned>(picture.width),
               static_cast<unsigned>(picture.height), 1,
               const_cast<unsigned char*>(picture.data.data()));
  image->planes[VPX_PLANE_Y] = const_cast<unsigned char*>(picture.y());
  image->planes[VPX_PLANE_U] = const_cast<unsigned char*>(picture.u());
  image->planes[VPX_PLANE_V] = const_cast<unsigned char*>(picture.v());
  image->stride[VPX_PLANE_Y] = picture.width;
  image->stride[VPX_PLANE_U] = image->stride[VPX_PLANE_V] = ChromaWidth(picture.width);
}

}  // namespace

// 640x480 needs 307200 + 2 * 320 * 240 = 460800 bytes; 5x3 needs 15 + 2 * 3 * 2 = 27.
size_t I420Picture::Bytes(int width, int height) {
  return size_t(width) * size_t(height) +
         2 * size_t(ChromaWidth(width)) * size_t(ChromaHeight(height));
}

void Yuy2ToI420(const uint8_t* yuy2, int width, int height, I420Picture* out) {
  Resize(width, height, out);
  const int cw = ChromaWidth(width);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = yuy2 + size_t(y) * size_t(width) * 2;
    uint8_t* luma = out->y() + size_t(y) * size_t(width);
    // YUY2 stores two pixels as Y0 U Y1 V, so luma sits at the even bytes and each chroma pair
    // already covers two columns. That leaves only the rows to be averaged below.
    for (int x = 0; x < width; ++x) luma[x] = row[2 * x];
  }
  for (int cy = 0; cy < ChromaHeight(height); ++cy) {
    // With an odd height the last row is paired with itself: at height 5, cy = 2 gives y0 = 4 and
    // y1 = min(5, 4) = 4, which keeps the read inside the picture.
    const int y0 = 2 * cy, y1 = std::min(2 * cy + 1, height - 1);
    const uint8_t* a = yuy2 + size_t(y0) * size_t(width) * 2;
    const uint8_t* b = yuy2 + size_t(y1) * size_t(width) * 2;
    uint8_t* u = out->u() + size_t(cy) * size_t(cw);
    uint8_t* v = out->v() + size_t(cy) * size_t(cw);
    for (int cx = 0; cx < width / 2; ++cx) {
      // The added 1 rounds halves up: 100 and 101 give 101.
      u[cx] = static_cast<uint8_t>((a[4 * cx + 1] + b[4 * cx + 1] + 1) / 2);
      v[cx] = static_cast<uint8_t>((a[4 * cx + 3] + b[4 * cx + 3] + 1) / 2);
    }
  }
}

void BgrToI420(const uint8_t* bgr, size_t stride, int width, int height, I420Picture* out) {
  Resize(width, height, out);
  const int cw = ChromaWidth(width);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = bgr + stride * size_t(y);
    uint8_t* luma = out->y() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      const int b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
      // Fixed-point BT.601 weights scaled by 256, with 128 added for rounding. Luma lands in
      // 16..235: black gives 16, and white gives (220 * 255 + 128) >> 8 = 219, plus 16.
      luma[x] = Clip(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    }
  }
  for (int cy = 0; cy < ChromaHeight(height); ++cy)
    for (int cx = 0; cx < cw; ++cx) {
      int r = 0, g = 0, b = 0, n = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const int x = 2 * cx + dx, y = 2 * cy + dy;
          // At an odd right or bottom edge the 2x2 block is cut short. Its top-left pixel is
          // always inside, so `n` is at least 1 and the divisions below are sound.
          if (x >= width || y >= height) continue;
          const uint8_t* p = bgr + stride * size_t(y) + 3 * size_t(x);
          b += p[0];
          g += p[1];
          r += p[2];
          ++n;
        }
      r /= n;
      g /= n;
      b /= n;
      // Chroma is centred on 128. Pure blue gives U = (112 * 255 + 128 >> 8) + 128 = 240, while
      // any grey gives 128 in both planes.
      out->u()[size_t(cy) * cw + cx] = Clip(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
      out->v()[size_t(cy) * cw + cx] = Clip(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    }
}

void I420ToBgr(const I420Picture& in, size_t stride, uint8_t* out) {
  const int cw = ChromaWidth(in.width);
  for (int y = 0; y < in.height; ++y) {
    const uint8_t* luma = in.y() + size_t(y) * size_t(in.width);
    // One chroma sample serves its whole 2x2 block, without interpolation.
    const uint8_t* u = in.u() + size_t(y / 2) * size_t(cw);
    const uint8_t* v = in.v() + size_t(y / 2) * size_t(cw);
    uint8_t* row = out + stride * size_t(y);
    for (int x = 0; x < in.width; ++x) {
      // Undoes the offsets of BgrToI420: luma 16 gives 0, and 235 gives (298 * 219 + 128) >> 8 =
      // 255. Row bytes past 3 * width are left untouched.
      const int c = luma[x] - 16, d = u[x / 2] - 128, e = v[x / 2] - 128;
      uint8_t* p = row + 3 * size_t(x);
      p[0] = Clip((298 * c + 516 * d + 128) >> 8);
      p[1] = Clip((298 * c - 100 * d - 208 * e + 128) >> 8);
      p[2] = Clip((298 * c + 409 * e + 128) >> 8);
    }
  }
}

// ---------------------------------------------------------------------------------------------

struct Vp8Encoder::Rep {
  const VpxApi* vpx = nullptr;
  vpx_codec_ctx_t codec{};
  bool open = false;
  VideoSettings settings;
  bool force_key = false;
  int64_t pts = 0;

  ~Rep() {
    // `open` is set after a successful init, so a context that was never initialised is not handed
    // to libvpx.
    if (open) vpx->codec_destroy(&codec);
  }
};

Vp8Encoder::Vp8Encoder() : rep_(std::make_unique<Rep>()) {}
Vp8Encoder::~Vp8Encoder() = default;

bool Vp8Encoder::Open(const VideoSettings& s) {
  // The previous encoder goes first, even if the new settings are then refused; Encode returns
  // false until an Open succeeds.
  rep_ = std::make_unique<Rep>();
  if (s.width < 16 || s.width > 640 || s.width % 2 || s.height < 16 || s.height > 480 ||
      s.frame_rate < 1 || s.key_interval < 1)
    return false;
  const VpxApi* vpx = rep_->vpx = Vpx();
  if (vpx == nullptr) return false;
  vpx_codec_enc_cfg_t cfg;
  if (vpx->codec_enc_config_default(vpx->codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK) return false;
  cfg.g_w = static_cast<unsigned>(s.width);
  cfg.g_h = static_cast<unsigned>(s.height);
  // One tick is one frame, which is why Encode counts `pts` up by 1 and passes a duration of 1.
  cfg.g_timebase = {1, s.frame_rate};
  cfg.g_threads = 1;
  cfg.g_lag_in_frames = 0;  // one frame in, one frame out: nothing waits for the future
  cfg.g_pass = VPX_RC_ONE_PASS;
  cfg.g_error_resilient = VPX_ERROR_RESILIENT_DEFAULT;
  cfg.rc_end_usage = VPX_CBR;
  // No frame is dropped to hold the bit rate, because Encode reports a picture that yields no
  // bytes as a failure.
  cfg.rc_dropframe_thresh = 0;
  // libvpx counts in kilobits: 128000 becomes 128, and anything below 8000 is raised to 8.
  cfg.rc_target_bitrate = static_cast<unsigned>(std::max(8, s.bit_rate / 1000));
  cfg.rc_min_quantizer = 2;
  cfg.rc_max_quantizer = 56;
  cfg.kf_mode = VPX_KF_AUTO;
  cfg.kf_min_dist = 0;
  cfg.kf_max_dist = static_cast<unsigned>(s.key_interval);
  if (vpx->codec_enc_init_ver(&rep_->codec, vpx->codec_vp8_cx(), &cfg, 0,
                              VPX_ENCODER_ABI_VERSION) != VPX_CODEC_OK)
    return false;
  rep_->open = true;
  // Faster for a low quality setting; the mike slots are small, so even 0 is cheap.
  const int cpu_used = 12 - std::clamp(s.quality, 0, 100) / 12;
  // Quality 0 gives 12, 50 gives 8 and 100 gives 4; a larger value makes libvpx search less.
  vpx->codec_control_(&rep_->codec, VP8E_SET_CPUUSED, cpu_used);
  vpx->codec_control_(&rep_->codec, VP8E_SET_NOISE_SENSITIVITY, 0);
  rep_->settings = s;
  // The first picture is requested as a key frame, since Vp8Decoder opens on nothing else.
  rep_->force_key = true;
  return true;
}

void Vp8Encoder::ForceKeyFrame() { rep_->force_key = true; }

bool Vp8Encoder::Encode(const I420Picture& picture, std::vector<uint8_t>* out, bool* key) {
  out->clear();
  *key = false;
  // The size of `data` is compared too: libvpx reads through raw plane pointers and would run past
  // a short buffer.
  if (!rep_->open || picture.width != rep_->settings.width ||
      picture.height != rep_->settings.height ||
      picture.data.size() != I420Picture::Bytes(picture.width, picture.height))
    return false;
  vpx_image_t image;
  Wrap(*rep_->vpx, picture, &image);
  const vpx_enc_frame_flags_t flags = rep_->force_key ? VPX_EFLAG_FORCE_KF : 0;
  if (rep_->vpx->codec_encode(&rep_->codec, &image, rep_->pts++, 1, flags, VPX_DL_REALTIME) !=
      VPX_CODEC_OK)
    return false;
  // Cleared after a successful encode, so a request survives a failed call and applies to the next
  // picture.
  rep_->force_key = false;
  // A null iterator starts the drain. The packets point into memory of the codec, so their bytes
  // are copied out before the next encode.
  vpx_codec_iter_t iter = nullptr;
  while (const vpx_codec_cx_pkt_t* packet = rep_->vpx->codec_get_cx_data(&rep_->codec, &iter)) {
    if (packet->kind != VPX_CODEC_CX_FRAME_PKT) continue;
    const auto* bytes = static_cast<const uint8_t*>(packet->data.frame.buf);
    out->insert(out->end(), bytes, bytes + packet->data.frame.sz);
    if (packet->data.frame.flags & VPX_FRAME_IS_KEY) *key = true;
  }
  return !out->empty();
}

// ---------------------------------------------------------------------------------------------

struct Vp8Decoder::Rep {
  const VpxApi* vpx = nullptr;
  vpx_codec_ctx_t codec{};
  bool open = false;

  bool Open() {
    vpx_codec_dec_cfg_t cfg{};
    cfg.threads = 1;
    vpx = Vpx();
    open = vpx != nullptr && vpx->codec_dec_init_ver(&codec, vpx->codec_vp8_dx(), &cfg, 0,
                                                     VPX_DECODER_ABI_VERSION) == VPX_CODEC_OK;
    return open;
  }
  void Close() {
    if (open) vpx->codec_destroy(&codec);
    // Makes a second Close harmless, as when the destructor follows a Reset.
    open = false;
  }
  ~Rep() { Close(); }
};

Vp8Decoder::Vp8Decoder() : rep_(std::make_unique<Rep>()) {}
Vp8Decoder::~Vp8Decoder() = default;

void Vp8Decoder::Reset() { rep_->Close(); }

bool Vp8Decoder::Decode(const uint8_t* data, size_t bytes, int max_width, int max_height,
                        I420Picture* out) {
  if (!data || bytes == 0 || bytes > (1u << 24)) return false;
  if (IsVp8KeyFrame(data, bytes)) {
    // A key frame states its size up front: one larger than allowed is refused before libvpx
    // allocates pictures for it.
    const int width = (data[6] | (data[7] << 8)) & 0x3FFF;
    // The low 14 bits are the size and the top two a scaling hint, hence the mask: bytes 80 02
    // give 640.
    const int height = (data[8] | (data[9] << 8)) & 0x3FFF;
    if (width < 1 || width > max_width || height < 1 || height > max_height) {
      // The frames after a refused key frame build on it, not on the pictures held here, so they
      // are turned away until another key frame arrives.
      Reset();
      return false;
    }
  }
  if (!rep_->open && (!IsVp8KeyFrame(data, bytes) || !rep_->Open())) return false;
  bool ok = rep_->vpx->codec_decode(&rep_->codec, data, static_cast<unsigned>(bytes), nullptr, 0) ==
            VPX_CODEC_OK;
  // codec_decode can succeed on a damaged frame, so libvpx is asked separately whether the result
  // is corrupt.
  int corrupted = 0;
  if (ok &&
      rep_->vpx->codec_control_(&rep_->codec, VP8D_GET_FRAME_CORRUPTED, &corrupted) ==
          VPX_CODEC_OK &&
      corrupted)
    ok = false;
  vpx_codec_iter_t iter = nullptr;
  const vpx_image_t* image = ok ? rep_->vpx->codec_get_frame(&rep_->codec, &iter) : nullptr;
  // The limits come with each call and a delta frame states no size, so the decoded picture is
  // measured as well. `out` is still untouched when this fails.
  if (!image || image->fmt != VPX_IMG_FMT_I420 || int(image->d_w) < 1 ||
      int(image->d_w) > max_width || int(image->d_h) < 1 || int(image->d_h) > max_height) {
    Reset();
    return false;
  }
  const int width = static_cast<int>(image->d_w), height = static_cast<int>(image->d_h);
  Resize(width, height, out);
  // Copied row by row because libvpx's strides may exceed the width, while I420Picture's rows are
  // packed.
  for (int y = 0; y < height; ++y)
    std::memcpy(out->y() + size_t(y) * width,
                image->planes[VPX_PLANE_Y] + size_t(y) * image->stride[VPX_PLANE_Y], width);
  const int cw = ChromaWidth(width);
  for (int y = 0; y < ChromaHeight(height); ++y) {
    std::memcpy(out->u() + size_t(y) * cw,
                image->planes[VPX_PLANE_U] + size_t(y) * image->stride[VPX_PLANE_U], cw);
    std::memcpy(out->v() + size_t(y) * cw,
                image->planes[VPX_PLANE_V] + size_t(y) * image->stride[VPX_PLANE_V], cw);
  }
  return true;
}

// Ten bytes are the tag, the start code and the two size fields; Decode reads bytes 6 to 9 on the
// strength of this test.
bool IsVp8KeyFrame(const uint8_t* data, size_t bytes) {
  // Frame tag (3 bytes, bit 0 clear for a key frame), then the start code 9d 01 2a.
  return data && bytes >= 10 && (data[0] & 1) == 0 && data[3] == 0x9d && data[4] == 0x01 &&
         data[5] == 0x2a;
}

// Compares the first width * height bytes, which are the luma plane. If every sample differs by 1,
// the mean square is 1 and the result is about 48.1 dB. Pictures of different sizes give 0, and
// the 99 avoids a division by zero.
double LumaPsnr(const I420Picture& a, const I420Picture& b) {
  if (a.width != b.width || a.height != b.height || a.width <= 0) return 0;
  const size_t n = size_t(a.width) * size_t(a.height);
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(a.data[i]) - double(b.data[i]);
    sum += d * d;
  }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

}  // namespace media_codec
