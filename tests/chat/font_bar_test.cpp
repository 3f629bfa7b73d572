// The font bar: what SetFontInfo shows, what each command sends its owner (and that the
// colour dialog's Cancel sends nothing), the layout with and without the size list, and the
// face list of installed Chinese families.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/ctl/CColorDialog.h"
#include "platform/wnd/test_harness.h"
#include "room/chat/CFontWnd.h"
#include "room/core/RoomMessages.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/test_output.h"

namespace {

// Keeps what each WM_ROOM_FONT_CHANGED carried while the message lasted.
class FontOwner : public CWnd {
 public:
  // kind is the message's wParam and tells which other field counts: 0 fills font, any other value
  // fills colour, and the unused field stays zero.
  struct Seen {
    WPARAM kind;
    LOGFONTW font;
    COLORREF colour;
  };
  std::vector<Seen> seen;
  BOOL Make() {
    return CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 600, 100, nullptr, nullptr);
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_ROOM_FONT_CHANGED) {
      // For kind 0 the lParam points to a LOGFONTW, which is copied here because the pointer need
      // not stay good once the message returns. For other kinds the lParam is the colour itself.
      Seen s{wparam, {}, 0};
      if (wparam == 0)
        s.font = *reinterpret_cast<const LOGFONTW*>(lparam);
      else
        s.colour = static_cast<COLORREF>(lparam);
      seen.push_back(s);
      return 0;
    }
    return CWnd::WindowProc(message, wparam, lparam);
  }
};

// Gives an empty string when nothing is selected, since GetCurSel is -1 then and there is no text
// to fetch.
CString Selected(CComboBox& list) {
  CString text;
  if (list.GetCurSel() >= 0) list.GetLBText(list.GetCurSel(), text);
  return text;
}

// Reads the pushed look set by BM_SETSTATE, which is a separate bit from a button's check state.
bool Pushed(CWnd& button) { return (button.SendMessage(BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; }

// Goes through screen coordinates into the parent's client area, so the numbers in the layout
// tests do not depend on where the windows stand.
CRect RectIn(CWnd& child, CWnd& parent) {
  CRect rect;
  child.GetWindowRect(&rect);
  parent.ScreenToClient(&rect);
  return rect;
}

class FontBarTest : public ::testing::Test {
 protected:
  FontBarTest() {
    owner_.Make();
    bar_.m_pOwner = &owner_;
  }
  // A test's hook captures that test's locals by reference, so it is cleared before a later test
  // could call it with those gone.
  ~FontBarTest() override { platform::ctl::SetColorDialogHook({}); }

  // Style 0 gives the compact bar and 1 the framed one. The layout numbers rest on the 400 by 26
  // size set here. A failed ASSERT leaves only this helper, not the test that called it.
  void Make(int style) {
    bar_.m_nStyle = style;
    ASSERT_TRUE(bar_.Create(&owner_, 1012));
    bar_.MoveWindow(0, 0, 400, 26);
    harness_.RunUntilIdle();
  }
  // Sends what a child control would send: id in the low word, notification code in the high word,
  // its handle in lParam. The tests read owner_.seen straight afterwards without running messages,
  // so the bar has to notify its owner before this returns.
  void Command(UINT id, WORD code = BN_CLICKED) {
    CWnd* control = bar_.GetDlgItem(id);
    bar_.SendMessage(WM_COMMAND, MAKEWPARAM(id, code),
                     reinterpret_cast<LPARAM>(control != nullptr ? control->m_hWnd : nullptr));
  }

  // Declared first so that it outlives both windows; bar_ comes last and so goes before the owner
  // it points to.
  platform::wnd::Harness harness_;
  FontOwner owner_;
  CFontWnd bar_;
};

TEST_F(FontBarTest, SetFontInfoShowsTheFontItIsGiven) {
  Make(0);
  // The size shown is lfHeight minus 5: 14 gives 9, 25 gives 20, and 12 gives 7, which leaves the
  // list without a selection. The cases share one bar, so each must also undo what the one before
  // it showed.
  struct Case {
    LONG height, weight;
    BYTE italic, underline;
    const char16_t* face;
    const char16_t* size_shown;  // empty: nothing selected
    const char16_t* face_shown;
  } cases[] = {
      {14, 700, 0, 1, u"文泉驿微米黑", u"9", u"文泉驿微米黑"},
      // No size 7; a face the desktop lists under no such name is still the face in use.
      {12, 600, 1, 0, u"宋体", u"", u"宋体"},
      {25, 400, 1, 1, u"", u"20", u""},
  };
  for (const Case& c : cases) {
    LOGFONTW font{};
    font.lfHeight = c.height;
    font.lfWeight = c.weight;
    font.lfItalic = c.italic;
    font.lfUnderline = c.underline;
    // copy writes no terminator; stopping at LF_FACESIZE - 1 keeps the last zero of the cleared
    // struct.
    std::u16string(c.face).copy(font.lfFaceName, LF_FACESIZE - 1);
    bar_.SetFontInfo(font);
    EXPECT_EQ(Selected(bar_.size_list()), CString(c.size_shown)) << c.height;
    EXPECT_EQ(Selected(bar_.face_list()), CString(c.face_shown)) << c.height;
    // Only a weight of exactly 700 shows as bold, so the case with 600 must leave the button up.
    EXPECT_EQ(Pushed(bar_.button(CFontWnd::kBoldId)), c.weight == 700) << c.height;
    EXPECT_EQ(Pushed(bar_.button(CFontWnd::kItalicId)), c.italic != 0) << c.height;
    EXPECT_EQ(Pushed(bar_.button(CFontWnd::kUnderlineId)), c.underline != 0) << c.height;
  }
  EXPECT_TRUE(owner_.seen.empty());  // showing a font is not changing it
  // Shown again, that face is not listed twice.
  const int faces = bar_.face_list().GetCount();
  LOGFONTW stock{};
  std::u16string(u"宋体").copy(stock.lfFaceName, LF_FACESIZE - 1);
  bar_.SetFontInfo(stock);
  EXPECT_EQ(bar_.face_list().GetCount(), faces);
  EXPECT_EQ(Selected(bar_.face_list()), CString(u"宋体"));
}

TEST_F(FontBarTest, CommandsChangeTheFontAndTellTheOwner) {
  Make(0);
  LOGFONTW font{};
  font.lfHeight = 14;
  font.lfWeight = 600;
  bar_.SetFontInfo(font);
  // Bold takes the weight from 600 to 700, then from 700 to 400. Each command must give exactly
  // one message, as the checks below pair seen[0] to seen[5] with the commands in this order.
  Command(CFontWnd::kBoldId);
  Command(CFontWnd::kBoldId);
  Command(CFontWnd::kItalicId);
  Command(CFontWnd::kUnderlineId);
  // SetCurSel from code sends no CBN_SELCHANGE, so the notification is sent by hand. Index 3 is
  // the entry "12".
  bar_.size_list().SetCurSel(3);
  Command(CFontWnd::kSizeListId, CBN_SELCHANGE);
  const int face = bar_.face_list().FindStringExact(-1, u"文泉驿微米黑");
  ASSERT_GE(face, 0);
  bar_.face_list().SetCurSel(face);
  Command(CFontWnd::kFaceListId, CBN_SELCHANGE);
  ASSERT_EQ(owner_.seen.size(), 6u);
  for (const FontOwner::Seen& s : owner_.seen) EXPECT_EQ(s.kind, 0u);
  EXPECT_EQ(owner_.seen[0].font.lfWeight, 700);  // 600 is not bold: it becomes bold
  EXPECT_EQ(owner_.seen[1].font.lfWeight, 400);
  EXPECT_EQ(owner_.seen[2].font.lfItalic, 1);
  EXPECT_EQ(owner_.seen[3].font.lfUnderline, 1);
  EXPECT_EQ(owner_.seen[4].font.lfHeight, 17);  // "12" + 5
  EXPECT_EQ(CString(owner_.seen[5].font.lfFaceName), CString(u"文泉驿微米黑"));
  // Choosing a face keeps the height set by the size command before it: the message carries the
  // whole current font, not just the changed part.
  EXPECT_EQ(owner_.seen[5].font.lfHeight, 17);
}

TEST_F(FontBarTest, ColourDialogOkSendsTheColourAndCancelSendsNothing) {
  Make(0);
  // An empty optional stands for Cancel. The hook sees this variable by reference, so the reset
  // below changes the next answer without a new hook.
  std::optional<COLORREF> answer = RGB(10, 20, 30);
  // Starts at 1 so that the later check for 0 passes only if the hook ran and was offered 0.
  COLORREF offered = 1;
  platform::ctl::SetColorDialogHook([&](const platform::ctl::ColorDialogRequest& request) {
    offered = request.initial;
    return answer;
  });
  Command(CFontWnd::kColorId);
  ASSERT_EQ(owner_.seen.size(), 1u);
  EXPECT_EQ(owner_.seen[0].kind, 1u);
  EXPECT_EQ(owner_.seen[0].colour, RGB(10, 20, 30));
  EXPECT_EQ(offered, 0u);
  answer.reset();
  Command(CFontWnd::kColorId);
  EXPECT_EQ(owner_.seen.size(), 1u);  // the user's colour stays as it was
  // A modal dialog disables its owner while it is open; a bar left disabled would take no more
  // clicks.
  EXPECT_TRUE(bar_.IsWindowEnabled());
}

TEST_F(FontBarTest, LayoutWithAndWithoutTheSizeList) {
  Make(0);
  EXPECT_EQ(RectIn(bar_.size_list(), bar_).TopLeft(), CPoint(120, 2));
  EXPECT_EQ(RectIn(bar_.face_list(), bar_).TopLeft(), CPoint(190, 2));
  EXPECT_EQ(RectIn(bar_.button(CFontWnd::kColorId), bar_), CRect(85, 3, 105, 22));
  EXPECT_EQ(bar_.button(CFontWnd::kCloseId).m_hWnd, nullptr);  // the compact bar has none
  // Layout 1 gives the size list no width and moves the face list from x 190 to 120, into its
  // place.
  bar_.SetLayout(1);
  harness_.RunUntilIdle();
  EXPECT_EQ(RectIn(bar_.face_list(), bar_).TopLeft(), CPoint(120, 2));
  EXPECT_EQ(RectIn(bar_.face_list(), bar_).Width(), 85);
  EXPECT_EQ(RectIn(bar_.size_list(), bar_).Width(), 0);
}

TEST_F(FontBarTest, FramedStyleHasACloseButtonThatHidesTheBar) {
  Make(1);
  harness_.SavePng(bar_.m_hWnd, plinovo_test::TestOutputPath("font_bar.png"));
  EXPECT_EQ(RectIn(bar_.button(CFontWnd::kCloseId), bar_), CRect(378, 5, 396, 23));
  EXPECT_EQ(RectIn(bar_.button(CFontWnd::kBoldId), bar_).top, 6);
  Command(CFontWnd::kCloseId);
  EXPECT_FALSE(bar_.IsWindowVisible());
  EXPECT_TRUE(owner_.seen.empty());
}

TEST_F(FontBarTest, FaceListHoldsEachChineseFamilyOnce) {
  Make(0);
  CComboBox& faces = bar_.face_list();
  ASSERT_GT(faces.GetCount(), 0);
  EXPECT_GE(faces.FindStringExact(-1, u"文泉驿微米黑"), 0);
  EXPECT_EQ(faces.GetCurSel(), 0);
  for (int i = 0; i < faces.GetCount(); ++i) {
    CString name;
    faces.GetLBText(i, name);
    // Latin letters, and the @ that marks vertical fonts, lie below 0x100, while Chinese
    // characters lie far above it.
    EXPECT_GT(name[0], 0x100) << i;  // no Latin names
    if (i > 0) {
      CString previous;
      faces.GetLBText(i - 1, previous);
      EXPECT_NE(previous, name);
    }
  }
}

}  // namespace
