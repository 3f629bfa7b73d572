// CRichEditEx: face codes to pictures and back, picture paths from the path pattern, the
// character format of a chat font record, appending, the context menu.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/ctl/clipboard.h"
#include "platform/ctl/menu.h"
#include "platform/ctl/message_box.h"
#include "platform/wnd/test_harness.h"
#include "tests/ctl/complex/gif_writer.h"
#include "tests/test_output.h"
#include "tests/ui/UiTestParent.h"
#include "ui/CRichEditEx.h"

namespace {

// Widens byte by byte, which is right for ASCII only: a path character of several UTF-8 bytes
// would turn into several wrong UTF-16 units.
CString U(const std::string& s) { return CString(std::u16string(s.begin(), s.end()).c_str()); }

class RichEditEx : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plinovo_test::MakeTestFolder("richeditex");
    ASSERT_FALSE(dir_.empty());
    const giftest::Rgb palette[4] = {{0, 200, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    ASSERT_TRUE(giftest::WriteGif(dir_ + "/12.gif", 16, 16, palette, giftest::SolidFrames(16, 16, {0}), 0));
    ASSERT_TRUE(giftest::WriteGif(dir_ + "/3.gif", 16, 16, palette, giftest::SolidFrames(16, 16, {0}), 0));
    pattern_ = U(dir_ + "/%d.gif");
    // The clipboard and the message box log outlive a fixture, so both are emptied here; the tests
    // rely on that for the greyed paste item and for the exact number of boxes.
    platform::ctl::ResetClipboardForTests();
    platform::ctl::ClearMessageBoxLog();
    ASSERT_TRUE(parent_.Make(0, 0, 300, 200));
    ASSERT_TRUE(edit_.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(10, 10, 290, 190), &parent_, 1101));
    harness_.RunUntilIdle();
  }
  // The hook is cleared because the context menu test installs a lambda that refers to its own
  // locals, which are dead by now. The error_code overload of remove_all reports a failure without
  // throwing.
  void TearDown() override {
    platform::ctl::SetPopupMenuHook(nullptr);
    platform::ctl::ResetClipboardForTests();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  CString Faces(int* count = nullptr) {
    CString out;
    const int n = edit_.GetTextWithFaces(out);
    if (count) *count = n;
    return out;
  }

  // Members are destroyed in reverse order, so the edit goes before its parent and the harness
  // outlives both.
  platform::wnd::Harness harness_;
  UiTestParent parent_;
  CRichEditEx edit_;
  std::string dir_;
  CString pattern_;
};

TEST_F(RichEditEx, FaceCodesRoundTrip) {
  EXPECT_EQ(edit_.ReplaceFaceCodes(u"ab[/12]cd", pattern_.GetString(), nullptr), 0);
  IRichEditOle* ole = edit_.GetIRichEditOle();
  ASSERT_NE(ole, nullptr);
  EXPECT_EQ(ole->GetObjectCount(), 1);
  REOBJECT re{};
  re.cbStruct = sizeof(re);
  ASSERT_EQ(ole->GetObject(0, &re, REO_GETOBJ_NO_INTERFACES), S_OK);
  // The letters take positions 0 and 1, so the picture stands at 2, and dwUser carries the number
  // from its code.
  EXPECT_EQ(re.cp, 2);
  EXPECT_EQ(re.dwUser, 12u);
  ole->Release();
  int count = 0;
  EXPECT_EQ(Faces(&count), CString(u"ab[/12]cd"));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(edit_.m_strFaceCodes, CString(u"[/12]"));
}

TEST_F(RichEditEx, TextThatIsNoCodeStaysAndMissingPicturesVanish) {
  // A code needs digits and nothing else between [/ and ]. Other text stays as typed, while a
  // valid code without a file is removed. In [/[/12]] the inner code is still found, so [/ and ]
  // remain around one picture.
  struct Case {
    const char16_t* in;
    const char16_t* out;
    int pictures;
  } cases[] = {
      {u"x[/]y", u"x[/]y", 0},
      {u"x[/x]y", u"x[/x]y", 0},
      {u"x[/12", u"x[/12", 0},
      {u"x[/1a]y", u"x[/1a]y", 0},
      {u"a[/99]b", u"ab", 0},  // no picture file for 99
      {u"[/3][/12]", u"[/3][/12]", 2},
      {u"[/[/12]]", u"[/[/12]]", 1},
      {u"[/99999999999]", u"[/99999999999]", 0},  // too large for a number
  };
  for (const Case& c : cases) {
    edit_.SetWindowText(u"");
    edit_.m_nLineBreaks = 0;
    edit_.ReplaceFaceCodes(c.in, pattern_.GetString(), nullptr);
    int count = -1;
    EXPECT_EQ(Faces(&count), CString(c.out)) << CString(c.in).GetLength();
    EXPECT_EQ(count, c.pictures) << CString(c.in).GetLength();
  }
  // The last case holds no picture, yet the code of the case before it remains: a text without
  // pictures leaves this field alone. Codes do not pile up either, since the earlier [/3] is gone.
  EXPECT_EQ(edit_.m_strFaceCodes, CString(u"[/12]"));
}

TEST_F(RichEditEx, PicturesAfterLineBreaksAreFoundInTheWindowText) {
  edit_.AppendText(u"l1\r\nl2\r\n");
  edit_.ReplaceFaceCodes(u"[/12]x[/3]", pattern_.GetString(), nullptr);
  CString window;
  edit_.GetWindowText(window);
  EXPECT_EQ(window.GetLength(), 11);  // "l1\r\nl2\r\n" + picture + "x" + picture
  // Rich edit positions count a line break as one character, the window text as two. The first
  // picture is at position 6 but at index 8 of the window text, the second at 8 and 10, so the two
  // breaks have to be added to find them.
  EXPECT_EQ(Faces(), CString(u"l1\r\nl2\r\n[/12]x[/3]"));
  EXPECT_EQ(edit_.m_strFaceCodes, CString(u"[/12][/3]"));
}

TEST_F(RichEditEx, ThePathPatternIsNeverAFormatString) {
  struct Case {
    const char16_t* pattern;
    int number;
    const char16_t* path;
  } cases[] = {
      {u"C:\\site\\face\\%d.gif", 12, u"C:\\site\\face\\12.gif"},
      {u"C:\\100%s\\%n%x\\%d.gif", 7, u"C:\\100%s\\%n%x\\7.gif"},
      {u"C:\\%d\\face\\%d.gif", 3, u"C:\\%d\\face\\3.gif"},  // only the last field is the number
      {u"no field", 5, u"no field"},
  };
  // The number goes in by text replacement, so %s and %n stay as they are; a printf call would use
  // arguments that were not passed. A pattern without %d comes back unchanged.
  for (const Case& c : cases) EXPECT_EQ(CRichEditEx::FacePath(c.pattern, c.number), CString(c.path));
  // A folder with printf fields in its name still works.
  const std::string odd = dir_ + "/a%s%n%d";
  ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
  const giftest::Rgb palette[4] = {{0, 200, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  ASSERT_TRUE(giftest::WriteGif(odd + "/5.gif", 8, 8, palette, giftest::SolidFrames(8, 8, {0}), 0));
  edit_.ReplaceFaceCodes(u"[/5]", U(odd + "/%d.gif").GetString(), nullptr);
  EXPECT_EQ(Faces(), CString(u"[/5]"));
}

TEST_F(RichEditEx, InsertImageResultsAndTheErrorBox) {
  EXPECT_EQ(edit_.InsertImage(U(dir_ + "/none.gif").GetString(), 1), 0);
  EXPECT_TRUE(platform::ctl::MessageBoxLog().empty());  // a missing file is no error box
  const std::string junk = dir_ + "/junk.gif";
  FILE* f = fopen(junk.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("not a picture", f);
  fclose(f);
  // Content that cannot be decoded also gives 0, but with an error box. The size is asserted
  // before the first entry is read.
  EXPECT_EQ(edit_.InsertImage(U(junk).GetString(), 1), 0);
  ASSERT_EQ(platform::ctl::MessageBoxLog().size(), 1u);
  EXPECT_EQ(platform::ctl::MessageBoxLog()[0].caption, CString(u"系统提示"));
  EXPECT_EQ(edit_.InsertImage(U(dir_ + "/12.gif").GetString(), 12), 1);
  EXPECT_EQ(Faces(), CString(u"[/12]"));
}

TEST_F(RichEditEx, FontRecordFormats) {
  // A negative height is the character height in pixels: 16 at 15 twips each give 240. Positive
  // heights are treated differently, 12 giving 160 and 14 giving 200, where 15 twips a pixel would
  // give 180 and 210. Weight 401 is bold and 400 is not.
  struct Case {
    LONG height, weight;
    BYTE italic, underline;
    LONG twips;
    bool bold;
  } cases[] = {
      {12, 400, 0, 0, 160, false}, {-16, 400, 1, 0, 240, false},
      {14, 700, 0, 1, 200, true},  {14, 401, 0, 0, 200, true},
  };
  for (const Case& c : cases) {
    LOGFONTW lf{};
    lf.lfHeight = c.height;
    lf.lfWeight = c.weight;
    lf.lfItalic = c.italic;
    lf.lfUnderline = c.underline;
    lf.lfCharSet = 134;
    std::u16string face = u"宋体";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    CHARFORMAT2W cf;
    // The colour is planted so that the 0 expected below proves MakeCharFormat clears what the
    // structure held before.
    cf.crTextColor = RGB(1, 2, 3);
    CRichEditEx::MakeCharFormat(lf, cf);
    EXPECT_EQ(cf.cbSize, 116u);
    EXPECT_EQ(cf.yHeight, c.twips) << c.height;
    EXPECT_EQ((cf.dwEffects & CFE_BOLD) != 0, c.bold) << c.weight;
    EXPECT_EQ((cf.dwEffects & CFE_ITALIC) != 0, c.italic != 0);
    EXPECT_EQ((cf.dwEffects & CFE_UNDERLINE) != 0, c.underline != 0);
    // Without CFM_COLOR in the mask, applying this format leaves the text colour as it was.
    EXPECT_EQ(cf.dwMask, CFM_SIZE | CFM_FACE | CFM_CHARSET | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT);
    EXPECT_EQ(cf.crTextColor, 0u);  // zeroed, colour not set
    EXPECT_EQ(cf.bCharSet, 134);
    EXPECT_EQ(std::u16string(cf.szFaceName), face);
  }
  LOGFONTW lf{};
  lf.lfHeight = -16;
  lf.lfWeight = 700;
  edit_.SetFontRecord(lf);
  CHARFORMAT2W got{};
  edit_.GetDefaultCharFormat(got);
  EXPECT_EQ(got.yHeight, 240);
  EXPECT_TRUE(got.dwEffects & CFE_BOLD);
}

TEST_F(RichEditEx, AppendingSelectsAndFormatsTheNewText) {
  edit_.AppendText(u"one", FALSE);
  CHARFORMAT2W red{};
  red.cbSize = sizeof(red);
  red.dwMask = CFM_COLOR;
  red.crTextColor = RGB(255, 0, 0);
  edit_.AppendFormattedText(u"two", &red);
  long start = 0, end = 0;
  edit_.GetSel(start, end);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(end, 6);
  edit_.SetSel(3, 6);
  CHARFORMAT2W got{};
  edit_.GetSelectionCharFormat(got);
  EXPECT_EQ(got.crTextColor, RGB(255, 0, 0));
  edit_.SetSel(0, 3);
  // The returned mask has CFM_COLOR when the whole selection shares one colour; the automatic
  // colour shows that red did not spread back over the first word.
  EXPECT_EQ(edit_.GetSelectionCharFormat(got) & CFM_COLOR, CFM_COLOR);
  EXPECT_TRUE(got.dwEffects & CFE_AUTOCOLOR);
  EXPECT_EQ(edit_.m_nLineBreaks, 0);
  edit_.AppendText(u"\r\nthree", TRUE);
  EXPECT_EQ(edit_.m_nLineBreaks, 1);
  edit_.GetSel(start, end);
  // The new text is left selected. It starts at 6, and its break counts as one character, hence \r
  // without \n.
  EXPECT_EQ(start, 6);
  EXPECT_EQ(edit_.GetSelText(), CString(u"\rthree"));
}

TEST_F(RichEditEx, ContextMenuCopiesAndPastes) {
  edit_.SetWindowText(u"hello");
  UINT copy_state = 0, paste_state = 0;
  // The hook returns this as the chosen item's id, and 0 chooses nothing. It is captured by
  // reference, so changing it steers the next click.
  UINT choose = 0;
  platform::ctl::SetPopupMenuHook([&](const platform::ctl::PopupRequest& r) -> UINT {
    copy_state = GetMenuState(r.menu, 1, MF_BYCOMMAND);
    paste_state = GetMenuState(r.menu, 2, MF_BYCOMMAND);
    EXPECT_EQ(platform::ctl::FindMenuCommand(r.menu, u"复制"), 1u);
    EXPECT_EQ(platform::ctl::FindMenuCommand(r.menu, u"粘贴"), 2u);
    return choose;
  });
  edit_.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  harness_.RunUntilIdle();
  EXPECT_TRUE(copy_state & MF_GRAYED);   // nothing selected
  EXPECT_TRUE(paste_state & MF_GRAYED);  // nothing to paste
  EXPECT_EQ(::GetFocus(), edit_.m_hWnd);

  edit_.SetSel(1, 3);
  choose = 1;
  edit_.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_FALSE(copy_state & MF_GRAYED);
  std::u16string clip;
  ASSERT_TRUE(platform::ctl::GetClipboardText(nullptr, &clip));
  EXPECT_EQ(clip, u"el");

  // The paste landing after hello shows that this moves the caret to the end; a caret left at 3
  // would give helello.
  edit_.SetSel(-1, -1);
  choose = 2;
  edit_.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_FALSE(paste_state & MF_GRAYED);
  CString text;
  edit_.GetWindowText(text);
  EXPECT_EQ(text, CString(u"helloel"));
}

}  // namespace
