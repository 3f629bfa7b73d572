/*
 * Pins the byte layout of the codec's primitives: big-endian integers, and a length prefix that
 * counts and UTF-8 strings share. The prefix is one byte up to 254, otherwise 0xFF followed by
 * four big-endian bytes. Calls return the number of bytes used or a GEP_CODEC_E_ code, so callers
 * can advance by the result. Note the argument order: the string reader takes the available size
 * first, the other size-checked calls take it after the buffers.
 */
#include "kycom/gep/gep_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/codepage.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(GepCodec, IntegersAreBigEndian) {
  uint8_t b[8];
  EXPECT_EQ(gep_write_u64(0x0102030405060708ull, b), 8);
  // Comparing the raw bytes matters: a write and read back alone would also pass with the opposite
  // byte order.
  EXPECT_EQ(Bytes(b, b + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  uint64_t v64 = 0;
  EXPECT_EQ(gep_read_u64(b, &v64), 8);
  EXPECT_EQ(v64, 0x0102030405060708ull);
  EXPECT_EQ(gep_write_u16(0xABCD, b), 2);
  EXPECT_EQ(b[0], 0xAB);
  EXPECT_EQ(b[1], 0xCD);
  uint16_t v16 = 0;
  EXPECT_EQ(gep_read_u16(b, &v16), 2);
  EXPECT_EQ(v16, 0xABCD);
}

TEST(GepCodec, CheckedReadersLeaveOutputAloneWhenShort) {
  const uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The odd starting values here and below show whether a refused read touched its output.
  uint32_t v32 = 77;
  EXPECT_EQ(gep_read_u32_checked(b, &v32, 3), GEP_CODEC_E_SHORT);
  EXPECT_EQ(v32, 77u);
  EXPECT_EQ(gep_read_u32_checked(b, &v32, 4), 4);
  EXPECT_EQ(v32, 0x01020304u);
  uint16_t v16 = 9;
  EXPECT_EQ(gep_read_u16_checked(b, &v16, 1), GEP_CODEC_E_SHORT);
  EXPECT_EQ(v16, 9);
  uint64_t v64 = 5;
  EXPECT_EQ(gep_read_u64_checked(b, &v64, 7), GEP_CODEC_E_SHORT);
  EXPECT_EQ(v64, 5u);
  uint8_t out[4] = {};
  EXPECT_EQ(gep_write_u32_checked(1, out, 3), GEP_CODEC_E_SHORT);
  uint8_t sid[16];
  EXPECT_EQ(gep_copy_sid(b, sid, 8), GEP_CODEC_E_SHORT);
}

TEST(GepCodec, LengthPrefixWrite) {
  struct Case {
    int64_t value;
    int64_t room;
    int result;
    Bytes bytes;
  };
  // 254 is the largest one-byte length; 255 needs the long form because 0xFF is the marker. With
  // room for 4 the long form of 255 is one byte short, while -1 is refused despite having enough
  // room.
  const Case cases[] = {
      {0, 1, 1, {0x00}},
      {254, 1, 1, {0xFE}},
      {255, 5, 5, {0xFF, 0, 0, 0, 0xFF}},
      {0x12345678, 5, 5, {0xFF, 0x12, 0x34, 0x56, 0x78}},
      {255, 4, GEP_CODEC_E_SHORT, {}},
      {3, 0, GEP_CODEC_E_SHORT, {}},
      {-1, 5, GEP_CODEC_E_INVALID, {}},
  };
  for (const Case& c : cases) {
    uint8_t b[5] = {};
    SCOPED_TRACE(c.value);
    EXPECT_EQ(gep_codec_write_length(c.value, b, c.room), c.result);
    if (c.result > 0) {
      EXPECT_EQ(Bytes(b, b + c.result), c.bytes);
    }
  }
}

TEST(GepCodec, LengthPrefixRead) {
  struct Case {
    Bytes in;
    int result;
    int32_t value;
  };
  // The reader also takes a long form that the writer would not produce: 5 in five bytes is still
  // 5.
  const Case cases[] = {
      {{0x07}, 1, 7},
      {{0xFF, 0, 0, 0, 5}, 5, 5},
      {{0xFF, 0, 0, 1, 0}, 5, 256},
      {{0xFF}, GEP_CODEC_E_SHORT, 0},
      {{}, GEP_CODEC_E_SHORT, 0},
      {{0xFF, 0x80, 0, 0, 0}, GEP_CODEC_E_INVALID, 0},  // would be negative
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, GEP_CODEC_E_INVALID, 0},
  };
  for (const Case& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(gep_codec_read_length(c.in.data(), static_cast<int64_t>(c.in.size()), &v), c.result);
    if (c.result > 0) {
      EXPECT_EQ(v, c.value);
    }
  }
  // The input is a complete prefix here, so the missing output pointer alone causes the refusal.
  const uint8_t one = 1;
  EXPECT_EQ(gep_codec_read_length(&one, 1, nullptr), GEP_CODEC_E_INVALID);
}

TEST(GepCodec, CountIsCheckedAgainstInputLeft) {
  // A count of 0x10000000 items in a 10-byte message must be refused before any allocation.
  const Bytes big = {0xFF, 0x10, 0, 0, 0, 1, 2, 3, 4, 5};
  int32_t n = -1;
  EXPECT_EQ(gep_codec_read_count(big.data(), static_cast<int64_t>(big.size()), &n),
            GEP_CODEC_E_INVALID);
  EXPECT_EQ(n, -1);
  const Bytes ok = {3, 0xA, 0xB, 0xC};
  // Only the prefix is consumed, hence 1 and not 4. Three items against three remaining bytes
  // still pass.
  EXPECT_EQ(gep_codec_read_count(ok.data(), 4, &n), 1);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(gep_codec_read_count(ok.data(), 4, &n, 2), GEP_CODEC_E_INVALID);
}

TEST(GepCodec, StringsRoundTrip) {
  uint8_t b[16] = {};
  EXPECT_EQ(gep_codec_write_string(b, u"abc", sizeof b), 4);
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{3, 'a', 'b', 'c'}));
  EXPECT_EQ(gep_codec_write_string(b, u"", sizeof b), 1);
  EXPECT_EQ(b[0], 0);
  // An empty string still needs one byte for its zero length.
  EXPECT_EQ(gep_codec_write_string(b, u"", 0), GEP_CODEC_E_SHORT);
  EXPECT_EQ(gep_codec_write_string(b, u"abc", 3), GEP_CODEC_E_SHORT);

  // One CJK character: 3 UTF-8 bytes out, one UTF-16 unit back.
  EXPECT_EQ(gep_codec_write_string(b, u"中", sizeof b), 4);
  // The size includes the prefix: 1 + 3 UTF-8 bytes.
  EXPECT_EQ(gep_codec_string_size(u"中"), 4);
  std::u16string s;
  EXPECT_EQ(gep_codec_read_string(4, b, &s), 4);
  EXPECT_EQ(s, u"中");
}

TEST(GepCodec, StringReadErrors) {
  Bytes b = {10, 1, 2, 3, 4, 5, 6, 7, 8, 9};  // announces 10, 9 follow
  std::u16string s = u"keep";
  // The prefix itself is complete, so a body that is cut off gets its own code, distinct from
  // GEP_CODEC_E_SHORT.
  EXPECT_EQ(gep_codec_read_string(static_cast<int64_t>(b.size()), b.data(), &s),
            GEP_CODEC_E_STRING);
  const Bytes empty = {0};
  EXPECT_EQ(gep_codec_read_string(1, empty.data(), &s), 1);
  EXPECT_EQ(s, u"keep");  // an empty wire string leaves the output alone
  // The four bytes after the marker are 0xFFFFFFF0, which is -16 as a signed 32-bit length.
  const Bytes negative = {0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 'x'};
  EXPECT_EQ(gep_codec_read_string(6, negative.data(), &s), GEP_CODEC_E_INVALID);
  EXPECT_EQ(gep_codec_read_string(0, negative.data(), &s), GEP_CODEC_E_SHORT);
}

TEST(GepCodec, LongStringTakesFiveBytePrefix) {
  std::u16string text(300, u'x');
  std::vector<uint8_t> b(400);
  // 300 is above 254, so the total is 5 prefix bytes + 300 ASCII bytes = 305.
  EXPECT_EQ(gep_codec_write_string(b.data(), text, 400), 305);
  EXPECT_EQ(b[0], 0xFF);
  std::u16string back;
  EXPECT_EQ(gep_codec_read_string(305, b.data(), &back), 305);
  EXPECT_EQ(back, text);
}

}  // namespace

// Strings decode in place; every malformed form must come out exactly as the platform's
// lenient UTF-8 conversion gives it (U+FFFD, then on after the lead byte).
TEST(GepCodec, StringDecodingMatchesThePlatformConversion) {
  // The last entry is built with an explicit length, since a bare literal would end at its
  // embedded zero byte.
  const std::vector<std::string> inputs = {
      "plain ascii",          "\xE5\xAE\x8B\xE4\xBD\x93",  // two CJK characters
      "\xF0\x9F\x8E\xB5x",    // a character beyond the BMP: a surrogate pair
      "\xC0\xAF",             // overlong
      "\xED\xA0\x80",         // an encoded surrogate
      "\xF4\x90\x80\x80",     // beyond U+10FFFF
      "ab\xE5\xAE",           // truncated at the end
      "\xE5x\xAE\x8B",        // broken continuation
      "\xFF\xFE\x80",         // bytes that never lead
      std::string("a\0b", 3),
  };
  for (const std::string& in : inputs) {
    // A single prefix byte is enough because each input is far shorter than 255 bytes.
    std::vector<uint8_t> wire = {static_cast<uint8_t>(in.size())};
    wire.insert(wire.end(), in.begin(), in.end());
    // Starts non-empty so that a decoder that appended to the old text, or left it in place, would
    // fail the comparison.
    std::u16string out = u"previous";
    // The whole wire form must be consumed even when the text is malformed; bad UTF-8 is replaced
    // and is not an error.
    ASSERT_EQ(gep_codec_read_string(static_cast<int64_t>(wire.size()), wire.data(), &out),
              static_cast<int>(wire.size()));
    EXPECT_EQ(out, platform::Utf8ToUtf16(in)) << in;
  }
}
