/*
 * Converts short texts between UTF-16 and UTF-8 or GBK, and compares the exact units, sizes and
 * failure results. The decoders come in two forms: one fills an out parameter and returns false on
 * malformed input, the other returns a string with U+FFFD where the input could not be read. The
 * last test makes the same kind of conversion through the Windows calls, where a length of -1
 * brings in the terminator. The tests share no state and can run in any order.
 */
#include "platform/base/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, StrictDecoderRejectsMalformedInput) {
  const char* bad[] = {
      "\xC0\xAF",          // overlong slash
      "\xE0\x80\xAF",      // overlong
      "\xED\xA0\x80",      // encoded surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xE4\xB8",          // truncated
      "\x80",              // stray continuation
      "\xFF",
  };
  for (const char* b : bad) {
    std::u16string out;
    EXPECT_FALSE(platform::Utf8ToUtf16(b, out)) << b;
    // The returning form has no way to fail, so its result must start with the replacement
    // character. Only the first unit is compared, which leaves open how many replacements one bad
    // sequence yields.
    EXPECT_EQ(std::u16string(1, u'\uFFFD'),
              platform::Utf8ToUtf16(std::string_view(b)).substr(0, 1));
  }
}

TEST(Utf8, RoundTripsAllPlanes) {
  // One character for each UTF-8 length: the bytes add up to 1 + 2 + 3 + 4 + 1 = 11, from six
  // UTF-16 units, since the emoji takes a surrogate pair.
  const std::u16string text = u"a\u00e9\u4e2d\U0001F600z";
  std::u16string back;
  ASSERT_TRUE(platform::Utf8ToUtf16(platform::Utf16ToUtf8(text), back));
  EXPECT_EQ(text, back);
  EXPECT_EQ("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z", platform::Utf16ToUtf8(text));
}

// Decoded texts are kept (a document's text nodes, a chat line): each holds about its own size,
// whatever the bytes per character (three for an ideograph, four for a pair, one for ASCII).
TEST(Utf8, ConversionsKeepAboutTheirOwnSize) {
  struct Case {
    const char* name;
    std::u16string text;
  } cases[] = {
      {"ideographs", std::u16string(4096, u'\u4e2d')},
      {"pairs",
       [] {
         std::u16string t;
         for (int i = 0; i < 1024; ++i) t += u"\U0001F600";
         return t;
       }()},
      {"ascii", std::u16string(4096, u'a')},
      {"mixed",
       [] {
         std::u16string t;
         for (int i = 0; i < 512; ++i) t += u"lorem \u4e2d\u00e9\U0001F600 ";
         return t;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string utf8 = platform::Utf16ToUtf8(c.text);
    // A sixteenth of slack is allowed: 4096 ideographs make 12288 bytes, so the capacity may reach
    // 13056. On the way back 4096 units may hold 4352, which a string reserved at one unit per
    // input byte would exceed.
    EXPECT_LE(utf8.capacity(), utf8.size() + utf8.size() / 16);
    const std::u16string back = platform::Utf8ToUtf16(utf8);
    EXPECT_EQ(back, c.text);
    EXPECT_LE(back.capacity(), back.size() + back.size() / 16);
  }
}

TEST(Utf8, LoneSurrogateBecomesReplacement) {
  const std::u16string lone = {u'a', char16_t(0xD800), u'b'};
  // The literal is split before "b" because a hex escape takes in every hex digit that follows,
  // and b is one.
  EXPECT_EQ(
      "a\xEF\xBF\xBD"
      "b",
      platform::Utf16ToUtf8(lone));
}

TEST(Utf8, LengthIsTheConvertedSize) {
  const std::u16string cases[] = {
      u"",
      u"ascii",
      u"\u00e9\u07ff\u0800\u4e2d\uffff",
      u"\U0001F600 pair",
      {u'a', char16_t(0xD800), u'b'},  // lone high surrogate
      {char16_t(0xDC00), u'b'},        // lone low surrogate
      {u'a', char16_t(0xDBFF)},        // high surrogate at the end
      {char16_t(0xDC00), char16_t(0xD800)},
  };
  // The malformed cases matter most: a lone surrogate must count as the three bytes of its
  // replacement, so 'a', 0xD800, 'b' measures 5.
  for (const std::u16string& text : cases)
    EXPECT_EQ(platform::Utf8Length(text), platform::Utf16ToUtf8(text).size())
        << platform::Utf16ToUtf8(text);
}

TEST(Gbk, ConvertsBothWaysAndMarksWhatItCannotHold) {
  std::u16string wide;
  ASSERT_TRUE(platform::GbkToUtf16("A\xD6\xD0", wide));
  EXPECT_EQ(u"A中", wide);
  bool lossy = false;
  // The emoji is two UTF-16 units but leaves a single question mark, and the flag reports the
  // loss.
  EXPECT_EQ("A\xD6\xD0?", platform::Utf16ToGbk(u"A中\U0001F600", &lossy));
  EXPECT_TRUE(lossy);
  // A lead byte at the very end has no second byte.
  EXPECT_FALSE(platform::GbkToUtf16("A\xD6", wide));
  EXPECT_EQ(u"A\uFFFD", platform::GbkToUtf16(std::string_view("A\xD6")));
}

TEST(WindowsEntryPoints, SizesAndTerminators) {
  // Null output with size 0 only measures: two letters and the terminator give 3.
  EXPECT_EQ(3, MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0));
  WCHAR out[3];
  EXPECT_EQ(3, MultiByteToWideChar(CP_UTF8, 0, "ab", -1, out, 3));
  EXPECT_EQ(u'\0', out[2]);
  // With an explicit length no terminator is added, yet three units still do not fit in two.
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "abc", 3, out, 2));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xFF", 1, out, 3));
  char narrow[8];
  EXPECT_EQ(3, WideCharToMultiByte(CP_ACP, 0, u"中", -1, narrow, 8, nullptr, nullptr));
  EXPECT_STREQ("\xD6\xD0", narrow);
}

}  // namespace
