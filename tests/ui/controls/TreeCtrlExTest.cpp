// The lobby tree: clicks (posted record copies, toggling, selection) and row drawing.
#include <gtest/gtest.h>

#include "platform/gdi/surface.h"
#include "platform/wnd/test_harness.h"
#include "tests/test_output.h"
#include "ui/CTreeCtrlEx.h"

namespace {

// Real clicks and repaints are driven through a tree control inside a popup parent, then judged by
// what the parent received and which pixels it shows. A click runs from the harness into the
// control, whose posted message ParentProc unpacks into these two globals. ClickRow empties them
// before the press and moves the record out afterwards, so one click cannot pass for another. The
// drawing tests change a record, the selection or a style, redraw, run the queue until idle and
// count matching pixels.
std::unique_ptr<TreeItemData> g_clicked;
HWND g_click_from = nullptr;

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TREE_ITEM_CLICK) {
    g_click_from = reinterpret_cast<HWND>(wparam);
    // Takes ownership of the record carried in lparam; the assignment frees one still held from an
    // earlier click.
    g_clicked = TakeTreeItemClick(lparam);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

class TreeCtrlEx : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"TreeCtrlExTestParent";
    RegisterClassExW(&wc);
    parent_.Attach(CreateWindowExW(0, u"TreeCtrlExTestParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300,
                                   200, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(parent_.m_hWnd, nullptr);
    ASSERT_TRUE(tree_.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &parent_, 1));
    tree_.m_hNotifyWnd = parent_.m_hWnd;
    site_ = tree_.InsertItem(u"site");
    room_ = tree_.InsertItem(u"room", site_);
    plain_ = tree_.InsertItem(u"plain");
    // Only site_ gets a record. room_ and plain_ stay without one, which the null-result click
    // relies on.
    auto* data = new TreeItemData;
    data->text1 = u"site one";
    data->count = 12;
    tree_.m_itemData[site_] = data;
    harness_.RunUntilIdle();
  }
  // Detach takes the handle out of parent_, so its destructor does not destroy the window.
  // g_clicked outlives the fixture, so it is emptied here.
  void TearDown() override {
    parent_.Detach();
    g_clicked.reset();
  }

  // Clicks a row and returns the record copy posted for it (null when nothing was posted).
  std::unique_ptr<TreeItemData> ClickRow(int row) {
    // row counts visible rows: row 1 is plain_ while the site is closed and room_ while it is
    // open. The 5 puts the point just inside the row's top edge.
    POINT p{40, row * CTreeCtrlEx::kItemHeight + 5};
    ClientToScreen(tree_.m_hWnd, &p);
    g_clicked.reset();
    g_click_from = nullptr;
    harness_.MouseDown(p.x, p.y);
    harness_.MouseUp(p.x, p.y);
    if (g_clicked) {
      EXPECT_EQ(g_click_from, tree_.m_hWnd);
    }
    std::unique_ptr<TreeItemData> got = std::move(g_clicked);
    harness_.Advance(1000);  // the next press is not a double click
    return got;
  }

  platform::wnd::Harness harness_;
  CWnd parent_;
  CTreeCtrlEx tree_;
  HTREEITEM site_ = nullptr, room_ = nullptr, plain_ = nullptr;
};

TEST_F(TreeCtrlEx, ClickPostsACopyTogglesAndSelects) {
  EXPECT_EQ(tree_.GetItemHeight(), CTreeCtrlEx::kItemHeight);
  auto first = ClickRow(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text1, CString(u"site one"));
  EXPECT_EQ(first->count, 12);
  EXPECT_NE(first.get(), tree_.m_itemData[site_]);  // the message owns its own copy
  EXPECT_TRUE(tree_.GetItemState(site_, TVIS_EXPANDED) & TVIS_EXPANDED);
  EXPECT_EQ(tree_.GetSelectedItem(), site_);

  EXPECT_NE(ClickRow(0), nullptr);
  EXPECT_FALSE(tree_.GetItemState(site_, TVIS_EXPANDED) & TVIS_EXPANDED);

  // "plain" (row 1 while the site is closed) has no record: nothing posted, still selected.
  EXPECT_EQ(ClickRow(1), nullptr);
  EXPECT_EQ(tree_.GetSelectedItem(), plain_);
}

// Counts pixels of a colour in a rectangle of the top-level surface.
int CountColor(HWND top, const RECT& r, bool (*match)(uint32_t)) {
  int w = 0, h = 0, stride = 0;
  // The stride is in bytes and a pixel takes 4, hence the division below. Right and bottom are
  // clipped to the surface but left and top are not, so callers must pass non-negative ones.
  const uint32_t* px = platform::gdi::SurfacePixels(platform::wnd::WindowSurface(top), &w, &h, &stride);
  int n = 0;
  for (int y = r.top; y < r.bottom && y < h; ++y)
    for (int x = r.left; x < r.right && x < w; ++x)
      if (match(px[static_cast<size_t>(y) * (static_cast<size_t>(stride) / 4) + static_cast<size_t>(x)])) ++n;
  return n;
}
// Green is ignored. Black passes with 0 and 0; the selection blue 0xFF0B6FDE fails because its
// blue is 222, and pure red fails on its red of 255.
bool Dark(uint32_t p) { return ((p >> 16) & 0xFF) < 160 && (p & 0xFF) < 200; }
bool Red(uint32_t p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90; }

TEST_F(TreeCtrlEx, CountIsDrawnAtTheRightOnlyWhenNotNegative) {
  tree_.RedrawWindow();
  harness_.RunUntilIdle();
  // The count "12人" ends 30 pixels before the row's right end.
  const RECT count_area{300 - 30 - 40, 0, 300 - 30, CTreeCtrlEx::kItemHeight};
  EXPECT_GT(CountColor(parent_.m_hWnd, count_area, Dark), 0);
  EXPECT_TRUE(harness_.SavePng(parent_.m_hWnd, plinovo_test::TestOutputPath("tree_ctrl_ex.png")));

  tree_.m_itemData[site_]->count = -1;
  tree_.m_itemData[site_]->flags = kTreeItemRedText;
  tree_.RedrawWindow();
  harness_.RunUntilIdle();
  EXPECT_EQ(CountColor(parent_.m_hWnd, count_area, Dark), 0);
  const RECT name_area{0, 0, 120, CTreeCtrlEx::kItemHeight};
  EXPECT_GT(CountColor(parent_.m_hWnd, name_area, Red), 0);
}

TEST_F(TreeCtrlEx, SelectionIsHighlightedOnlyWithFocusOrShowSelAlways) {
  tree_.SelectItem(plain_);
  parent_.SetFocus();
  tree_.RedrawWindow();
  harness_.RunUntilIdle();
  // Starts well right of the label and stays inside the row's edges, so the row's fill is what
  // gets counted.
  const RECT row{200, CTreeCtrlEx::kItemHeight + 2, 290, 2 * CTreeCtrlEx::kItemHeight - 3};
  auto blue = [](uint32_t p) { return p == 0xFF0B6FDEu; };
  EXPECT_EQ(CountColor(parent_.m_hWnd, row, blue), 0);
  tree_.ModifyStyle(0, TVS_SHOWSELALWAYS);
  tree_.RedrawWindow();
  harness_.RunUntilIdle();
  EXPECT_GT(CountColor(parent_.m_hWnd, row, blue), 0);
}

}  // namespace
