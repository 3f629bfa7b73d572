// CComBoxEx (face states, frame, phrases in the drop list) and CSmpList with its header
// (column weights, widths, divider rules, heights, row drawing).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/gdi/surface.h"
#include "platform/wnd/test_harness.h"
#include "tests/ctl/complex/gif_writer.h"
#include "tests/test_output.h"
#include "tests/ui/UiTestParent.h"
#include "ui/CComBoxEx.h"
#include "ui/CSmpList.h"

namespace {

// Turns each byte into one UTF-16 unit, which is right for ASCII only. It is used here for file
// paths.
CString U(const std::string& s) { return CString(std::u16string(s.begin(), s.end()).c_str()); }

// Reads the surface of a top-level window, so x and y count from that window's corner, even for a
// pixel of a child control. The stride is in bytes, hence the division by 4, and the mask drops
// the top byte. A point outside reads as 0, the same value as black.
uint32_t Pixel(HWND top, int x, int y) {
  int w = 0, h = 0, stride = 0;
  const uint32_t* px = platform::gdi::SurfacePixels(platform::wnd::WindowSurface(top), &w, &h, &stride);
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  return px[static_cast<size_t>(y) * (static_cast<size_t>(stride) / 4) + static_cast<size_t>(x)] & 0xFFFFFF;
}
// Red is in the high byte here, as Pixel returns it. The RGB macro, used for colours handed to the
// controls, has red in the low byte, so the two can't be compared directly.
uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>((r << 16) | (g << 8) | b); }
// Counts the pixels that differ from a colour. The right and bottom edges are left out, as usual
// for a RECT.
int CountNot(HWND top, const RECT& r, uint32_t colour) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += Pixel(top, x, y) != colour;
  return n;
}

// The parent stands at (0, 0), so screen, parent and surface coordinates are the same numbers in
// these tests. Each test gets a folder for the pictures it writes.
class ComboList : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plinovo_test::MakeTestFolder("combolist");
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(parent_.Make(0, 0, 400, 300));
  }
  void TearDown() override {
    std::error_code ignored;
    // With an error code passed in, a folder that can't be removed doesn't throw and so doesn't
    // fail the test.
    std::filesystem::remove_all(dir_, ignored);
  }
  // Pixels are read straight from the surface, so the drawing has to be finished first: the redraw
  // is followed by an idle run.
  void Repaint(CWnd& w) {
    w.RedrawWindow();
    harness_.RunUntilIdle();
  }

  platform::wnd::Harness harness_;
  UiTestParent parent_;
  std::string dir_;
};

TEST_F(ComboList, ComboFaceShowsTheStripFrameOfEachState) {
  // A strip of four 10 x 12 frames: red, green, blue, black.
  const giftest::Rgb palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
  // Each pixel is a palette index: x / 10 is 0 to 3, one colour for each frame of the strip, so
  // the colour found on the face tells which frame was drawn.
  std::vector<uint8_t> strip;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 40; ++x) strip.push_back(static_cast<uint8_t>(x / 10));
  const std::string path = dir_ + "/Arrowhead.gif";
  ASSERT_TRUE(giftest::WriteGif(path, 40, 12, palette, {strip}, 0));

  CComBoxEx box;
  ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                         CRect(20, 20, 140, 40), &parent_, 1730));
  box.SetBitmap(U(path).GetString(), RGB(0, 128, 255));
  EXPECT_EQ(box.StripWidth(), 40);
  EXPECT_EQ(box.StripHeight(), 12);
  EXPECT_EQ(box.GetMinVisible(), 5);
  box.AddString(u"11");
  box.SetCurSel(0);

  // The arrow frame sits at (right - a - 1, top + 1) of the face: x 20 + 120 - 11 = 129.
  struct State {
    const char* name;
    // The steps are applied in order to the same box, so each one starts from the state the last
    // one left.
    std::function<void()> enter;
    int frame_x;
    uint32_t colour;
  } states[] = {
      {"normal", [] {}, 0, Rgb(255, 0, 0)},
      {"hover", [&] { harness_.MouseMove(60, 30); }, 10, Rgb(0, 255, 0)},
      {"dropped", [&] { box.ShowDropDown(TRUE); harness_.RunUntilIdle(); }, 20, Rgb(0, 0, 255)},
      {"disabled",
       [&] {
         // The list is closed and the mouse sent away first, so that neither the dropped nor the
         // hover state is left when the box is disabled.
         box.ShowDropDown(FALSE);
         box.SendMessage(WM_MOUSELEAVE);
         box.EnableWindow(FALSE);
       },
       30, Rgb(0, 0, 0)},
  };
  for (const State& s : states) {
    s.enter();
    Repaint(box);
    EXPECT_EQ(box.ArrowFrameX(), s.frame_x) << s.name;
    // The middle of the 10 x 12 arrow frame: 129 + 10 / 2 across, and 20 + 1 + 12 / 2 down.
    EXPECT_EQ(Pixel(parent_.m_hWnd, 129 + 5, 21 + 6), s.colour) << s.name;
  }
  EXPECT_TRUE(harness_.SavePng(parent_.m_hWnd, plinovo_test::TestOutputPath("combo_ex.png")));
  // The frame in the border colour, the disabled fill inside it.
  EXPECT_EQ(Pixel(parent_.m_hWnd, 20, 20), Rgb(0, 128, 255));
  // The rectangle ends at (140, 40), which is not part of it, so (139, 39) is the last pixel of
  // the border.
  EXPECT_EQ(Pixel(parent_.m_hWnd, 139, 39), Rgb(0, 128, 255));
  EXPECT_EQ(Pixel(parent_.m_hWnd, 21, 38), Rgb(240, 240, 240));
}

TEST_F(ComboList, MissingStripDrawsNoArrowButFrameAndText) {
  CComBoxEx box;
  ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                         CRect(20, 20, 140, 40), &parent_, 1731));
  // The same call gives the picture and the border colour. The colour has to take effect even
  // though the file can't be loaded.
  box.SetBitmap(U(dir_ + "/missing.bmp").GetString(), RGB(0, 128, 255));
  EXPECT_EQ(box.StripWidth(), 0);
  box.AddString(u"WWWW");
  box.SetCurSel(0);
  Repaint(box);
  EXPECT_EQ(Pixel(parent_.m_hWnd, 20, 20), Rgb(0, 128, 255));
  EXPECT_GT(CountNot(parent_.m_hWnd, RECT{24, 22, 60, 38}, Rgb(255, 255, 255)), 10);  // the text
  // This area lies right of the text and inside the border, and is where an arrow would be. It
  // must be all white.
  EXPECT_EQ(CountNot(parent_.m_hWnd, RECT{110, 22, 138, 38}, Rgb(255, 255, 255)), 0);  // no arrow
}

TEST_F(ComboList, DropListShowsTheCountPhraseInGrey) {
  CComBoxEx box;
  ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                         CRect(20, 20, 220, 40), &parent_, 3502));
  box.SetBitmap(nullptr, RGB(0, 0, 0));
  box.AddString(u"1314");
  box.AddString(u"abc");
  box.ShowDropDown(TRUE);
  harness_.RunUntilIdle();
  // The drop list is a window with a surface of its own, so its pixels count from its own corner
  // and not from the parent's.
  HWND list = platform::ctl::ComboDropList(box.m_hWnd);
  ASSERT_NE(list, nullptr);
  RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  harness_.RunUntilIdle();
  EXPECT_TRUE(harness_.SavePng(list, plinovo_test::TestOutputPath("combo_ex_list.png")));
  const int h = box.GetItemHeight(0);
  // Counts mid-grey pixels in one row: equal red, green and blue from 151 to 214, which leaves out
  // both black and white. Rows start at y 1. Starting at x 45 keeps clear of the item's own text,
  // whose smoothed edges could be grey too.
  auto grey = [&](int row) {
    int n = 0;
    for (int y = 1 + row * h; y < 1 + (row + 1) * h; ++y)
      for (int x = 45; x < 190; ++x) {
        const uint32_t p = Pixel(list, x, y);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        n += r == g && g == b && r > 150 && r < 215;
      }
    return n;
  };
  EXPECT_GT(grey(0), 10);   // "(一生一世)" after 1314
  EXPECT_EQ(grey(1), 0);    // abc has no phrase
  box.ShowDropDown(FALSE);
}

TEST_F(ComboList, ColumnsWeightsAndZeroColumnsRefused) {
  CSmpList list;
  // A refused count returns false and adds no columns, and without columns there are no widths to
  // hand out.
  EXPECT_FALSE(list.SetColumns(u"", 0, 18, 30, FALSE));
  EXPECT_FALSE(list.SetColumns(u"", -2, 18, 30, FALSE));
  EXPECT_TRUE(list.m_columns.empty());
  EXPECT_TRUE(list.ColumnWidthsFor(300).empty());

  // Each column gets 100 / count rounded down and the last one takes the rest, so the sum stays
  // 100: for 7 columns, six times 14 is 84, which leaves 16.
  struct Case {
    int count;
    std::vector<uint32_t> weights;
  } cases[] = {{1, {100}}, {3, {33, 33, 34}}, {4, {25, 25, 25, 25}}, {7, {14, 14, 14, 14, 14, 14, 16}}};
  for (const Case& c : cases) {
    CSmpList l;
    ASSERT_TRUE(l.SetColumns(u"", c.count, 18, 30, FALSE));
    std::vector<uint32_t> got;
    for (const SmpColumnDef& d : l.m_columns) got.push_back(d.weight);
    EXPECT_EQ(got, c.weights) << c.count;
    CString last;
    // Until a title is set, a column shows its own index, so the last one shows count - 1.
    last.Format(u"%d", c.count - 1);
    EXPECT_EQ(CString(l.m_columns.back().title), last) << c.count;
  }
  CSmpList l;
  l.SetColumns(u"", 3, 18, 30, FALSE);
  // A zero weight drops the whole call, title included: column 1 still reads "1" below. A column
  // that doesn't exist and a null title are passed over as well.
  l.SetItemText(1, 0, u"zero weight ignored");
  l.SetItemText(5, 2, u"no such column");
  l.SetItemText(0, 2, nullptr);
  l.SetItemText(2, 6, u"总价");
  EXPECT_EQ(std::u16string(l.m_columns[1].title), u"1");
  EXPECT_EQ(std::u16string(l.m_columns[2].title), u"总价");
  // The weights need not add up to 100. Of 72 in all, 33 gives 300 * 33 / 72 = 137.5, cut to 137,
  // and 6 gives 25. The widths add up to 299: the pixel lost by rounding goes to no column.
  EXPECT_EQ(l.ColumnWidthsFor(300), (std::vector<int>{137, 137, 25}));  // 33 : 33 : 6 of 300
}

class SmpListWindow : public ComboList {
 protected:
  // The columns are described before the window exists. The weights 100, 60 and 40 add up to 200,
  // the width of the list, so each column starts exactly as wide as its weight.
  void Build(BOOL resizable) {
    const giftest::Rgb palette[4] = {{10, 90, 160}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const std::string picture = dir_ + "/ListTitle.gif";
    ASSERT_TRUE(giftest::WriteGif(picture, 30, 30, palette, giftest::SolidFrames(30, 30, {0}), 0));
    ASSERT_TRUE(list_.SetColumns(U(picture).GetString(), 3, 18, 30, resizable));
    list_.SetItemText(0, 100, u"名称");
    list_.SetItemText(1, 60, u"数量");
    list_.SetItemText(2, 40, u"总价");
    ASSERT_TRUE(list_.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 210), &parent_, 3603));
    harness_.RunUntilIdle();
  }
  std::vector<int> Widths() {
    std::vector<int> w;
    for (int c = 0; c < 3; ++c) w.push_back(list_.GetColumnWidth(c));
    return w;
  }
  // Drags the divider right of a column (header coordinates) to x.
  void Drag(int from_x, int to_x) {
    // The list stands at (10, 10) in the parent, and 10 further down is inside the header, which
    // is 30 high.
    harness_.MouseDown(10 + from_x, 10 + 10);
    harness_.MouseMove(10 + to_x, 10 + 10);
    harness_.MouseUp(10 + to_x, 10 + 10);
    // Lets the double-click time pass, so the next drag isn't taken for a second click.
    harness_.Advance(1000);
  }
  CSmpList list_;
};

TEST_F(SmpListWindow, LayoutHeightsAndRows) {
  Build(FALSE);
  EXPECT_EQ(Widths(), (std::vector<int>{100, 60, 40}));
  EXPECT_TRUE(list_.m_bWidthsSet || list_.GetColumnWidth(0) == 100);
  CRect header;
  list_.m_header.GetWindowRect(&header);
  EXPECT_EQ(header.Height(), 30);
  EXPECT_EQ(list_.m_header.m_titles, (std::vector<CString>{u"名称", u"数量", u"总价"}));
  EXPECT_TRUE(list_.m_header.HasBackground());

  // SetItems adds a row and returns its index. Cells beyond the last column are dropped, missing
  // ones read as empty, and a row without cells is refused with -1.
  EXPECT_EQ(list_.SetItems({u"花", u"3", u"30", u"extra"}), 0);
  EXPECT_EQ(list_.SetItems({u"车"}), 1);
  EXPECT_EQ(list_.SetItems({}), -1);
  EXPECT_EQ(list_.GetItemText(0, 2), CString(u"30"));
  EXPECT_EQ(list_.GetItemText(1, 1), CString(u""));
  CRect row;
  ASSERT_TRUE(list_.GetItemRect(1, &row, LVIR_BOUNDS));
  EXPECT_EQ(row.Height(), 18);
  // Row positions include the header: 30 for it and 18 for row 0.
  EXPECT_EQ(row.top, 30 + 18);

  list_.SetColumnText(1, u"个数");
  EXPECT_EQ(list_.m_header.m_titles[1], CString(u"个数"));
  list_.SetColumnText(7, u"ignored");

  list_.RedrawWindow();
  list_.m_header.RedrawWindow();
  harness_.RunUntilIdle();
  EXPECT_TRUE(harness_.SavePng(parent_.m_hWnd, plinovo_test::TestOutputPath("smp_list.png")));
  // Header picture, divider line at a column's right edge, row colours and grid lines.
  EXPECT_EQ(Pixel(parent_.m_hWnd, 10 + 50, 10 + 2), Rgb(10, 90, 160));
  // Column 0 covers x 0 to 99, so its divider is on its own last pixel, not on the first one of
  // column 1. The cell borders below line up with it.
  EXPECT_EQ(Pixel(parent_.m_hWnd, 10 + 99, 10 + 2), Rgb(120, 120, 120));
  // x 195 is in the last column, to the right of the short text, so the plain row colour shows
  // there.
  EXPECT_EQ(Pixel(parent_.m_hWnd, 10 + 195, 10 + 30 + 18 + 10), Rgb(233, 235, 236));  // odd row
  EXPECT_EQ(Pixel(parent_.m_hWnd, 10 + 195, 10 + 30 + 10), Rgb(255, 255, 255));       // even row
  EXPECT_EQ(Pixel(parent_.m_hWnd, 10 + 99, 10 + 30 + 10), Rgb(192, 192, 192));        // cell border

  list_.ClearRows();
  EXPECT_EQ(list_.GetItemCount(), 0);
}

// The skin's header picture is 10 wide with a divider mark in its last column: stretched, the
// mark would cover the last column's title.
TEST_F(SmpListWindow, APictureWithAnEdgeMarkLeavesTheLastTitleUncovered) {
  const giftest::Rgb palette[4] = {{10, 90, 160}, {0, 40, 120}, {0, 0, 0}, {0, 0, 0}};
  std::vector<uint8_t> pixels(10 * 24, 0);
  // Only column 9, the last one, gets the second colour, in rows 3 to 20.
  for (int y = 3; y < 21; ++y) pixels[static_cast<size_t>(y * 10 + 9)] = 1;
  const std::string picture = dir_ + "/EdgeTitle.gif";
  ASSERT_TRUE(giftest::WriteGif(picture, 10, 24, palette, {pixels}, 0));
  // Two equal columns are 100 wide each. Stretched over the whole header, the mark would cover x
  // 180 to 199, where the points 185 and 196 below are. At 12 of 30 down it would be met too: that
  // is about row 9 of the picture.
  ASSERT_TRUE(list_.SetColumns(U(picture).GetString(), 2, 18, 30, FALSE));
  ASSERT_TRUE(list_.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 210), &parent_, 3603));
  harness_.RunUntilIdle();
  EXPECT_TRUE(harness_.SavePng(parent_.m_hWnd, plinovo_test::TestOutputPath("smp_list_edge.png")));
  // Halfway down the header, clear of the centred titles ("0" and "1").
  for (int x : {10 + 20, 10 + 130, 10 + 185, 10 + 196})
    EXPECT_EQ(Pixel(parent_.m_hWnd, x, 10 + 12), Rgb(10, 90, 160)) << x;
}

TEST_F(SmpListWindow, DividersMoveOnlyWhenResizableAndWithinThePair) {
  Build(TRUE);
  // The cases build on each other. What one column gains its right neighbour loses: 150 + 10 keeps
  // the 160 of the first pair, and 30 + 20 the 50 of the second. The new width must be above 5 and
  // below the pair's sum less 5. A refused call changes nothing, and the last column has no
  // neighbour to trade with.
  struct Case {
    int column, width, ok;
    std::vector<int> widths;
  } cases[] = {
      {0, 157, 0, {100, 60, 40}},  // not below 160 - 5
      {0, 5, 0, {100, 60, 40}},    // not above 5
      {0, 150, 1, {150, 10, 40}},
      {2, 20, 0, {150, 10, 40}},   // the last column
      {1, 30, 1, {150, 30, 20}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list_.ResizeColumnPair(c.column, c.width), c.ok) << c.column << " " << c.width;
    EXPECT_EQ(Widths(), c.widths) << c.column << " " << c.width;
  }
  // Dragging the first divider goes through the same rule.
  Drag(150, 160);
  // The pair was 150 + 30 before the drag, so a first column of 160 leaves 20 for the second. The
  // third keeps its width.
  EXPECT_EQ(Widths(), (std::vector<int>{160, 20, 20}));
  // A double click on a divider changes nothing.
  harness_.DoubleClick(10 + 160, 10 + 10);
  EXPECT_EQ(Widths(), (std::vector<int>{160, 20, 20}));
}

TEST_F(SmpListWindow, FixedColumnsRefuseDragging) {
  Build(FALSE);
  // The press is on the first divider, as in a drag that works; only the flag given to Build makes
  // the difference.
  Drag(100, 130);
  EXPECT_EQ(Widths(), (std::vector<int>{100, 60, 40}));
}

}  // namespace
