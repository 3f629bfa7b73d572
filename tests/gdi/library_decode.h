// The whole decode of a picture at its own size (a JPEG by the JPEG library whole, the other
// formats by their one reader with nothing shrunk), and the JPEG library's own decode at a
// scale: what the readers at a shown size are compared with.
#pragma once

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <string>
#include <vector>

#include "platform/gdi/decode_clock.h"
#include "platform/gdi/picture_feed.h"
#include "tests/picture_budgets.h"

namespace plinovo_test {

inline bool LibraryDecode(const std::string& bytes, platform::gdi::DecodedPicture* out) {
  platform::gdi::DecodePlan plan;
  platform::gdi::DecodeClock clock(kUnreachedBudgetNs);
  const platform::gdi::PictureBounds whole;  // no shown size: the libraries' path
  return platform::gdi::PlanDecode(bytes.data(), bytes.size(), whole, &plan) &&
         platform::gdi::DecodePlanned(plan, whole, nullptr, &clock, out);
}

// The JPEG library driven directly, as its own example program drives it: what the program's
// reader is compared with.
struct LibraryRun {
  jpeg_error_mgr errors;  // first: the library hands it back as the error manager
  std::jmp_buf leave;
};
[[noreturn]] inline void LibraryLeaves(j_common_ptr info) {
  std::longjmp(reinterpret_cast<LibraryRun*>(info->err)->leave, 1);
}
inline void LibraryWarns(j_common_ptr, int) {}

// The library's decode of the bytes at m/8 of their size (CMYK taken as inverted, as the
// program takes it); false where the library gives up. No object with a destructor lives in
// this frame across the jump.
inline bool LibraryJpegDecodeAt(const std::string& bytes, int m,
                                platform::gdi::DecodedPicture* picture) {
  jpeg_decompress_struct info;
  LibraryRun run;
  info.err = jpeg_std_error(&run.errors);
  run.errors.error_exit = LibraryLeaves;
  run.errors.emit_message = LibraryWarns;
  jpeg_create_decompress(&info);
  std::vector<unsigned char>* volatile row = nullptr;
  if (setjmp(run.leave)) {
    delete row;
    jpeg_destroy_decompress(&info);
    *picture = platform::gdi::DecodedPicture();
    return false;
  }
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  const bool four = info.num_components == 4;
  info.out_color_space = four ? JCS_CMYK : JCS_EXT_BGRA;
  info.scale_num = static_cast<unsigned>(m);
  info.scale_denom = 8;
  jpeg_start_decompress(&info);
  picture->width = static_cast<int>(info.output_width);
  picture->height = static_cast<int>(info.output_height);
  picture->pixels.assign(static_cast<size_t>(picture->width) * picture->height, 0);
  row = new std::vector<unsigned char>(static_cast<size_t>(picture->width) * 4);
  while (info.output_scanline < info.output_height) {
    uint32_t* words =
        picture->pixels.data() + static_cast<size_t>(info.output_scanline) * picture->width;
    JSAMPROW p = four ? row->data() : reinterpret_cast<JSAMPROW>(words);
    jpeg_read_scanlines(&info, &p, 1);
    for (int x = 0; four && x < picture->width; ++x) {
      const unsigned char* c = row->data() + 4 * x;
      const uint32_t key = c[3];
      words[x] =
          0xFF000000u | (key * c[0] / 255) << 16 | (key * c[1] / 255) << 8 | key * c[2] / 255;
    }
  }
  // The picture is whole once its last row is drawn: what follows its last scan is not read, as
  // the program does not read it.
  delete row;
  row = nullptr;
  jpeg_destroy_decompress(&info);
  return true;
}

// The size the library gives at m/8, asked of the library itself.
inline SIZE LibraryJpegSizeAt(const std::string& bytes, int m) {
  jpeg_decompress_struct info;
  LibraryRun run;
  info.err = jpeg_std_error(&run.errors);
  run.errors.error_exit = LibraryLeaves;
  jpeg_create_decompress(&info);
  SIZE size{};
  if (!setjmp(run.leave)) {
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.scale_num = static_cast<unsigned>(m);
    info.scale_denom = 8;
    jpeg_calc_output_dimensions(&info);
    size = SIZE{static_cast<LONG>(info.output_width), static_cast<LONG>(info.output_height)};
  }
  jpeg_destroy_decompress(&info);
  return size;
}

// The smallest m whose library picture covers `shown` on both sides (8 when none does): the
// scale the program is to read at.
inline int LibraryJpegCoveringEighths(const std::string& bytes, SIZE shown) {
  for (int m = 1; m < 8; ++m) {
    const SIZE at = LibraryJpegSizeAt(bytes, m);
    if (at.cx >= shown.cx && at.cy >= shown.cy) return m;
  }
  return 8;
}

}  // namespace plinovo_test
