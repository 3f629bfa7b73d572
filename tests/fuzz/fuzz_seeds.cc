// Writes the seed corpora of the fuzz targets in this folder: every form each reader takes, small.
//   plinovo_fuzz_seeds tests/fuzz/corpus
// writes corpus/picture (PNG of each colour type, depth and interlace; GIF still, animated,
// interlaced, transparent, frames smaller than the screen; JPEG baseline, progressive,
// arithmetic, grey, YCCK, restart intervals; BMP of every depth, run-length, bit fields,
// top-down, the small and large headers), corpus/html (pages and chat lines of every element
// and style the reader knows) and corpus/pack (packages as the site makes them, and the
// hostile ones the checks refuse, and the description file), corpus/text (chat texts, room
// requests, server lists, settings, the site's XML answers, an account list, the update server's
// version file, Content-Range values), corpus/skin (each skin and package file a leading byte
// picks: phrases, reply, badge and head tables, text table, site configuration, gift and seal
// catalogues, string tables plain and not, INI files, WAV sounds), corpus/room (chat links of
// each command word, right-clicked links, the enter lines and colour words) and corpus/relay
// (the media relay's messages: VP8 frames, Opus blocks, the other kinds, refused ones) and
// corpus/http (answers to the update library's GET: lengths, ranges, chunks, redirects). Crashing
// inputs found later are
// committed beside these by hand, named for what they hold.
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/media/codec_wire/relay_wire.h"
#include "platform/media/codec_wire/video_codec.h"
#include "platform/media/codec_wire/voice_codec.h"
#include "tests/picture_encoders.h"

namespace {

namespace fs = std::filesystem;
namespace pt = plinovo_test;

// Set once by main before the first seed function runs. Write puts each corpus folder under it, so
// a seed function called earlier would write relative to the current folder.
fs::path g_root;
// Counts calls of Write and serves only the total that main prints at the end.
int g_written = 0;

// All seeds go through here. The folder is made when it is not there yet, a file of the same name
// is replaced, and other files in the folder stay, so inputs added by hand survive a new run.
// Binary mode and a std::string body keep NUL bytes and line ends as given; a body with a NUL
// inside must therefore be built with an explicit length.
void Write(const std::string& corpus, const std::string& name, const std::string& bytes) {
  const fs::path folder = g_root / corpus;
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary) << bytes;
  ++g_written;
}

// --- PNG ---

std::string Be32(uint32_t v) {
  // The highest byte comes first, the order PNG wants for its numbers: 45455 is 0xB18F and comes
  // out as 00 00 B1 8F.
  std::string s;
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// A PNG of width × height of colour type `type` at `depth` bits a sample; `sample(x, y, c)` gives
// each sample's value (reduced to the depth). Adam7 when `interlaced`.
std::string Png(unsigned width, unsigned height, int type, int depth, bool interlaced,
                const std::string& extra_chunks = std::string()) {
  // Samples per pixel by PNG colour type: grey 1, RGB 3, palette 1 (the index), grey with alpha 2,
  // and anything else counts as RGBA with 4.
  const int channels = type == 0 ? 1 : type == 2 ? 3 : type == 3 ? 1 : type == 4 ? 2 : 4;
  // The value is a fixed pattern, so the seeds come out alike on each run. At x 2, y 1, channel 0
  // it is 74 + 91 = 165; the depth mask makes that 5 at four bits and 1 at one bit. For a palette
  // picture the same mask keeps the index below 1 << depth, the number of colours written to PLTE.
  const auto sample = [&](unsigned x, unsigned y, int c) -> unsigned {
    const unsigned v = (x * 37 + y * 91 + static_cast<unsigned>(c) * 53) & 0xFFFF;
    return v & ((1u << depth) - 1);
  };
  // Collects the scan lines of one pass: columns x0, x0 + dx and so on, of rows y0, y0 + dy and so
  // on. A picture that is not interlaced is the single pass 0, 1, 0, 1. Each line starts afresh on
  // a byte, since bits and acc belong to the row.
  const auto rows_of = [&](unsigned x0, unsigned dx, unsigned y0, unsigned dy) {
    std::string out;
    for (unsigned y = y0; y < height; y += dy) {
      std::string row;
      unsigned bits = 0, acc = 0;
      for (unsigned x = x0; x < width; x += dx)
        for (int c = 0; c < channels; ++c) {
          const unsigned v = sample(x, y, c);
          // Samples of 16 bits are stored with the high byte first.
          if (depth == 16) {
            row.push_back(static_cast<char>(v >> 8));
            row.push_back(static_cast<char>(v & 0xFF));
          } else if (depth == 8) {
            row.push_back(static_cast<char>(v));
          } else {
            // Samples of 1, 2 or 4 bits are packed from the top of the byte down. These depths
            // divide 8, so bits reaches exactly 8 and the test for equality is enough; a depth
            // such as 3 would step over it.
            acc = (acc << depth) | v;
            bits += depth;
            if (bits == 8) {
              row.push_back(static_cast<char>(acc));
              acc = bits = 0;
            }
          }
        }
      // The last byte of a row is filled up with zero bits on the right. Thirteen samples of one
      // bit give one full byte and five bits over, which are shifted left by 3.
      if (bits > 0) row.push_back(static_cast<char>(acc << (8 - bits)));
      // A pass that has no column in the picture must leave no filter byte either. For the
      // interlaced picture of 1 x 1, the second pass starts at column 4 and gives nothing, and the
      // whole data is one filter byte and three colour bytes.
      if (row.empty()) continue;
      // The number follows the row of the picture, not the row of the pass: a pass over rows 0, 8
      // and 16 gets types 0, 3 and 1. The sample bytes are stored behind it without being
      // filtered, which is still valid data, but a reader undoing the filter gets other colours
      // than sample gave.
      out.push_back(static_cast<char>(y % 5));  // every filter type in turn
      out += row;
    }
    return out;
  };
  std::string raw;
  if (interlaced) {
    // The seven Adam7 passes, each as first column, column step, first row, row step, in the order
    // in which the file must hold them.
    const unsigned passes[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                   {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
    for (const auto& p : passes) raw += rows_of(p[0], p[1], p[2], p[3]);
  } else {
    raw = rows_of(0, 1, 0, 1);
  }
  // The 13 bytes of IHDR: width, height, depth, colour type, compression method, filter method,
  // interlace. The five single bytes are appended as a list because a plain string literal would
  // end at the first NUL.
  std::string header = Be32(width) + Be32(height);
  header += {static_cast<char>(depth), static_cast<char>(type), '\0', '\0',
             static_cast<char>(interlaced ? 1 : 0)};
  std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + pt::PngChunk("IHDR", header);
  // Palette pictures need PLTE before tRNS and both before the first IDAT. The colour values are
  // cut to a byte, so entry 7 has red 280 - 256 = 24.
  if (type == 3) {
    std::string palette;
    for (int i = 0; i < (1 << depth); ++i)
      palette +=
          {static_cast<char>(i * 40), static_cast<char>(255 - i * 20), static_cast<char>(i * 9)};
    png += pt::PngChunk("PLTE", palette);
    // Alpha for the first three entries only: clear, half, opaque. The PNG standard makes entries
    // without a value opaque. The length is given because the text starts with a NUL.
    png += pt::PngChunk("tRNS", std::string("\x00\x80\xFF", 3));
  }
  png += extra_chunks;
  // Two IDAT chunks: readers must join them.
  const std::string data = pt::Deflated(raw);
  // The cut falls at a byte of the compressed stream, not at a row, so neither half can be
  // unpacked as a stream of its own.
  const size_t half = data.size() / 2;
  png += pt::PngChunk("IDAT", data.substr(0, half)) + pt::PngChunk("IDAT", data.substr(half));
  return png + pt::PngChunk("IEND", "");
}

// The sizes are mostly no multiple of 8, so that packed rows end inside a byte and some interlace
// passes are narrower than others. One call for each mix of colour type, depth and interlace to be
// covered.
void PictureSeedsPng() {
  Write("picture", "png_grey1", Png(13, 7, 0, 1, false));
  Write("picture", "png_grey16", Png(9, 6, 0, 16, false));
  Write("picture", "png_rgb8", Png(16, 12, 2, 8, false));
  Write("picture", "png_rgb16_interlaced", Png(11, 9, 2, 16, true));
  Write("picture", "png_palette4_trns", Png(10, 10, 3, 4, false));
  Write("picture", "png_palette2_interlaced", Png(17, 5, 3, 2, true));
  Write("picture", "png_grey_alpha8", Png(8, 8, 4, 8, false));
  Write("picture", "png_rgba8_interlaced", Png(12, 12, 6, 8, true));
  Write("picture", "png_rgba16", Png(5, 3, 6, 16, false));
  Write("picture", "png_one_pixel", Png(1, 1, 2, 8, true));
  // Blocks the reader passes over: gamma, text, a private chunk; and a PNG cut short.
  Write(
      "picture", "png_with_chunks",
      Png(6, 6, 2, 8, false,
          pt::PngChunk("gAMA", Be32(45455)) +
              pt::PngChunk("tEXt", std::string("Comment\0seed", 12)) + pt::PngChunk("prIv", "x")));
  // The 30 bytes taken off are the 12 of the empty IEND chunk, the 4 checksum bytes of the second
  // IDAT and the end of its data, so the chunk promises more than the file holds.
  const std::string whole = Png(16, 16, 2, 8, false);
  Write("picture", "png_cut", whole.substr(0, whole.size() - 30));
}

// --- GIF ---

std::string GifTransparentAnimation() {
  // Takes a ready animation of three frames and patches its bytes. The search finds the start of a
  // graphic control block (21 F9 04) whose flag byte is 0 and sets that byte to 09: disposal
  // method 2 (2 << 2 = 8) plus the transparency bit 1. The search needs the flag byte to be 0 as
  // made.
  std::string g = pt::LzwGif(8, 8, 3);
  // Each frame's control block: restore to the background, the first colour transparent.
  for (size_t at = 0; (at = g.find(std::string("\x21\xF9\x04\x00", 4), at)) != std::string::npos;
       at += 4)
    g[at + 3] = '\x09';
  // Looping for ever (the application extension readers look for).
  const std::string loop = std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  // The loop block goes in after the 6 bytes of signature, the 7 of the screen description and a
  // colour table of 16 x 3 = 48 bytes. If pt::LzwGif came to write a table of another size, this
  // offset would have to change with it, or the block would land inside the table.
  return g.substr(0, 13 + 48) + loop + g.substr(13 + 48);
}

// A GIF87a without a global table: each frame its own local table, placed inside a larger screen.
std::string GifLocalTables() {
  // The screen is 20 x 10 and its flag byte is 0, which means no global table. The two frames of 6
  // x 5 start at columns 3 and 11 and at row 2, so they cover columns 3 to 8 and 11 to 16 and stay
  // inside the screen without touching.
  std::string g = "GIF87a";
  pt::PutLe16(g, 20);
  pt::PutLe16(g, 10);
  g += std::string("\x00\x00\x00", 3);
  for (unsigned f = 0; f < 2; ++f) {
    g.push_back('\x2C');
    pt::PutLe16(g, 3 + f * 8);
    pt::PutLe16(g, 2);
    pt::PutLe16(g, 6);
    pt::PutLe16(g, 5);
    // Bit 7 says that a local table follows, and the low bits hold 1, for 2 to the power 1 + 1 = 4
    // entries. The loop below must write exactly that many, and the code size of 2 bits after it
    // must fit them.
    g.push_back('\x81');  // a local table of four colours
    for (int i = 0; i < 4; ++i)
      g += {static_cast<char>(i * 60), static_cast<char>(f * 100), static_cast<char>(200 - i)};
    g.push_back('\x02');
    g += pt::SubBlocks(pt::LzwCodes(pt::OrdinaryIndices(6, 5, 4, f + 3), 2));
  }
  g.push_back('\x3B');
  return g;
}

// One seed for each shape of GIF. The cut one keeps the first half of its bytes, so a reader meets
// the end of the file without a trailer.
void PictureSeedsGif() {
  Write("picture", "gif_still", pt::LzwGif(16, 12, 1));
  Write("picture", "gif_animation", pt::LzwGif(8, 8, 3));
  Write("picture", "gif_interlaced", pt::LzwGif(9, 19, 1, 0, true));
  Write("picture", "gif_transparent_looping", GifTransparentAnimation());
  Write("picture", "gif_local_tables", GifLocalTables());
  Write("picture", "gif_small_frames", pt::GifManyFrames(5, 6));
  Write("picture", "gif_clear_codes", pt::GifLongCodes(30));
  const std::string whole = pt::LzwGif(16, 16, 1);
  Write("picture", "gif_cut", whole.substr(0, whole.size() / 2));
}

// --- JPEG ---

void PictureSeedsJpeg() {
  // The sizes matter as much as the codings: 24 x 17 is no multiple of 8 in height, so the last
  // row of blocks is only partly picture.
  Write("picture", "jpeg_baseline", pt::EncodedJpeg(16, 16, pt::JpegCoding::kBaseline));
  Write("picture", "jpeg_progressive", pt::EncodedJpeg(24, 17, pt::JpegCoding::kProgressive));
  Write("picture", "jpeg_arithmetic", pt::EncodedJpeg(16, 8, pt::JpegCoding::kArithmetic));
  Write("picture", "jpeg_ycck", pt::EncodedYcckJpeg(8, 8));
  Write("picture", "jpeg_grey",
        pt::CompressedJpeg(
            13, 11, 1, JCS_GRAYSCALE, [](jpeg_compress_struct&) {},
            [](unsigned char* row, unsigned y) {
              // The largest value is 12 * 19 + 10 = 238, so the cast loses nothing.
              for (unsigned x = 0; x < 13; ++x) row[x] = static_cast<unsigned char>(x * 19 + y);
            }));
  // Full-resolution colour, restart markers every block row, optimised tables.
  Write("picture", "jpeg_444_restarts",
        pt::CompressedJpeg(
            20, 12, 3, JCS_RGB,
            [](jpeg_compress_struct& info) {
              // Equal sampling factors for all three components switch off the halved colour
              // resolution that libjpeg sets by default. A coding unit is then one block of 8 x 8,
              // so the 12 rows make two rows of units with one restart marker between them.
              for (int c = 0; c < 3; ++c)
                info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
              info.restart_in_rows = 1;
              info.optimize_coding = TRUE;
            },
            [](unsigned char* row, unsigned y) {
              // A row is 20 pixels of 3 bytes, hence 60. The number must follow the width given
              // above, or the row is filled too far or not far enough.
              for (unsigned x = 0; x < 60; ++x) row[x] = static_cast<unsigned char>(x * 4 + y);
            }));
  // Progressive grey: scans of one component, as a grey photo is written.
  Write("picture", "jpeg_progressive_grey",
        pt::CompressedJpeg(
            17, 9, 1, JCS_GRAYSCALE,
            [](jpeg_compress_struct& info) { jpeg_simple_progression(&info); },
            [](unsigned char* row, unsigned y) {
              // The cast covers only x ^ y; the product is an int and is cut to a byte when
              // stored. With x 16 and y 8 that is 24 * 13 = 312, stored as 56.
              for (unsigned x = 0; x < 17; ++x) row[x] = static_cast<unsigned char>(x ^ y) * 13;
            }));
  // A camera's data and a comment before the picture, bytes after its end.
  {
    // The first two bytes are the start marker, which must stay first; the Exif segment and the
    // comment are put right behind it and the rest of the file follows. The Exif mark ends in two
    // NUL bytes, so its length of 6 is given.
    const std::string j = pt::EncodedJpeg(8, 8, pt::JpegCoding::kBaseline);
    std::string meta;
    pt::AppendJpegSegment(meta, 0xE1, std::string("Exif\0\0", 6) + std::string(40, 'x'));
    pt::AppendJpegSegment(meta, 0xFE, "a comment");
    Write("picture", "jpeg_metadata", j.substr(0, 2) + meta + j.substr(2) + "\x55\x55");
  }
  // The last third is missing, the end marker with it. A progressive file spreads a picture over
  // several scans, so what is lost here is refinement or whole scans, not just the lower rows.
  const std::string whole = pt::EncodedJpeg(32, 32, pt::JpegCoding::kProgressive);
  Write("picture", "jpeg_progressive_cut", whole.substr(0, whole.size() * 2 / 3));
}

// --- BMP ---

struct BmpForm {
  // The seeds fill these members by position in braces, so a new member belongs at the end with a
  // default value.
  int32_t width, height;  // a negative height is stored top-down
  uint16_t bits;
  uint32_t compression;  // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
  uint32_t header = 40;  // 12 (the small header), 40, 108, 124
  // Written behind a header of 40 bytes when the compression is 3, and inside the header when that
  // is longer than 40. In other forms they are not written.
  std::vector<uint32_t> masks = {};
  // Given for the run-length forms, whose data has no fixed size per row; it is then stored as it
  // stands, whatever width and height say.
  std::string pixels = {};  // when empty, rows of plain pixels are made
};

// Builds the file front to back. The offset and the pixel data are worked out first because the
// file header names the offset and the total size. For the 5 x 4 picture with 5-6-5 masks the
// offset is 14 + 40 + 12 = 66, each row takes 12 bytes, and the file has 66 + 48 = 114.
std::string Bmp(const BmpForm& f) {
  std::string b;
  // Appends the lowest `bytes` bytes of the value, lowest first. A negative height passes through
  // as its two's complement: -3 becomes FD FF FF FF.
  auto le = [&b](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const uint32_t palette = f.bits <= 8 ? (1u << f.bits) : 0;
  // Palette entries have three bytes after the small header and four after the others. With 8 bits
  // and the small header the pixels start at 14 + 12 + 256 * 3 = 794.
  const uint32_t entry = f.header == 12 ? 3 : 4;
  const uint32_t masks_after = f.header == 40 && f.compression == 3 ? 4 * f.masks.size() : 0;
  const uint32_t offset = 14 + f.header + masks_after + palette * entry;
  std::string pixels = f.pixels;
  if (pixels.empty()) {
    const int32_t rows = f.height < 0 ? -f.height : f.height;
    // Rows are rounded up to whole groups of 4 bytes. Six pixels of 24 bits are 18 bytes and take
    // 20; the two filling bytes carry the pattern too, not zeros.
    const size_t stride = ((static_cast<size_t>(f.width) * f.bits + 31) / 32) * 4;
    for (int32_t y = 0; y < rows; ++y)
      for (size_t i = 0; i < stride; ++i) pixels.push_back(static_cast<char>(y * 31 + i * 7));
  }
  b += "BM";
  le(offset + static_cast<uint32_t>(pixels.size()), 4);
  le(0, 4);
  le(offset, 4);
  le(f.header, 4);
  if (f.header == 12) {
    // The small header has only 2 bytes for each side and no compression field, so f.compression
    // is not stored for it.
    le(static_cast<uint32_t>(f.width), 2);
    le(static_cast<uint32_t>(f.height), 2);
    le(1, 2);
    le(f.bits, 2);
  } else {
    le(static_cast<uint32_t>(f.width), 4);
    le(static_cast<uint32_t>(f.height), 4);
    le(1, 2);
    le(f.bits, 2);
    le(f.compression, 4);
    le(static_cast<uint32_t>(pixels.size()), 4);
    le(2835, 4);
    le(2835, 4);
    // The number of palette colours used, which is 0 for the depths above 8 that have no palette.
    le(palette, 4);
    le(0, 4);
    // Counts the header bytes written so far, its own size field included. The longer headers add
    // four masks and the colour space, 20 bytes, and the rest is zeros: 108 - 60 = 48 or 124 - 60
    // = 64. Any field added here must be added to the count, or the header no longer has the
    // length it states.
    size_t written = 40;
    if (f.header > 40) {
      // Four masks have to be there in a long header even when the form gives fewer or none; the
      // absent ones are 0.
      for (size_t i = 0; i < 4; ++i) le(i < f.masks.size() ? f.masks[i] : 0, 4);
      le(0x73524742, 4);  // sRGB
      written += 20;
    }
    b.append(f.header - written, '\0');
    if (masks_after)
      for (uint32_t m : f.masks) le(m, 4);
  }
  for (uint32_t i = 0; i < palette; ++i) {
    // The product is taken before the mask. Entry 1 is 0x102030, stored as 30 20 10, which is
    // blue, green, red.
    le(i * 0x00102030u & 0xFFFFFF, 3);
    if (entry == 4) b.push_back('\0');
  }
  return b + pixels;
}

// Covers each depth once in its plain form, then the other headers, the masks and the run-length
// codings. The widths are chosen so that many rows need filling bytes, as 13 pixels of one bit do:
// 2 bytes used out of 4.
void PictureSeedsBmp() {
  Write("picture", "bmp_1bit", Bmp({13, 5, 1, 0}));
  Write("picture", "bmp_4bit", Bmp({7, 6, 4, 0}));
  Write("picture", "bmp_8bit", Bmp({9, 4, 8, 0}));
  Write("picture", "bmp_16bit_555", Bmp({5, 5, 16, 0}));
  Write("picture", "bmp_24bit", Bmp({6, 3, 24, 0}));
  Write("picture", "bmp_32bit", Bmp({4, 4, 32, 0}));
  Write("picture", "bmp_24bit_top_down", Bmp({6, -3, 24, 0}));
  Write("picture", "bmp_small_header_8bit", Bmp({5, 3, 8, 0, 12}));
  Write("picture", "bmp_bitfields_565", Bmp({5, 4, 16, 3, 40, {0xF800, 0x07E0, 0x001F}}));
  Write("picture", "bmp_bitfields_32",
        Bmp({3, 3, 32, 3, 40, {0x00FF0000, 0x0000FF00, 0x000000FF}}));
  Write("picture", "bmp_v4_bitfields_alpha",
        Bmp({3, 2, 32, 3, 108, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}}));
  Write("picture", "bmp_v5_24bit", Bmp({4, 2, 24, 0, 124}));
  // Runs: a run, an absolute piece, a move, ends of rows and of the picture.
  Write("picture", "bmp_rle8",
        Bmp({8,
             4,
             8,
             1,
             40,
             {},
             std::string("\x04\x05\x00\x03\x01\x02\x03\x00\x00\x00\x00\x02\x01\x01\x03\x07"
                         "\x00\x00\x08\x02\x00\x01",
                         22)}));
  // In the data, 05 12 is a run of five pixels that alternate colours 1 and 2, 00 04 34 56 gives
  // the four pixels 3, 4, 5, 6 one by one, 00 00 ends a row, 08 7F is eight pixels of 7 and 15 in
  // turn, and 00 01 ends the picture before its third row. The length of 14 is given because of
  // the NUL bytes.
  Write("picture", "bmp_rle4",
        Bmp({8,
             3,
             4,
             2,
             40,
             {},
             std::string("\x05\x12\x00\x04\x34\x56\x00\x00\x08\x7F\x00\x00\x00\x01", 14)}));
  // Bit fields of 16 bits with a zero red mask: a form a reader must either draw (red as 0) or
  // refuse; 82 bytes.
  Write("picture", "bmp_bitfields_zero_red_mask",
        Bmp({4, 2, 16, 3, 40, {0x00000000, 0x000007E0, 0x0000001F}}));
  // The whole file has 54 + 32 * 96 = 3126 bytes, and its header still says so. Of the pixels 146
  // bytes are left: one full row and 50 bytes of the next.
  Write("picture", "bmp_cut", Bmp({32, 32, 24, 0}).substr(0, 200));
}

// --- HTML ---

void HtmlSeeds() {
  Write("html", "plain_text", "Hello, world.\nA second line & more &lt;text&gt; &#20013;&#x6587;.");
  Write("html", "page",
        "<html><head><title>A page</title><style>\n"
        "body { margin: 4px; background: #f0f0f0 }\n"
        ".name { color: #336699; font-weight: bold }\n"
        "#top { padding: 3px 5px; border: 1px solid red }\n"
        "p span, div > b { font-size: 14px; font-style: italic }\n"
        "a:hover { text-decoration: underline }\n"
        "</style></head>\n"
        "<body bgcolor=\"#ffffff\" text=\"black\" link=\"blue\" leftmargin=0 topmargin=2 "
        "scroll=no>\n"
        "<div id=top class=\"name other\">Head <b>bold <i>both</i></b> <u>under</u></div>\n"
        "<p align=center>A paragraph <span>spanned</span> <a href=\"http://x/y?z=1\">a link</a>"
        "<br>after a break&nbsp;&nbsp;spaces</p>\n"
        "<hr size=2 noshade><center>centred</center>\n"
        "<font face=\"Arial\" size=\"+2\" color=#ff0000>big red</font>"
        "<font size=1 color=green>small</font>\n"
        "<!-- a comment --><script>document.write('x')</script>\n"
        "</body></html>");
  // Has a table inside a cell, widths in pixels and in percent, a cell over two columns, and at
  // the end an empty cell and a row without cells, where a layout has nothing to measure.
  Write("html", "tables",
        "<table width=\"100%\" border=1 cellspacing=2 cellpadding=3 bgcolor=#eeeeee>"
        "<tr><td width=40>a</td><td colspan=2 align=right>b c</td></tr>"
        "<tr><th>head</th><td valign=top><table><tr><td>inner</td></tr></table></td>"
        "<td width=\"30%\" nowrap>long cell text that wraps</td></tr></table>"
        "<table style=\"width:200px\"><tr><td></td></tr><tr></tr></table>");
  // The list items are left open on purpose: a reader must end one where the next begins or where
  // the list ends.
  Write("html", "lists_and_floats",
        "<ul><li>one<li>two<ol><li>inner</ol></ul><ol type=a start=3><li>three</li></ol>"
        "<div style=\"float:left;width:50px;height:20px;background:#00f\">left</div>"
        "<div style=\"float:right\">right</div><div style=\"clear:both\">below</div>"
        "<div><span style=\"float:left\">a</span><span style=\"float:left\">b</span>c</div>");
  // Sizes missing, in percent, as upper limits, zero and negative, and one image with an empty
  // source.
  Write("html", "images",
        "<img src=\"face/1.gif\"><img src=\"http://x/2.png\" width=30 height=30>"
        "<img src=3.jpg width=\"50%\"><img src=4.bmp style=\"max-width:20px;max-height:10px\">"
        "<img src=\"\" alt=\"none\"><img width=0 height=0 src=5.gif><img src=6 height=-4>");
  Write("html", "forms_and_marquee",
        "<form action=go><input type=text value=\"typed\" size=10><input type=checkbox checked>"
        "<input type=button value=Press><select><option>one<option selected>two</select>"
        "<textarea rows=2 cols=5>text</textarea></form>"
        "<marquee direction=left scrollamount=3>moving <b>text</b></marquee>"
        "<marquee direction=up height=40>up<br>and up</marquee>");
  // Parts that reach over several lines: the bold text is closed a line later, and a style rule
  // arrives after other lines were laid out.
  Write("html", "chat_lines",
        "<font color=#0000ff>Anna</font> says to <font color=#ff0000>Bo</font>: "
        "hello <img src=\"face/12.gif\"><br>\n"
        "<span style=\"font-family:SimSun;font-size:12pt;color:#000\">\xE4\xBD\xA0\xE5\xA5\xBD "
        "\xE4\xB8\x96\xE7\x95\x8C</span><br>\n"
        "<table><tr><td>a gift <img src=gift/511.gif width=120 height=80></td></tr></table>\n"
        "<b>unclosed bold, then a line<br>\n"
        "closing it</b><br>\n"
        "<style>.x{color:red}</style><span class=x>styled later</span><br>\n");
  Write("html", "broken",
        "<div <b>>< p>text</x></div></div></div><a href='unterminated>x<i><b></i></b>"
        "<!-- unfinished comment <style>body{color:");
  // The first word has no place to break in 3000 letters. The second is 200 times the byte E4,
  // which opens a three-byte UTF-8 character that never gets its other two bytes.
  Write("html", "long_word", std::string(3000, 'w') + " " + std::string(200, '\xE4') + "<br>");
  // Numbers at the edges: 0, the highest code point 10FFFF, the first one past it, one too big for
  // 32 bits, and a lone surrogate (D800). The text ends in a bare ampersand, so the reader runs
  // out of input inside an entity.
  Write("html", "entities",
        "&amp;&lt;&gt;&quot;&apos;&nbsp;&copy;&#0;&#65;&#x10FFFF;&#x110000;&#99999999999;&unknown;"
        "&#xD800;&");
  // Opens 400 elements, two in each of 200 rounds, and closes none, to try a reader or layout that
  // works by recursion.
  Write("html", "deep_nesting", [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "<div><span>";
    s += "deep";
    return s;
  }());
  // The selector .a.b .c fits the paragraph in the span of classes a and b, so "gone" is to be
  // hidden and "shown" is not. The last element has lengths far out of range and a negative
  // height.
  Write("html", "styles",
        "<style>*{margin:0}div{padding:1px 2px 3px 4px;margin:-5px 1em;border:2px dotted}"
        "span{font:bold 12px/1.5 Arial;letter-spacing:2px;white-space:nowrap}"
        ".a.b .c{display:none}p{display:inline;text-align:justify;line-height:200%}"
        "@media screen{p{color:blue}}</style>"
        "<div><span class=\"a b\"><p class=c>gone</p>shown</span></div><p>inline p</p>"
        "<div style=\"width:1000000px;height:-1px;font-size:99999px\">huge</div>");
}

// --- Packages ---

struct PackEntry {
  std::string name;
  // The contents of a file, or for kLink the path the link points to. A folder leaves it unused.
  std::string data;
  // An entry of name and data alone is a file stored without compression; kDeflated is a file as
  // well, only packed.
  enum Kind { kFile, kFolder, kLink, kDeflated } kind = kFile;
};

// Builds an archive in a file in the temporary folder, reads it back and removes it, since the
// seeds are wanted as bytes. libzip by default writes no file for an archive without entries;
// nothing is read back then and the result is an empty string.
std::string Zip(const std::vector<PackEntry>& entries) {
  const fs::path path = fs::temp_directory_path() / "plinovo-fuzz-seed.zip";
  int error = 0;
  // ZIP_TRUNCATE drops the contents of a file left there under this name, so no old entry gets
  // into the new archive.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (const PackEntry& e : entries) {
    zip_int64_t index;
    if (e.kind == PackEntry::kFolder) {
      index = zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // libzip keeps a pointer to these bytes and reads them only in zip_close, and the last
      // argument 0 leaves them for the caller to free. The entries must therefore stay alive and
      // unchanged until then, which the reference parameter ensures here.
      zip_source_t* source = zip_source_buffer(archive, e.data.data(), e.data.size(), 0);
      index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                               e.kind == PackEntry::kDeflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    // A fixed time of change, so that the seeds come out the same every time.
    zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), 1700000000, 0);
    // The upper 16 bits of the attributes hold the Unix mode: 0120000 marks a symbolic link and
    // 0777 its rights. Without the Unix system code an unpacking program would not read them so,
    // and the entry would be a plain file holding a path.
    if (e.kind == PackEntry::kLink)
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       (0120000u | 0777u) << 16);
  }
  // The archive is written only now, so the file can be read back only after this call.
  zip_close(archive);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(path);
  return bytes;
}

// Begins with packages in good order, then one seed for each thing a reader has to refuse or cope
// with. The picture in them is the same small GIF, because the names and the structure are what
// counts.
void PackSeeds() {
  using E = PackEntry;
  const std::string gif = pt::LzwGif(4, 4, 1);
  Write("pack", "pack_plain",
        Zip({{"face/", "", E::kFolder},
             {"face/1.gif", gif},
             {"face/2.gif", gif, E::kDeflated},
             {"gift/", "", E::kFolder},
             {"gift/511.gif", gif},
             {"gift/sub/a.txt", "text"}}));
  // No entries for the folders themselves: a reader that unpacks this has to make "face" from the
  // file's path.
  Write("pack", "pack_no_folders", Zip({{"face/1.gif", gif}, {"readme.txt", "x", E::kDeflated}}));
  Write("pack", "pack_one_folder", Zip({{"Face/1.gif", gif}}));
  Write("pack", "pack_empty", Zip({}));
  // Counting the steps, this path goes down one folder and up two, so it ends beside the target
  // folder and not in it.
  Write("pack", "pack_escape", Zip({{"face/../../outside/x.gif", gif}}));
  Write("pack", "pack_absolute", Zip({{"/tmp/x.gif", gif}}));
  Write("pack", "pack_backslash", Zip({{"face\\..\\x.gif", gif}}));
  // The link leads out of the folder through its contents, while its own name looks harmless.
  Write("pack", "pack_link",
        Zip({{"face/", "", E::kFolder}, {"face/l", "../../outside", E::kLink}}));
  // Two names that are different files on Linux but one and the same where case is ignored. The
  // next seed does this with the folder name.
  Write("pack", "pack_case_twins", Zip({{"face/A.gif", gif}, {"face/a.gif", gif}}));
  Write("pack", "pack_folder_twins", Zip({{"face/1.gif", gif}, {"FACE/2.gif", gif}}));
  // 300000 equal bytes shrink to a tiny fraction when deflated, so the packed size says little
  // about the room needed to unpack them.
  Write("pack", "pack_expands", Zip({{"gift/big.bin", std::string(300000, 'z'), E::kDeflated}}));
  const std::string plain = Zip({{"face/1.gif", gif}, {"gift/2.gif", gif, E::kDeflated}});
  // A zip file ends in a record of 22 bytes that tells where the list of entries is. Ten of them
  // are cut off, so a reader cannot find that list in the usual way.
  Write("pack", "pack_cut", plain.substr(0, plain.size() - 10));
  Write("pack", "description",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<version md5=\"0123456789abcdef0123456789abcdef\" name=\"../res/pack.zip\"/>\n");
  // Only a name, not an archive, with a step up, a colon and a backslash in it.
  Write("pack", "entry_name", "face/sub/../x:y\\z");
}

// --- Texts ---

void TextSeeds() {
  const std::string bar = "\xE2\x94\x83";   // the chat text's field mark
  const std::string link = "\xE2\x94\xA3";  // a link's marks
  // Puts a mark before and after each field, so two marks stand between neighbours and an empty
  // field would be two marks with nothing between.
  const auto chat = [&](const std::vector<std::string>& fields) {
    std::string s;
    for (const std::string& f : fields) s += bar + f + bar;
    return s;
  };
  Write("text", "chat_plain", chat({"700", "1", "0", "255", "-12", "SimSun", "hi there"}));
  Write("text", "chat_faces_and_links",
        chat({"400", "0", "1", "-16777216", "12", "Arial",
              "a face [/12] and [/01][/999999999999] and " + link + "label" + link +
                  "http://127.0.0.1/x?a=1&b=<2>" + link + " done\r\nnext line\n<b>&amp;"}));
  // The first two fields are whole, but the last text has a mark before it only through the field
  // ahead, and none after it.
  Write("text", "chat_malformed", bar + "700" + bar + bar + "x" + bar + "1");
  Write("text", "room_request", "roomid=77&roompwd=1&visable=0&type=10&");
  // An empty value, a key given twice, a negative number, a number too large for 64 bits, and a
  // key without an equals sign.
  Write("text", "room_request_odd", "roomid=&roomid=-5&type=99999999999999999999&visable");
  // Entries are parted by semicolons and their fields by colons. The second has a port above 65535
  // and a negative last field; after it come an empty entry, one of colons only and one without
  // colons.
  Write("text", "server_list", "127.0.0.1:8000:1:0;host.example:70000:300:-1;;:::;x");
  // Mixes both kinds of line end and has a line without a key, text after a section's bracket, a
  // value that contains an equals sign, and a bracket that is never closed.
  Write("text", "settings",
        "[General]\r\nname=value\r\nempty=\r\n=novalue\n[Second] trailing\nkey=a=b\n"
        "[\nno section end\n");
  Write("text", "guest_answer", "<root><user id=\"guest123\" password=\"pw\"/></root>");
  Write("text", "filters",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><filters><filter>bad</filter>"
        "<filter>\xE5\x9D\x8F</filter><filter/></filters>");
  Write("text", "face_catalogue",
        "<Faces><Face name=\"Group\" type=\"0\"><f pic=\"1.gif\" tip=\"smile\" "
        "index=\"1\"/><f pic=\"../2.gif\" tip=\"\" index=\"-3\"/></Face>"
        "<Face name=\"Group\" type=\"1\"/></Faces>");
  // An account list of one record that keeps its password.
  std::string accounts(4 + 344, '\0');
  // The four bytes at the front are the number of records, lowest byte first; the other three stay
  // 0.
  accounts[0] = 1;
  // Each text replaces as many bytes as it has, so the string keeps its 348 bytes and the fields
  // behind stay at their offsets: 0, 40 and 340 within the record. A longer text with the old
  // count would shift them all.
  accounts.replace(4, 5, "alice");
  accounts.replace(4 + 40, 3, "Ali");
  accounts[4 + 340] = 1;
  Write("text", "account_file", accounts);
  // The text says it is GBK and the setup name holds two characters of two bytes each in that
  // encoding. Those bytes are not valid UTF-8, so a reader that skips the conversion shows up
  // here.
  Write("text", "version_file",
        "<?xml version=\"1.0\" encoding=\"gbk\"?>\n<version ver=\"1.5\" "
        "md5=\"00000000000000000000000000000000\" setup=\"\xB0\xB2\xD7\xB0.exe\"><a/>"
        "<patch ver=\"1.4.*\" setup=\"p.exe\" uac=\"true\" noreboot=\"1\"/></version>");
  Write("text", "content_range", "bytes 100-199/1000");
  // The size is 2 to the power 64, less 1: the largest an unsigned 64-bit number can hold, so
  // adding 1 to it would wrap to 0.
  Write("text", "content_range_unsatisfied", "bytes */18446744073709551615");
}

// --- Skin and package files (the first byte picks the reader) ---

void SkinSeeds() {
  // The reader goes in as a byte of that value, not as a digit: reader 0 is a NUL byte. The
  // numbers must agree with the choice the fuzz target makes from its first byte.
  const auto skin = [](const std::string& name, char reader, const std::string& body) {
    Write("skin", name, std::string(1, reader) + body);
  };
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // One index comes twice, one has a blank, a plus sign and a letter around its digit, one is
  // missing, and one does not fit 32 bits.
  skin("phrases", 0,
       decl +
           "<chats><chat index=\"1\" text=\"hello\"/><!-- c --><chat index=\" +2x\" "
           "text=\"&lt;b&gt;&#x4F60;\"/><chat index=\"1\" text=\"twice\"/>"
           "<chat text=\"no index\"/><chat index=\"99999999999\"/></chats>");
  skin("phrases_broken", 0, "<chats><chat index=\"1\" text=\"open");
  skin("reply", 1, decl + "<reply><context text=\"away [/12] back soon\"/></reply>");
  skin("reply_empty", 1, "<reply/>");
  skin("badges", 2,
       decl +
           "<Heads><Head index=\"0\" level=\"0\" tip=\"guest\" pic=\"badge0.bmp\"/>"
           "<!-- c --><Head index=\"2\" level=\"200\" tip=\"VIP\" pic=\"b2.bmp\" "
           "gif=\"b2.gif\"/><Head index=\"3\" level=\"-7\" pic=\"../x.bmp\" gif=\"a\\b\"/>"
           "<Head index=\"4\" level=\"99999999999999\"/></Heads>");
  skin("heads", 3,
       decl +
           "<ImageHeaders><ImageHeader type=\"1\"><item index=\"1\" pic=\"1\"/>"
           "<item index=\"2\" pic=\"..\"/></ImageHeader><ImageHeader type=\"1\"/>"
           "<ImageHeader type=\"-2\"><item pic=\"7\"/><!-- c --></ImageHeader>"
           "</ImageHeaders>");
  skin("text_table", 4,
       decl +
           "<TEXT><res keyname=\"IDS_VERSION_BROAD_NAME\" value=\"Brand\"/><!-- c -->"
           "<res keyname=\"IDS_X\"/><res value=\"no key\"/></TEXT>");
  // Has a site number used twice, a skin path that climbs out of its folder, a port above 65535
  // and a host name with a format mark in it.
  skin("site_config", 5,
       decl +
           "<config><SiteSeries name=\"series\"><site id=\"1\" name=\"one\" guid=\"{x}\" "
           "flag=\"1\" skinpath=\"series\\1\"/><site id=\"1\" flag=\"0\"/><!-- c -->"
           "<site id=\"2\" flag=\"1\" skinpath=\"..\\..\"/></SiteSeries>"
           "<SiteQuery hosts=\"host%d.example\" port=\"99999\"/></config>");
  // The ids hold a path, 16 digits, or have the other attributes missing, and the last gift has a
  // value below the 64-bit range.
  skin("gifts", 6,
       decl +
           "<Gifts><Gift type=\"hot\" index=\"0\"><item id=\"101\" name=\"rose\" unit=\"one\" "
           "value=\"10\" flag=\"1\" tip=\"tip\" propid=\"5\" pic=\"101.gif\"/>"
           "<item id=\"../1\" name=\"bad\"/><item id=\"1234567890123456\"/>"
           "<item id=\"7\" propid=\"x\"/><item id=\"8\" value=\"-99999999999999999999\"/>"
           "</Gift><!-- c --><Gift type=\"a very long tab caption that goes on and on\" "
           "index=\"12345678901234567890\"/></Gifts>");
  // Five groups in all: a full one, three empty ones and a last one, so a reader with a fixed
  // number of places is tried past four.
  skin("seals", 7,
       decl +
           "<Seals><Seal type=\"room\" index=\"0\"><item id=\"10001\" propid=\"10001\" "
           "name=\"pig\" tip=\"t\" pic=\"10001.bmp\" type=\"1\" value=\"1000\"/>"
           "<item id=\"10003\" pic=\"../x.bmp\"/><item id=\"x\"/></Seal><Seal/><Seal/>"
           "<Seal/><Seal type=\"fifth\"/></Seals>");
  // 4294967295 is the largest unsigned 32-bit number, so it fits as an id only when the reader
  // does not use a signed type of that size. One element has another name and single quotes.
  skin("string_table_plain", 8,
       decl +
           "<STRINGTABLE>\n  <string id=\"10451\" value=\"a &amp; b &#20320; &#x597D;\"/>\n"
           "  <!-- c --><s id='7' value='q&quot;'/><string id=\"x\" value=\"skipped\"/>"
           "<string id=\"4294967295\" value=\"big\"/></STRINGTABLE>\n");
  // Holds what a simple scanner may not expect: a document type, a tab inside a value, text in
  // place of the attribute, and a CDATA block.
  skin("string_table_library", 8,
       "<!DOCTYPE STRINGTABLE><STRINGTABLE><string id=\"1\" value=\"tab\there\"/>"
       "<string id=\"2\">text</string><![CDATA[x]]></STRINGTABLE>");
  skin("string_table_not", 8, "<OTHER><string id=\"1\" value=\"v\"/></OTHER>");
  // The same section comes again in lower case with another port, so it shows whether names are
  // matched by case and which value wins.
  skin("ini", 9,
       "[Sysconfig]\r\nport = 8000 \r\n; note\r\nname=\"quoted\"\r\n[sysconfig]\r\nport=1\r\n"
       "[Empty]\r\n=novalue\r\nno equals\r\n[Open\r\n");
  // The mark FF FE and then each character as two bytes, low byte first: 2 + 7 * 2 = 16. The
  // length is needed since half of the text is NUL bytes.
  skin("ini_utf16", 9, std::string("\xFF\xFE[\0a\0]\0\n\0k\0=\0v\0", 16));
  skin("ini_bom", 9, "\xEF\xBB\xBF[a]\nk=v\n");
  const auto le = [](uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
  };
  // The numbers must fit each other: one channel of 16 bits makes 2 bytes a sample, and 8000
  // samples a second make 16000 bytes.
  const std::string fmt =
      "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2);
  const std::string pcm = "data" + le(8, 4) + std::string(8, '\x10');
  // A LIST block of 3 bytes stands before the sound. RIFF blocks start at even places, so a fourth
  // byte fills it up, and a reader that goes on by 3 misses the data block.
  skin("wav", 10,
       "RIFF" + le(static_cast<uint32_t>(4 + fmt.size() + pcm.size()), 4) + "WAVE" + fmt + "LIST" +
           le(3, 4) + std::string("abc\0", 4) + pcm);
  // The data block claims 0x7FFFFFFF bytes and two follow. Adding such a size to a position can
  // overflow a signed 32-bit number.
  skin("wav_sizes_lie", 10,
       "RIFF" + le(0xFFFFFFF0u, 4) + "WAVE" + fmt + "data" + le(0x7FFFFFFF, 4) + "xy");
  skin("wav_not_pcm", 10, "RIFF" + le(28, 4) + "WAVE" + "fmt " + le(4, 4) + le(85, 2));
}

// --- Room links and data files (the first byte picks the reader) ---

void RoomSeeds() {
  // The leading byte picks the reader as in the skin seeds, but with the numbers of the room
  // target.
  const auto room = [](const std::string& name, char reader, const std::string& body) {
    Write("room", name, std::string(1, reader) + body);
  };
  const std::string base = "http://127.0.0.1/";
  // 4294967301 is 2 to the power 32, plus 5, so a user number cut to 32 bits would come out as 5.
  // The escaped address holds an ampersand (%26) and a percent sign (%25), which must not be taken
  // for the end of the value or a further escape.
  const char* const links[] = {"video=1&userid=77&",
                               "open=1&userid=4294967301&",
                               "photo=1&",
                               "userid=77&",
                               "link=http://127.0.0.1/x&",
                               "link=file:///etc/passwd&",
                               "money=1&",
                               "worldchat=77&",
                               "broomid=5&url=http://127.0.0.1/a%26b%25&",
                               "crossrank=1&",
                               "luckgift=1&",
                               "flash=1&giftid=101&",
                               "replay=1&a gift line&",
                               "replay=0&&",
                               "signid=49999&flag=3&",
                               "signid=1&xsignid=49999&",
                               "userid=&userid=99999999999999999999&"};
  // Becomes part of the file name, so the first link is link_video_0. A link put in the middle of
  // the list renames the seeds after it and leaves the old files behind; new ones are best added
  // at the end.
  int i = 0;
  for (const std::string link : links) {
    // Named for the command word, numbered for the words met more than once.
    room("link_" + link.substr(0, link.find('=')) + "_" + std::to_string(i++), 0,
         base + "?" + link);
  }
  room("link_no_word", 0, base + "?nothing=1&");
  room("link_amp_first", 0, base + "&x?userid=1");
  room("name_link", 1, "userid=77&level=3&");
  room("broadcast_link", 6, "broomid=5&url=http://127.0.0.1/&");
  room("enter_tips", 2,
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Enterroomtips><Enterroomtip name=\"host\" "
       "id=\"10001\" rgb=\"#FF0000\"/><!-- c --><Enterroomtip id=\"2\"/><Enterroomtip "
       "rgb=\"red\"/></Enterroomtips>");
  const std::string words =
      "<Colorword><word index=\"1\" name=\"hi\" html=\"<b>hi</b>\"/><word index=\"x\"/>"
      "<!-- c --><word index=\"99999999999\" html=\"&lt;i&gt;\"/></Colorword>";
  // The same list goes to readers 3 and 4, with and without a byte order mark for reader 3.
  room("colour_words", 3, words);
  room("colour_words_bom", 3, "\xEF\xBB\xBF" + words);
  room("colour_word_file", 4, "\xEF\xBB\xBF" + words);
}

// --- Media relay messages ---

std::string RelayMessage(media_relay::Kind kind, const std::vector<uint8_t>& payload,
                         uint32_t stream = 1) {
  // The length in the header is taken from the payload, so messages made here agree with
  // themselves; seeds that are to be wrong are changed afterwards or get a bad payload.
  media_relay::Header header;
  header.kind = kind;
  header.stream = stream;
  header.length = static_cast<uint32_t>(payload.size());
  uint8_t head[media_relay::kHeaderBytes];
  media_relay::EncodeHeader(header, head);
  return std::string(reinterpret_cast<const char*>(head), sizeof head) +
         std::string(payload.begin(), payload.end());
}

void RelaySeeds() {
  using media_relay::Kind;
  media_codec::VideoSettings settings;
  settings.width = 32;
  settings.height = 24;
  media_codec::Vp8Encoder video;
  std::string frames;
  // When the encoder does not open, frames stays empty: the video_frames seed is then an empty
  // file and the one with the differing size is left out.
  if (video.Open(settings)) {
    media_codec::I420Picture picture;
    picture.width = 32;
    picture.height = 24;
    // The buffer holds 32 * 24 = 768 brightness bytes and then the two colour planes. All start at
    // 0x80, which is no colour, and the loop below changes only the first 768.
    picture.data.assign(media_codec::I420Picture::Bytes(32, 24), 0x80);
    for (uint32_t n = 0; n < 3; ++n) {
      // The value wraps at 256. The pattern gets 40 brighter with each frame, so the later frames
      // have a difference to encode.
      for (size_t p = 0; p < 32 * 24; ++p) picture.data[p] = static_cast<uint8_t>(p * 7 + n * 40);
      std::vector<uint8_t> out;
      bool key = false;
      if (video.Encode(picture, &out, &key))
        frames += RelayMessage(Kind::kVideo, media_relay::VideoPayload(32, 24, n, key, out));
    }
  }
  Write("relay", "video_frames", frames);
  // A frame whose message says another size than the picture has.
  if (!frames.empty()) {
    std::string resized = frames.substr(0, frames.size());
    // Overwrites the first payload byte of the first message, where the width of 32 starts, with
    // 16. The encoded picture inside and the messages after it stay as they were.
    resized[media_relay::kHeaderBytes] = 16;
    Write("relay", "video_size_differs", resized);
  }
  media_codec::VoiceEncoder voice;
  std::vector<std::vector<uint8_t>> packets;
  if (voice.Open(16000, 1, 0)) {
    // 16000 / 50 is 320 samples, or 20 ms, so the block is 960 samples and 60 ms long.
    std::vector<int16_t> samples(16000 / 50 * 3);
    for (size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<int16_t>((k * 397) % 8000);
    voice.Encode(samples.data(), samples.size(), &packets);
  }
  if (!packets.empty()) {
    Write("relay", "voice_block",
          RelayMessage(Kind::kAudio, media_relay::AudioPayload(16000, 1, 0, packets)) +
              RelayMessage(Kind::kAudio, media_relay::AudioPayload(16000, 1, 9, packets)));
    // The second message changes rate and channel count in the middle of a stream, with two bytes
    // for a packet, so a decoder set up for the first has to be made anew.
    Write("relay", "voice_rate_changes",
          RelayMessage(Kind::kAudio, media_relay::AudioPayload(16000, 1, 0, packets)) +
              RelayMessage(Kind::kAudio, media_relay::AudioPayload(48000, 2, 3, {{0xFF, 0xFE}})));
  }
  const std::vector<uint8_t> key(media_relay::kKeyBytes, 7);
  Write("relay", "other_kinds",
        RelayMessage(Kind::kSubscriberHello, key) + RelayMessage(Kind::kPublisherHello, key) +
            RelayMessage(Kind::kSubscribe, {}) + RelayMessage(Kind::kUnsubscribe, {}) +
            RelayMessage(Kind::kKeyRequest, {}));
  // One pixel wider than 640, and the three bytes are no encoded picture, so the size has to be
  // judged before the contents.
  Write("relay", "video_too_wide",
        RelayMessage(Kind::kVideo, media_relay::VideoPayload(641, 24, 0, true, {1, 2, 3})));
  // Written out by hand: 80 3E 00 00 is the rate 16000, lowest byte first, and near the end FF 00
  // announces a packet of 255 bytes of which one is there.
  Write("relay", "voice_packet_overruns",
        RelayMessage(Kind::kAudio, {0x80, 0x3E, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0xFF, 0x00, 1}));
  Write("relay", "header_cut", RelayMessage(Kind::kSubscribe, {}).substr(0, 9));
}

// --- HTTP answers to the update library ---

void HttpSeeds() {
  Write("http", "ok", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
  // Without a length the body goes on until the connection ends.
  Write("http", "no_length", "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<version/>");
  // Both ends of a range count, so 100-104 is five bytes and agrees with the length and with the
  // body.
  Write("http", "partial",
        "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-104/200\r\n"
        "Content-Length: 5\r\n\r\nworld");
  // The range ends before it starts; last - first + 1 would be -5, or a huge number in an unsigned
  // type.
  Write(
      "http", "range_inverted",
      "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 9-3/20\r\nContent-Length: 1\r\n\r\nx");
  Write("http", "range_unsatisfied",
        "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */100\r\n\r\n");
  Write("http", "chunked",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
  // An interim answer comes first, and the real one must be read after it from the same bytes.
  Write("http", "interim",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  // The two lengths disagree, and the second is in lower case; header names are compared without
  // regard to case, so both count.
  Write("http", "length_conflict",
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\ncontent-length: 7\r\n\r\nhello");
  Write("http", "body_longer", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello");
  // Promises 20 bytes and ends after 5, as a broken connection does.
  Write("http", "body_shorter", "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\nhello");
  // The target is a path without a host, and a client that gets this same answer for each request
  // would go round without end unless it counts.
  Write("http", "redirect_loop",
        "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n");
  Write(
      "http", "redirect_away",
      "HTTP/1.1 301 Moved\r\nLocation: http://update.example/ver.xml\r\nContent-Length: 0\r\n\r\n");
  Write("http", "status_garbage", "HTTP/1.1 2x0 OK\r\n\r\n");
  Write("http", "not_http", "<version ver=\"1\"/>");
}

}  // namespace

// Takes the corpus folder, sets g_root from it and then calls the seed functions. They share only
// g_root and g_written, so their order does not change the files. A wrong number of arguments ends
// with status 2 before anything is written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  PictureSeedsPng();
  PictureSeedsGif();
  PictureSeedsJpeg();
  PictureSeedsBmp();
  HtmlSeeds();
  PackSeeds();
  TextSeeds();
  SkinSeeds();
  RoomSeeds();
  RelaySeeds();
  HttpSeeds();
  std::printf("wrote %d seeds under %s\n", g_written, argv[1]);
  return 0;
}
