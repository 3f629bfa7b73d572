// The test cameras' picture and the YUY2 colour conversions of the capture library.
//
// TestPicture is made on the UI thread (it draws the device name and the digits once with the
// layer's text drawing); Make is then pure computation, safe from the capture thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kyenc_internal {

class TestPicture {
 public:
  // REQUIRES: UI thread.
  TestPicture(int width, int height, const std::u16string& name);
  // A YUY2 frame (width * height * 2 bytes): eight colour bars moved `frame_number` steps, the
  // device name at the top left and the frame number at the bottom left.
  void Make(uint32_t frame_number, std::vector<uint8_t>* out) const;

 private:
  struct Mask {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> on;  // 1 where the text is
  };
  static Mask Render(const std::u16string& text);
  void Stamp(const Mask& mask, int x, int y, std::vector<uint8_t>* out) const;

  int width_;
  int height_;
  Mask name_;
  std::array<Mask, 10> digits_;
};

// YUY2 rows (top-down, width even) to 24-bit B,G,R rows with `stride` bytes per row, the first
// row written being the picture's top when top_down, else its bottom.
void Yuy2ToBgr(const uint8_t* yuy2, int width, int height, bool top_down, size_t stride,
               uint8_t* out);

}  // namespace kyenc_internal
