/*
 * Checks the skinned dialog bases on two levels: the slicing arithmetic as plain tables, and live
 * windows driven by keys, clicks and drags from the platform harness. Small subclasses expose
 * inherited buttons and fonts and count virtual calls, while rectangles and pixels are read back
 * from the window itself. Tests that read pixels first create and show the dialog, then let the
 * harness run until idle. The fixture deletes the shared bitmap pool after each test.
 */
#include <gtest/gtest.h>

#include "platform/gdi/image.h"
#include "platform/wnd/test_harness.h"
#include "shell/BitmapPool.h"
#include "shell/DrawUtil.h"
#include "tests/ui/SkinEnvironment.h"
#include "ui/CBaseDlg.h"
#include "ui/CBaseRoomAdminPage.h"
#include "ui/CBaseSignDlg.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/SkinFrame.h"
#include "ui/SkinPaths.h"

namespace {

// The picture is cut at half its width and height. A 6 x 62 picture gives halves of 3 and 31, so
// in a 346 x 200 client the middle column runs from 3 to 343 and the middle row from 31 to 169.
// Corners keep their source size, while the pieces between them stretch a source strip one pixel
// thick, taken where the second half begins.
TEST(SkinFrameGeometry, NineSlicesOfTheFramePicture) {
  const struct {
    int W, H;
    RECT client;
    FramePiece expected[9];
  } cases[] = {
      {6, 62, {0, 0, 346, 200},
       {{{0, 0, 3, 31}, 0, 0, 3, 31, false},
        {{3, 0, 343, 31}, 3, 0, 1, 31, true},
        {{343, 0, 346, 31}, 3, 0, 3, 31, true},
        {{0, 31, 3, 169}, 0, 31, 3, 1, true},
        {{3, 31, 343, 169}, 3, 31, 1, 1, true},
        {{343, 31, 346, 169}, 3, 31, 3, 1, true},
        {{0, 169, 3, 200}, 0, 31, 3, 31, false},
        {{3, 169, 343, 200}, 3, 31, 1, 31, true},
        {{343, 169, 346, 200}, 3, 31, 3, 31, false}}},
      // Another frame picture is sliced at its own halves.
      {10, 40, {0, 0, 100, 80},
       {{{0, 0, 5, 20}, 0, 0, 5, 20, false},
        {{5, 0, 95, 20}, 5, 0, 1, 20, true},
        {{95, 0, 100, 20}, 5, 0, 5, 20, true},
        {{0, 20, 5, 60}, 0, 20, 5, 1, true},
        {{5, 20, 95, 60}, 5, 20, 1, 1, true},
        {{95, 20, 100, 60}, 5, 20, 5, 1, true},
        {{0, 60, 5, 80}, 0, 20, 5, 20, false},
        {{5, 60, 95, 80}, 5, 20, 1, 20, true},
        {{95, 60, 100, 80}, 5, 20, 5, 20, false}}},
  };
  for (const auto& c : cases) {
    const auto pieces = FramePieces(c.client, c.W, c.H);
    for (int i = 0; i < 9; ++i) {
      const FramePiece& got = pieces[i];
      const FramePiece& want = c.expected[i];
      EXPECT_TRUE(EqualRect(&got.dest, &want.dest)) << c.W << " piece " << i;
      EXPECT_EQ(got.src_x, want.src_x) << i;
      EXPECT_EQ(got.src_y, want.src_y) << i;
      EXPECT_EQ(got.src_width, want.src_width) << i;
      EXPECT_EQ(got.src_height, want.src_height) << i;
      EXPECT_EQ(got.stretch, want.stretch) << i;
    }
  }
}

class RoomDialog : public CChatroomBaseDlg {
 public:
  RoomDialog() : CChatroomBaseDlg(nullptr, 346, 200) { m_strCaption = u"房间公告"; }
  void DrawContent(CDC* dc) override {
    dc->FillSolidRect(40, 60, 80, 30, RGB(250, 200, 40));
    ++paints;
  }
  // Counting without calling the base keeps the window open, so one dialog can take Enter, a
  // resize, a drag and the close click in turn.
  void OnOK() override { ++ok; }
  void OnCancel() override { ++cancel; }
  CSkinButton& close_button() { return m_btnClose; }
  int paints = 0, ok = 0, cancel = 0;
};

class LobbyDialog : public CBaseDlg {
 public:
  explicit LobbyDialog(int mode) : CBaseDlg(nullptr, mode) {}
  BOOL OnInitDialog() override {
    CBaseDlg::OnInitDialog();
    // The expected button positions count from this width of 288, so the layout has to follow a
    // resize made after the base initialisation.
    MoveWindow(0, 0, 288, 168, TRUE);
    return TRUE;
  }
  CSkinButton& min_button() { return m_btnMin; }
  CSkinButton& close_button() { return m_btnClose; }
};

class DialogBasesTest : public ::testing::Test {
 protected:
  // The dialogs are locals of the test body and are gone by now, while the harness member is still
  // alive, so the pool is deleted between the two.
  void TearDown() override { delete Singleton<BitmapPool>::Instance(); }
  platform::wnd::Harness harness_;
};

COLORREF WindowPixel(HWND hwnd, int x, int y) {
  HDC dc = GetDC(hwnd);
  // A client DC counts x and y from the client's top left corner, and GetPixel returns CLR_INVALID
  // for a point outside the clipping region, which matches no expected colour.
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return c;
}

TEST_F(DialogBasesTest, SkinRootIsTheFolderAboveTheProgram) {
  const CString root = GetSkinRootFolder();
  ASSERT_GT(root.GetLength(), 0);
  EXPECT_EQ(root[root.GetLength() - 1], u'\\');
  HBITMAP frame = nullptr;
  EXPECT_TRUE(Singleton<BitmapPool>::Instance()->GetBitmap(GetSkinImagePath(root, u"wndbg.bmp"),
                                                           frame));
  EXPECT_TRUE(Singleton<BitmapPool>::Instance()->GetBitmap(GetSiteIconPath(root, u"Icon.bmp"),
                                                           frame));
}

TEST_F(DialogBasesTest, RoomDialogPaintsInTheDefaultSkinResizesAndDragsByItsSurface) {
  RoomDialog dlg;
  ASSERT_TRUE(dlg.Create(CKtvBaseDlg::kTemplateId));
  dlg.ShowWindow(SW_SHOW);
  harness_.RunUntilIdle();
  CRect rect;
  dlg.GetWindowRect(&rect);
  EXPECT_EQ(rect.Width(), 346);
  EXPECT_EQ(rect.Height(), 200);
  EXPECT_GT(dlg.paints, 0);
  EXPECT_TRUE(dlg.GetStyle() & WS_CLIPCHILDREN);

  // The close button sits 52 pixels from the right edge, 2 from the top, 47 x 16.
  CRect close;
  dlg.close_button().GetWindowRect(&close);
  dlg.ScreenToClient(&close);
  EXPECT_EQ(close, CRect(346 - 52, 2, 346 - 52 + 47, 18));

  // Frame pixels: the caption band's border line on top, the client colour in the middle, the
  // derived drawing, and the rounded corners cut out of the window.
  EXPECT_EQ(WindowPixel(dlg.m_hWnd, 100, 0), RGB(27, 86, 132));
  EXPECT_EQ(WindowPixel(dlg.m_hWnd, 200, 150), RGB(240, 247, 253));
  EXPECT_EQ(WindowPixel(dlg.m_hWnd, 50, 70), RGB(250, 200, 40));
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  // GetWindowRgn copies into a region that must already exist and returns ERROR when the window
  // has none; the copy belongs to the test.
  ASSERT_NE(GetWindowRgn(dlg.m_hWnd, shape), ERROR);
  EXPECT_FALSE(PtInRegion(shape, 0, 0));
  EXPECT_FALSE(PtInRegion(shape, 345, 199));
  EXPECT_TRUE(PtInRegion(shape, 1, 1));
  DeleteObject(shape);

  // Esc is swallowed; Enter reaches the dialog.
  dlg.SetFocus();
  harness_.Key(VK_ESCAPE);
  EXPECT_EQ(dlg.cancel, 0);
  harness_.Key(VK_RETURN);
  EXPECT_EQ(dlg.ok, 1);

  // Resize: the frame stretches and the close button follows the right edge.
  dlg.MoveWindow(rect.left, rect.top, 420, 260, TRUE);
  harness_.RunUntilIdle();
  dlg.close_button().GetWindowRect(&close);
  dlg.ScreenToClient(&close);
  EXPECT_EQ(close.left, 420 - 52);
  // This point lies outside the old 346 x 200 client, so it shows the client colour only if the
  // frame was painted again at the new size.
  EXPECT_EQ(WindowPixel(dlg.m_hWnd, 380, 200), RGB(240, 247, 253));

  // Drag by the bare surface.
  dlg.GetWindowRect(&rect);
  harness_.MouseDown(rect.left + 150, rect.top + 120);
  harness_.MouseMove(rect.left + 180, rect.top + 100);
  harness_.MouseUp(rect.left + 180, rect.top + 100);
  CRect moved;
  dlg.GetWindowRect(&moved);
  EXPECT_EQ(moved.left, rect.left + 30);
  EXPECT_EQ(moved.top, rect.top - 20);
  EXPECT_EQ(moved.Width(), 420);
  EXPECT_TRUE(harness_.SavePng(dlg.m_hWnd, std::string(PLINOVO_TEST_OUTPUT_DIR) +
                                               "/chatroom_dialog.png"));

  // The close button posts WM_CLOSE, which reaches the dialog as a cancel.
  dlg.close_button().GetWindowRect(&close);
  // The rectangle was read again because the drag moved the window. The count is 1 only because
  // the earlier Esc never reached OnCancel.
  harness_.Click(close.left + 20, close.top + 8);
  EXPECT_EQ(dlg.cancel, 1);
}

TEST_F(DialogBasesTest, LobbyDialogModesAndItsButtons) {
  LobbyDialog one(1);
  ASSERT_TRUE(one.Create(CKtvBaseDlg::kTemplateId));
  one.ShowWindow(SW_SHOW);
  harness_.RunUntilIdle();
  ASSERT_TRUE(IsWindow(one.min_button().m_hWnd));
  CRect min;
  one.min_button().GetWindowRect(&min);
  EXPECT_TRUE(min.IsRectEmpty());  // mode 1: the button exists with a zero size
  CRect close;
  one.close_button().GetWindowRect(&close);
  one.ScreenToClient(&close);
  EXPECT_EQ(close, CRect(288 - 50, 2, 288 - 50 + 47, 18));

  LobbyDialog two(2);
  ASSERT_TRUE(two.Create(CKtvBaseDlg::kTemplateId));
  two.ShowWindow(SW_SHOW);
  harness_.RunUntilIdle();
  two.min_button().GetWindowRect(&min);
  two.ScreenToClient(&min);
  // From 213 to 238 the button ends exactly where mode 1 starts its close button, at 288 - 50.
  EXPECT_EQ(min, CRect(288 - 75, 2, 288 - 75 + 25, 18));
  two.min_button().GetWindowRect(&min);
  harness_.Click(min.left + 10, min.top + 8);
  EXPECT_TRUE(two.IsIconic());
}

class SignDialog : public CBaseSignDlg {
 public:
  SignDialog() : CBaseSignDlg(nullptr, 300, 345) {}
  HFONT font() const { return m_hCaptionFont; }
};

TEST_F(DialogBasesTest, SignDialogUsesTheSkinCaptionFont) {
  SignDialog dlg;
  ASSERT_TRUE(dlg.Create(CKtvBaseDlg::kTemplateId));
  // Equal handles mean the dialog uses the shared font object itself, not a copy with the same
  // look. Index 4 gives null, not a fallback font.
  EXPECT_EQ(dlg.font(), GetSkinFont(0));
  EXPECT_EQ(GetSkinFont(3), GetSkinFont(3));
  EXPECT_EQ(GetSkinFont(4), nullptr);
  LOGFONTW lf{};
  GetObjectW(GetSkinFont(3), sizeof(lf), &lf);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
}

TEST_F(DialogBasesTest, AdminPagePaintsWhite) {
  RoomDialog host;
  ASSERT_TRUE(host.Create(CKtvBaseDlg::kTemplateId));
  CBaseRoomAdminPage page;
  ASSERT_TRUE(page.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(10, 40, 110, 90), &host, 77));
  host.ShowWindow(SW_SHOW);
  harness_.RunUntilIdle();
  EXPECT_GT(page.skin_root().GetLength(), 0);
  // The page's (50, 25) is (60, 65) in the host, inside the rectangle RoomDialog fills with
  // RGB(250, 200, 40), so white here can come only from the page.
  EXPECT_EQ(WindowPixel(page.m_hWnd, 50, 25), RGB(255, 255, 255));
}

}  // namespace
