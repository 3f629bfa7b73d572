/*
 * Pins the text helpers down to single bytes: conversions among UTF-16, GBK and UTF-8, form
 * encoding, parameter lookups, digit ranges and month lengths. Packed builds the input for the
 * decoders that rewrite a CString in place; the other tests pass their literals directly. No test
 * depends on another.
 */
#include "shell/TextUtil.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

namespace {

// Packs bytes two to a unit, low byte first, the way HttpGetString hands over a body.
CString Packed(const std::string& bytes) {
  std::u16string units;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    // Without the unsigned cast a signed char such as 0xE4 would widen to 0xFFE4 and spoil the
    // high byte.
    char16_t unit = static_cast<unsigned char>(bytes[i]);
    // Bytes E4 BD become the unit 0xBDE4; an odd last byte keeps a zero high half.
    if (i + 1 < bytes.size()) unit |= static_cast<char16_t>(static_cast<unsigned char>(bytes[i + 1]) << 8);
    units += unit;
  }
  return CString(units);
}

TEST(TextUtilTest, AnsiConversionsLeaveTheLocaleAlone) {
  // Copied into a string because a later setlocale call may overwrite the returned buffer.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  EXPECT_EQ(ToAnsiString(u"中文abc"), CStringA("\xD6\xD0\xCE\xC4" "abc"));
  EXPECT_EQ(ToAnsiString(u"a\u0E01"), CStringA("a?"));  // Thai is not in GBK
  EXPECT_EQ(ToWideString(CStringA("\xD6\xD0\xCE\xC4" "abc")), u"中文abc");
  EXPECT_EQ(ToWideString(CStringA("ok\xD6")), u"");  // a cut character does not convert
  EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
}

TEST(TextUtilTest, DecodesPackedBodiesInPlace) {
  CString odd = Packed("\xE4\xBD\xA0\xE5\xA5\xBD!");  // 你好! : 7 bytes
  // The result counts the terminator: three characters give 4.
  EXPECT_EQ(Utf8ToAnsi(odd), 4);
  EXPECT_EQ(odd, u"你好!");

  // The input is GBK and the result UTF-16, whatever the function's name suggests.
  CString even = Packed("ab\xC4\xE3");  // ab你 in GBK
  EXPECT_EQ(AnsiToUtf8(even), 4);
  EXPECT_EQ(even, u"ab你");

  // The explicit length keeps the embedded zero, and the split literal stops \034 being read as
  // one octal escape.
  CString zero = Packed(std::string("12\0" "34", 5));  // stops at the first zero byte
  EXPECT_EQ(Utf8ToAnsi(zero), 3);
  EXPECT_EQ(zero, u"12");

  CString bad = Packed("a\xFF");
  Utf8ToAnsi(bad);
  EXPECT_EQ(bad, u"a\uFFFD");
}

TEST(TextUtilTest, GbkToUtf8) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"abc", "abc"},
      {"\xC4\xE3" "a", "\xE4\xBD\xA0" "a"},
      {"a\xC4", "a\xEF\xBF\xBD"},  // lone lead byte at the end is not over-read
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GbkToUtf8(c.in.data(), static_cast<int>(c.in.size())).str(), c.out);
  }
  // The length bounds the read even when the buffer goes on.
  const char buffer[] = "\xC4\xE3\xC4\xE3";
  // Three bytes are one whole pair and a lone lead byte, which becomes U+FFFD.
  EXPECT_EQ(GbkToUtf8(buffer, 3).str(), "\xE4\xBD\xA0\xEF\xBF\xBD");
}

TEST(TextUtilTest, UrlEncode) {
  EXPECT_EQ(UrlEncode("a b/c"), CStringA("a+b%2Fc"));
  // The GBK pair is turned into UTF-8 before it is escaped, hence three escapes.
  EXPECT_EQ(UrlEncode("\xC4\xE3"), CStringA("%E4%BD%A0"));
  EXPECT_EQ(UrlEncode("x\t\r\n-_.~%"), CStringA("x+++%2D%5F%2E%7E%25"));
}

TEST(TextUtilTest, ParameterLookups) {
  struct Case {
    const char16_t* text;
    const char16_t* key;
    // Found only when an ampersand closes the value.
    const char16_t* url_param;
    // Ends at a semicolon or the end of the text, so an ampersand stays in the value and a key
    // containing a semicolon is not found.
    const char16_t* param_value;
  } cases[] = {
      {u"a=1&b=2", u"b=", u"", u"2"},
      {u"a=1&b=2&", u"b=", u"2", u"2&"},
      {u"a=1;b=2", u"b=", u"", u"2"},
      {u"a=1;b=2;c=3", u"b=", u"", u"2"},
      {u"a=1&b=2", u"c=", u"", u""},
      {u"", u"a=", u"", u""},
      {u"a=1&", u"", u"", u""},
      {u"x;y=1&", u"x;y=", u"1", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetUrlParam(c.text, c.key), c.url_param) << CStringA(CString(c.text)).GetString();
    EXPECT_EQ(GetParamValue(c.text, c.key), c.param_value)
        << CStringA(CString(c.text)).GetString();
  }
}

TEST(TextUtilTest, IsDigitString) {
  const CString text = u"ab123";
  // Both indexes are inclusive: 2 to 4 covers "123".
  EXPECT_TRUE(IsDigitString(text, 2, 4));
  EXPECT_TRUE(IsDigitString(text, 3, 3));
  EXPECT_FALSE(IsDigitString(text, 1, 4));
  EXPECT_FALSE(IsDigitString(text, 2, 5));  // last equal to the length
  EXPECT_FALSE(IsDigitString(text, 4, 3));
  EXPECT_FALSE(IsDigitString(text, -1, 2));
  EXPECT_FALSE(IsDigitString(u"", 0, 0));
}

TEST(TextUtilTest, DaysInMonth) {
  struct Case {
    int year, month, days;
  } cases[] = {{2000, 2, 29}, {2004, 2, 29}, {2012, 2, 29}, {1900, 2, 28}, {2100, 2, 28},
               {2013, 2, 28}, {2013, 12, 31}, {2013, 4, 30}, {2013, 0, 0},  {2013, 13, 0}};
  // Century years are leap only when divisible by 400; a month outside 1 to 12 gives 0.
  for (const Case& c : cases) EXPECT_EQ(GetDaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

}  // namespace
