// Compressed video of the mike slots: VP8 through libvpx, one encoder per published camera and
// one decoder per subscribed channel, and the picture conversions around them.
//
// A key frame carries everything a decoder needs, so a subscriber joining mid-stream (or one
// that lost a frame) shows nothing new until the next key frame; the encoder makes one every
// `key_interval` frames and whenever ForceKeyFrame was called. Each object belongs to one
// thread at a time; distinct objects are independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace media_codec {

// A picture in I420: full-size luma, then the two chroma planes at half width and height
// (rounded up). Plane strides equal their widths.
struct I420Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> data;

  static size_t Bytes(int width, int height);
  uint8_t* y() { return data.data(); }
  uint8_t* u() { return data.data() + size_t(width) * height; }
  uint8_t* v() { return u() + size_t((width + 1) / 2) * ((height + 1) / 2); }
  const uint8_t* y() const { return data.data(); }
  const uint8_t* u() const { return data.data() + size_t(width) * height; }
  const uint8_t* v() const { return u() + size_t((width + 1) / 2) * ((height + 1) / 2); }
};

// YUY2 rows, top-down, even width.
void Yuy2ToI420(const uint8_t* yuy2, int width, int height, I420Picture* out);
// B,G,R rows, top-down, `stride` bytes per row.
void BgrToI420(const uint8_t* bgr, size_t stride, int width, int height, I420Picture* out);
// To B,G,R rows, top-down, `stride` bytes per row (the caller sizes `out`).
void I420ToBgr(const I420Picture& in, size_t stride, uint8_t* out);

struct VideoSettings {
  int width = 0;   // 16..640, even
  int height = 0;  // 16..480
  int frame_rate = 10;
  int bit_rate = 128000;   // bits per second
  int key_interval = 50;   // frames
  int quality = 0;         // 0 (default) .. 100: higher spends more time per frame
};

class Vp8Encoder {
 public:
  Vp8Encoder();
  ~Vp8Encoder();
  Vp8Encoder(const Vp8Encoder&) = delete;
  Vp8Encoder& operator=(const Vp8Encoder&) = delete;

  // False when libvpx refuses the settings.
  bool Open(const VideoSettings& settings);
  // The next frame is a key frame.
  void ForceKeyFrame();
  // Compresses one picture of the opened size into `out`; *key tells whether it is a key frame.
  // False on an encoder error (or a picture of another size); `out` is then empty.
  bool Encode(const I420Picture& picture, std::vector<uint8_t>* out, bool* key);

 private:
  struct Rep;
  std::unique_ptr<Rep> rep_;
};

class Vp8Decoder {
 public:
  Vp8Decoder();
  ~Vp8Decoder();
  Vp8Decoder(const Vp8Decoder&) = delete;
  Vp8Decoder& operator=(const Vp8Decoder&) = delete;

  // Decodes one compressed frame. False for data libvpx refuses (corrupt, truncated, a frame
  // that needs a reference the decoder lacks) or a picture larger than max_width x max_height;
  // the decoder then needs a key frame (Reset is implied).
  bool Decode(const uint8_t* data, size_t bytes, int max_width, int max_height,
              I420Picture* out);
  // Forgets the reference pictures: the next frame must be a key frame.
  void Reset();

 private:
  struct Rep;
  std::unique_ptr<Rep> rep_;
};

// Whether a VP8 frame's first bytes mark a key frame (the frame tag's lowest bit is 0 and the
// start code follows). False for anything too short.
bool IsVp8KeyFrame(const uint8_t* data, size_t bytes);

// Peak signal-to-noise ratio of the luma planes of two pictures of one size, in dB (99 for
// identical pictures).
double LumaPsnr(const I420Picture& a, const I420Picture& b);

}  // namespace media_codec
