// Each format's own library decoding a picture the way its documentation shows, with nothing of
// the program's in between: libpng's simplified reader, giflib's whole-file read (every frame
// held, the first composed on its screen), the JPEG library at M/8 (library_decode.h). What the
// benches put beside the program's readers, for CPU time and memory. BMP has no such library
// here: the program reads it with its own reader alone. A program using this links libpng,
// giflib and the JPEG library.
#pragma once

#include <gif_lib.h>
#include <png.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/gdi/picture_scale.h"
#include "tests/gdi/library_decode.h"

namespace plinovo_test {

enum class FormatLibrary { kNone, kPng, kGif, kJpeg };

inline FormatLibrary FormatLibraryOf(const std::string& bytes) {
  if (bytes.rfind("\x89PNG", 0) == 0) return FormatLibrary::kPng;
  if (bytes.rfind("GIF8", 0) == 0) return FormatLibrary::kGif;
  if (bytes.rfind("\xFF\xD8", 0) == 0) return FormatLibrary::kJpeg;
  return FormatLibrary::kNone;
}

inline const char* FormatLibraryName(FormatLibrary library) {
  switch (library) {
    case FormatLibrary::kPng:
      return "libpng";
    case FormatLibrary::kGif:
      return "giflib";
    case FormatLibrary::kJpeg:
      return "libjpeg";
    case FormatLibrary::kNone:
      break;
  }
  return "none";
}

// libpng's simplified reader, the whole picture as 0xAARRGGBB words.
inline bool LibraryPngDecode(const std::string& bytes, platform::gdi::DecodedPicture* out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  image.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    *out = platform::gdi::DecodedPicture();
    return false;
  }
  return true;
}

inline int64_t LibraryThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

struct GifBytesRead {
  const std::string* bytes;
  size_t at = 0;
  int64_t give_up_at_ns = 0;  // the thread's CPU clock past which no more bytes are given
  bool gave_up = false;
};

inline int ReadGifBytes(GifFileType* gif, GifByteType* to, int n) {
  auto* read = static_cast<GifBytesRead*>(gif->UserData);
  if (read->give_up_at_ns > 0 && LibraryThreadCpuNs() > read->give_up_at_ns) {
    read->gave_up = true;
    return 0;
  }
  const size_t count =
      std::min(static_cast<size_t>(std::max(n, 0)), read->bytes->size() - read->at);
  std::memcpy(to, read->bytes->data() + read->at, count);
  read->at += count;
  return static_cast<int>(count);
}

// giflib's DGifSlurp (every frame read and held, as its documentation reads a file), then the
// first frame on its screen, its transparent colour clear. With `cpu_cap_ns`, the caller's own
// bound on a file giflib would take minutes over: no more bytes are given once the thread has
// spent that much CPU time, and *gave_up says so.
inline bool LibraryGifDecode(const std::string& bytes, platform::gdi::DecodedPicture* out,
                             int64_t cpu_cap_ns = 0, bool* gave_up = nullptr) {
  GifBytesRead read{&bytes};
  if (cpu_cap_ns > 0) read.give_up_at_ns = LibraryThreadCpuNs() + cpu_cap_ns;
  struct Told {
    GifBytesRead* read;
    bool* gave_up;
    ~Told() {
      if (gave_up != nullptr) *gave_up = read->gave_up;
    }
  } told{&read, gave_up};
  int error = 0;
  GifFileType* gif = DGifOpen(&read, ReadGifBytes, &error);
  if (gif == nullptr) return false;
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || gif->SWidth <= 0 || gif->SHeight <= 0) {
    DGifCloseFile(gif, &error);
    return false;
  }
  const SavedImage& frame = gif->SavedImages[0];
  GraphicsControlBlock control{};
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif, 0, &control);
  const ColorMapObject* map =
      frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : gif->SColorMap;
  out->width = gif->SWidth;
  out->height = gif->SHeight;
  out->pixels.assign(static_cast<size_t>(out->width) * out->height, 0);
  const GifImageDesc& d = frame.ImageDesc;
  for (int y = 0; y < d.Height && d.Top + y < out->height; ++y)
    for (int x = 0; x < d.Width && d.Left + x < out->width; ++x) {
      const int index = frame.RasterBits[static_cast<size_t>(y) * d.Width + x];
      if (index == control.TransparentColor) continue;
      uint32_t colour = 0xFF000000u;
      if (map != nullptr && index < map->ColorCount) {
        const GifColorType& c = map->Colors[index];
        colour |= uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
      }
      out->pixels[static_cast<size_t>(d.Top + y) * out->width + d.Left + x] = colour;
    }
  DGifCloseFile(gif, &error);
  return true;
}

// The format's own library's decode shown at `shown` (0 x 0: its own size): a JPEG at the
// smallest M/8 that covers it, the others whole, then shrunk by the program's shrinker. False
// where the library gives up or there is no library for the format.
inline bool FormatLibraryDecode(const std::string& bytes, SIZE shown,
                                platform::gdi::DecodedPicture* out, int64_t gif_cpu_cap_ns = 0,
                                bool* gave_up = nullptr) {
  const bool own = shown.cx <= 0 || shown.cy <= 0;
  bool decoded = false;
  switch (FormatLibraryOf(bytes)) {
    case FormatLibrary::kPng:
      decoded = LibraryPngDecode(bytes, out);
      break;
    case FormatLibrary::kGif:
      decoded = LibraryGifDecode(bytes, out, gif_cpu_cap_ns, gave_up);
      break;
    case FormatLibrary::kJpeg:
      decoded = LibraryJpegDecodeAt(bytes, own ? 8 : LibraryJpegCoveringEighths(bytes, shown), out);
      break;
    case FormatLibrary::kNone:
      break;
  }
  if (decoded && !own) platform::gdi::ScaleDownPicture(out, shown.cx, shown.cy);
  return decoded;
}

}  // namespace plinovo_test
