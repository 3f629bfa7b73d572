/*
 * Checks the string class by exact results: formatting in both widths, searching and slicing,
 * in-place editing, tokenizing, direct buffer writes and conversion between narrow and wide text.
 * Each test builds its own strings, so none depends on another's order. Within the editing and
 * tokenizing tests, though, each step starts from what the last one left.
 */
#include "platform/base/CString.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(CStringFormat, ConversionsAsOnWindows) {
  struct Case {
    const char16_t* expected;
    CString actual;
  };
  // Arguments reach Format with their deduced types, so a case must pass what its specifier reads:
  // %I64d needs the LL suffix, and a null string needs its cast to a character pointer.
  auto f = [](const char16_t* fmt, auto... args) {
    CString s;
    s.Format(fmt, args...);
    return s;
  };
  const Case cases[] = {
      {u"7 -3 4294967295", f(u"%d %i %u", 7, -3, 0xFFFFFFFFu)},
      {u"ff FF 0a 00ff", f(u"%x %X %02x %04x", 255, 255, 10, 255)},
      {u"#0080ff", f(u"#%.2x%.2x%.2x", 0, 128, 255)},
      {u"-9000000000 18446744073709551615", f(u"%I64d %I64u", -9000000000LL, ~0ULL)},
      {u"123456789012 %", f(u"%lld %%", 123456789012LL)},
      {u"abc|  abc|abc  |ab", f(u"%s|%5s|%-5s|%.2s", u"abc", u"abc", u"abc", u"abc")},
      {u"中文 narrow", f(u"%s %S", u"中文", "narrow")},
      {u"x(null)", f(u"x%s", static_cast<const char16_t*>(nullptr))},
      {u"   42|42   |00042", f(u"%5d|%-5d|%05d", 42, 42, 42)},
      {u"*  7", f(u"%c%*d", u'*', 3, 7)},
      {u"3.50 -1", f(u"%.2f %ld", 3.5, -1)},
      {u"100%", f(u"100%")},
  };
  for (const auto& c : cases) EXPECT_EQ(CString(c.expected), c.actual);
}

TEST(CStringFormat, NarrowFormatAndAppend) {
  CStringA a;
  a.Format("%s=%d", "key", 5);
  a.AppendFormat(";%s", "more");
  EXPECT_EQ(CStringA("key=5;more"), a);
}

// Out-of-range positions clamp or miss instead of failing: Mid(-3) starts at 0, Left(-1) is empty,
// and a search from -1 or 50 gives -1. "world" begins at 6, so a search from 7 misses it.
TEST(CString, FindMidLeftRightClampLikeWindows) {
  const CString s(u"hello world");
  EXPECT_EQ(4, s.Find(u'o'));
  EXPECT_EQ(7, s.Find(u'o', 5));
  EXPECT_EQ(6, s.Find(u"world"));
  EXPECT_EQ(-1, s.Find(u"world", 7));
  EXPECT_EQ(-1, s.Find(u'h', 50));
  EXPECT_EQ(-1, s.Find(u'h', -1));
  EXPECT_EQ(7, s.ReverseFind(u'o'));
  EXPECT_EQ(CString(u"world"), s.Mid(6));
  EXPECT_EQ(CString(u"wo"), s.Mid(6, 2));
  EXPECT_EQ(CString(u""), s.Mid(50));
  EXPECT_EQ(CString(u"hello world"), s.Mid(-3));
  EXPECT_EQ(CString(u"hello world"), s.Left(100));
  EXPECT_EQ(CString(u""), s.Left(-1));
  EXPECT_EQ(CString(u"rld"), s.Right(3));
  EXPECT_EQ(CString(u"hello world"), s.Right(99));
}

TEST(CString, EditingOperations) {
  CString s(u"a-b-c");
  // Inserted text is not searched again, or the new dashes would match forever; the count is of
  // matches, 2, while Remove below counts characters, 4.
  EXPECT_EQ(2, s.Replace(u"-", u"--"));
  EXPECT_EQ(CString(u"a--b--c"), s);
  EXPECT_EQ(0, s.Replace(u"", u"x"));
  EXPECT_EQ(4, s.Remove(u'-'));
  EXPECT_EQ(CString(u"abc"), s);
  s.Insert(1, u"XY");
  EXPECT_EQ(CString(u"aXYbc"), s);
  // Only four characters follow index 1, so the count of 10 is cut to 4.
  s.Delete(1, 10);
  EXPECT_EQ(CString(u"a"), s);

  CString t(u" \t x y \r\n");
  t.Trim();
  EXPECT_EQ(CString(u"x y"), t);
  CString u(u"##x##");
  u.TrimLeft(u'#');
  EXPECT_EQ(CString(u"x##"), u);
  u.TrimRight(u"#");
  EXPECT_EQ(CString(u"x"), u);

  CString m(u"AbC中");
  m.MakeLower();
  EXPECT_EQ(CString(u"abc中"), m);
  EXPECT_EQ(0, CString(u"ABC").CompareNoCase(u"abc"));
  EXPECT_GT(CString(u"b").Compare(u"a"), 0);
}

// Runs of delimiters yield no empty tokens. The caller's position carries the walk from call to
// call, and -1 marks its end.
TEST(CString, TokenizeWalksAllTokens) {
  const CString s(u",a,,bc,");
  int pos = 0;
  EXPECT_EQ(CString(u"a"), s.Tokenize(u",", pos));
  EXPECT_EQ(CString(u"bc"), s.Tokenize(u",", pos));
  EXPECT_EQ(CString(u""), s.Tokenize(u",", pos));
  EXPECT_EQ(-1, pos);
}

TEST(CString, BufferAccess) {
  CString s;
  char16_t* p = s.GetBuffer(10);
  p[0] = u'o';
  p[1] = u'k';
  // ReleaseBuffer is given no length and finds it from this terminator.
  p[2] = 0;
  s.ReleaseBuffer();
  EXPECT_EQ(2, s.GetLength());
  EXPECT_EQ(CString(u"ok"), s);
}

TEST(CString, WidthsConvertThroughTheAnsiCodePage) {
  const CStringA gbk("\xD6\xD0\xCE\xC4");  // "中文" in GBK
  const CString wide(gbk);
  EXPECT_EQ(CString(u"中文"), wide);
  EXPECT_EQ(gbk, CStringA(wide));
}

}  // namespace
