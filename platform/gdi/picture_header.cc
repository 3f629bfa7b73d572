#include "platform/gdi/picture_header.h"

#include <cstdint>
#include <cstring>

#include "platform/gdi/bmp_reader.h"

namespace platform::gdi {
namespace {

constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The IHDR chunk comes first, right after the signature.
void ReadPngSize(const unsigned char* p, size_t n, PictureHeader* header) {
  if (n < 8 + 8 + 8 || Be32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0) return;
  header->width = Be32(p + 16);
  header->height = Be32(p + 20);
}

// The markers of a JPEG as the JPEG library reads them: between two markers any byte but 0xFF
// is passed over, and so is 0xFF 0x00; fill bytes (0xFF) before a marker code are dropped;
// restart and TEM markers carry nothing. After a start of scan the entropy-coded data runs to
// the next marker the same way; a code below the frame headers' there (a damaged byte) is passed
// over too: at the next restart the library skips it and reads on (without restarts, or in a
// scan's last interval, it refuses the file at the scan's end, so the walk reads at most more
// than the library). Calls `segment(marker, at, length)` for each marker with a segment (`at`
// just past the length field); the walk ends at the end of the picture (true), at a marker the
// library refuses, at the end of the bytes or when `segment` says false.
template <typename Segment>
bool WalkJpegMarkers(const unsigned char* p, size_t n, size_t* end, Segment segment) {
  size_t at = 2;
  bool in_scan = false;
  for (;;) {
    while (at < n && p[at] != 0xFF) ++at;
    while (at < n && p[at] == 0xFF) ++at;
    *end = at < n ? at + 1 : n;
    if (at >= n) return false;
    const unsigned char marker = p[at++];
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (in_scan && marker < 0xC0) continue;
    if (marker == 0xD9) return true;
    // Frame headers, tables, start of scan, restart interval, number of lines, APPn and COM
    // have a length; any other marker (a second SOI, JPG, JPGn, reserved codes) is an error to
    // the library.
    const bool has_length = (marker >= 0xC0 && marker <= 0xCF && marker != 0xC8) ||
                            (marker >= 0xDA && marker <= 0xDD) ||
                            (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
    if (!has_length || at + 2 > n) return false;
    const size_t length = Be16(p + at);
    if (length < 2 || length > n - at) return false;
    *end = at + length;
    if (!segment(marker, at + 2, length - 2)) return false;
    in_scan = marker == 0xDA;
    at += length;
  }
}

bool IsFrameHeader(unsigned char marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The size from the first frame header (SOF0..SOF15 but DHT, JPG and DAC, which share the
// range); unknown when the bytes end before one or a scan comes first.
void ReadJpegSize(const unsigned char* p, size_t n, PictureHeader* header) {
  size_t end = 0;
  WalkJpegMarkers(p, n, &end, [&](unsigned char marker, size_t at, size_t length) {
    if (marker == 0xDA) return false;
    if (!IsFrameHeader(marker)) return true;
    if (length >= 5) {
      header->height = Be16(p + at + 1);
      header->width = Be16(p + at + 3);
    }
    return false;
  });
}

void ReadGifSize(const unsigned char* p, size_t n, PictureHeader* header) {
  if (n < 10) return;
  header->width = Le16(p + 6);
  header->height = Le16(p + 8);
}

// The size of a BMP of a form its reader reads (bmp_reader.h); a BMP of any other form keeps
// no size, and is refused before any decoder runs.
void ReadBmpSize(const unsigned char* p, size_t n, PictureHeader* header) {
  BmpLayout b;
  if (!ReadBmpLayout(p, n, &b)) return;
  header->width = b.width;
  header->height = b.height;
  const auto width = static_cast<unsigned long long>(b.width);
  const auto height = static_cast<unsigned long long>(b.height);
  if (b.compression == 0 || b.compression == 3) {
    const unsigned long long row = (width * static_cast<unsigned>(b.bits) + 31) / 32 * 4;
    header->uncompressed_end = b.pixels_at + row * height;
    header->most_end = header->uncompressed_end;
  } else {
    header->most_end = b.pixels_at + 4 * width * height + 2 * height + 2;
  }
}

// The blocks of a GIF after its screen descriptor: extensions (a graphic control extension
// gives the next frame's delay) and frames, each followed by its data in sub-blocks. The walk
// stops at anything the picture library would read otherwise than the block lengths say, so
// that a decoder given the bytes up to there reads them as the walk did: a byte that starts no
// block (the library passes over it and reads on), an extension label it does not name, and a
// graphic control or application extension whose first sub-block is empty (the library reads
// one more run of sub-blocks after it).
void WalkGif(const unsigned char* p, size_t n, size_t max_frames, PictureStructure* s) {
  size_t at = 0;
  auto need = [&](size_t k) { return at + k <= n; };
  auto skip_sub_blocks = [&]() {
    while (need(1)) {
      const size_t len = p[at++];
      if (len == 0) return true;
      if (!need(len)) return false;
      at += len;
    }
    return false;
  };
  if (!need(13)) return;
  const unsigned char flags = p[10];
  at = 13;
  if (flags & 0x80) at += 3u * (1u << ((flags & 7) + 1));
  if (!need(0)) return;
  s->kept.push_back({0, at});
  // A graphic control extension belongs to the next frame or plain text: it is kept with the
  // frame, and left out with the plain text.
  int pending_delay = 0;
  ByteSpan pending_control;
  while (need(1)) {
    const size_t block_at = at;
    const unsigned char block = p[at++];
    if (block == 0x3B) {
      s->well_formed = true;
      return;
    }
    if (block == 0x21) {
      if (!need(2)) return;
      const unsigned char label = p[at++];
      const bool first_read_alone = label == 0xF9 || label == 0xFF;
      if (!(first_read_alone || label == 0xFE || label == 0x01) || (first_read_alone && p[at] == 0))
        return;
      if (label == 0xF9 && need(6) && p[at] >= 4) pending_delay = p[at + 2] | (p[at + 3] << 8);
      if (!skip_sub_blocks()) return;
      if (label == 0xF9) pending_control = {block_at, at - block_at};
      if (label == 0x01) pending_control = ByteSpan(), pending_delay = 0;
    } else if (block == 0x2C) {
      if (s->frames == max_frames) {
        s->more_frames = true;
        return;
      }
      if (!need(9)) return;
      const unsigned char image_flags = p[at + 8];
      const long long width = Le16(p + at + 4), height = Le16(p + at + 6);
      const long long right = Le16(p + at) + width, bottom = Le16(p + at + 2) + height;
      at += 9;
      if (image_flags & 0x80) at += 3u * (1u << ((image_flags & 7) + 1));
      if (!need(1)) return;
      ++at;  // LZW minimum code size
      // A frame whose data the file cuts short is the last one, drawn as far as its data goes.
      const bool cut = !skip_sub_blocks();
      if (cut) at = n;
      ++s->frames;
      s->frame_pixels.push_back(width * height);
      s->frame_right.push_back(right);
      s->frame_bottom.push_back(bottom);
      s->delays.push_back(pending_delay);
      s->frame_ends.push_back(at);
      if (pending_control.length > 0) s->kept.push_back(pending_control);
      s->kept.push_back({block_at, at - block_at});
      s->frame_spans.push_back(s->kept.size());
      pending_delay = 0;
      pending_control = ByteSpan();
      if (cut) break;
    } else {
      return;
    }
  }
  s->well_formed = s->frames > 0;  // a missing trailer still gives the frames read
}

// The scans up to the end of the picture, as the JPEG library meets them; `end` is where the
// library stops reading (just past the end-of-picture marker: a second picture after it is
// never read).
void WalkJpeg(const unsigned char* p, size_t n, PictureStructure* s) {
  size_t kept_from = 0;
  s->well_formed =
      WalkJpegMarkers(p, n, &s->end, [&](unsigned char marker, size_t at, size_t length) {
        if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE)
          s->progressive = true;
        if (marker == 0xDA) ++s->scans;
        const bool read_by_library = marker == 0xE0 || marker == 0xEE;
        if (marker < 0xDA || marker == 0xDB || marker == 0xDD || read_by_library)
          s->table_bytes += length;
        if ((marker >= 0xE0 && marker <= 0xEF && !read_by_library) || marker == 0xFE) {
          const size_t segment = at - 4;  // the marker's 0xFF, its code and its length
          if (segment > kept_from) s->kept.push_back({kept_from, segment - kept_from});
          kept_from = at - 2 + Be16(p + at - 2);
        }
        return true;
      });
  if (s->end > kept_from) s->kept.push_back({kept_from, s->end - kept_from});
}

// Chunks the decoder draws from: the critical ones (a first letter in upper case; one it does
// not know makes it refuse the picture, as it should) and the transparency.
bool PngChunkDrawsPixels(const unsigned char* type) {
  return (type[0] & 0x20) == 0 || std::memcmp(type, "tRNS", 4) == 0;
}

void WalkPng(const unsigned char* p, size_t n, PictureStructure* s) {
  size_t at = 8;
  s->kept.push_back({0, 8});
  while (at + 12 <= n) {
    const uint64_t length = Be32(p + at);
    if (length > n - at - 12) return;
    ++s->chunks;
    const bool end = std::memcmp(p + at + 4, "IEND", 4) == 0;
    if (PngChunkDrawsPixels(p + at + 4)) s->kept.push_back({at, 12 + length});
    at += 12 + length;
    if (end) {
      s->well_formed = true;
      return;
    }
  }
}

}  // namespace

PictureStructure ReadPictureStructure(const void* bytes, size_t length, PictureFormat format,
                                      size_t max_frames) {
  PictureStructure s;
  const auto* p = static_cast<const unsigned char*>(bytes);
  if (p == nullptr) return s;
  switch (format) {
    case PictureFormat::kGif:
      WalkGif(p, length, max_frames, &s);
      break;
    case PictureFormat::kJpeg:
      WalkJpeg(p, length, &s);
      break;
    case PictureFormat::kPng:
      WalkPng(p, length, &s);
      break;
    case PictureFormat::kBmp: {
      const unsigned long long most = ReadPictureHeader(p, length).most_end;
      s.well_formed = true;
      s.kept.push_back({0, most > 0 && most < length ? static_cast<size_t>(most) : length});
      break;
    }
    case PictureFormat::kUnknown:
      break;
  }
  return s;
}

PictureHeader ReadPictureHeader(const void* bytes, size_t length) {
  PictureHeader header;
  const auto* p = static_cast<const unsigned char*>(bytes);
  if (p == nullptr) return header;
  auto starts = [&](const void* signature, size_t n) {
    return length >= n && std::memcmp(p, signature, n) == 0;
  };
  if (starts(kPngSignature, sizeof kPngSignature)) {
    header.format = PictureFormat::kPng;
    ReadPngSize(p, length, &header);
  } else if (starts("\xFF\xD8\xFF", 3)) {
    header.format = PictureFormat::kJpeg;
    ReadJpegSize(p, length, &header);
  } else if (starts("GIF87a", 6) || starts("GIF89a", 6)) {
    header.format = PictureFormat::kGif;
    ReadGifSize(p, length, &header);
  } else if (starts("BM", 2)) {
    header.format = PictureFormat::kBmp;
    ReadBmpSize(p, length, &header);
  }
  return header;
}

}  // namespace platform::gdi
