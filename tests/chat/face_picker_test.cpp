// The emoticon picker: pages per group and the page pictures it reads, paging, the hovered
// face under the 11 x 6 grid, where the preview box goes, and a pick handed to its owner that
// stays whole while the owner replaces the catalogue (run under ASan).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <memory>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/tick_clock.h"
#include "platform/ctl/html/HtmlView.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/image.h"
#include "platform/gdi/picture_budget.h"
#include "platform/gdi/picture_file_cache.h"
#include "platform/gdi/picture_worker.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/test_harness.h"
#include "room/chat/CToolFaceDlg.h"
#include "room/core/RoomMessages.h"
#include "shell/BitmapPool.h"
#include "tests/chat/ChatSkinRoot.h"
#include "tests/picture_bombs.h"
#include "tests/picture_budgets.h"
#include "tests/picture_encoders.h"
#include "tests/test_patience.h"

namespace {

FaceMapSnapshot MakeMap(const std::vector<std::pair<const char16_t*, int>>& groups) {
  auto map = std::make_shared<FaceMap>();
  for (const auto& [key, count] : groups) {
    std::vector<FaceItem>& faces = (*map)[CString(key)];
    for (int i = 0; i < count; ++i) {
      FaceItem face;
      face.index = i + 1;
      face.name = CString(u"组") + key;
      face.tip.Format(u"tip%d", i);
      face.path.Format(u"/nowhere/%d.gif", i);
      faces.push_back(face);
    }
  }
  return map;
}

// Shown by its own style (the picker around it may be hidden).
bool Shown(CWnd& child) { return (child.GetStyle() & WS_VISIBLE) != 0; }

// The picker's owner. On a pick it can hand the picker a new catalogue before it reads the
// face, as a receiver running a nested loop might.
class PickOwner : public CWnd {
 public:
  CToolFaceDlg* picker = nullptr;
  FaceMapSnapshot replacement;
  std::vector<CString> tips;
  BOOL Make() {
    return CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, 0, 300, 400, 100, nullptr,
                    nullptr);
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_ITEM_CHOSEN) {
      EXPECT_EQ(wparam, 0u);
      const auto* face = reinterpret_cast<const FaceItem*>(lparam);
      if (replacement != nullptr) {
        picker->SendMessage(WM_FACE_MAP, 0, reinterpret_cast<LPARAM>(&replacement));
        replacement.reset();
      }
      tips.push_back(face->tip + u"|" + face->path);
      return 0;
    }
    return CWnd::WindowProc(message, wparam, lparam);
  }
};

class FacePickerTest : public ::testing::Test {
 protected:
  FacePickerTest() {
    owner_.Make();
    owner_.picker = &picker_;
    EXPECT_TRUE(picker_.Create(&owner_));
    picker_.m_pOwner = &owner_;
    picker_.MoveWindow(0, 0, 335, 235);
    harness_.RunUntilIdle();
  }
  // Hands the picker a catalogue and waits for its page pictures, decoded on a worker.
  void Give(FaceMapSnapshot map) {
    picker_.SendMessage(WM_FACE_MAP, 0, reinterpret_cast<LPARAM>(&map));
    EXPECT_TRUE(harness_.RunUntil([this] { return picker_.page_images_pending() == 0; },
                                  10000 * plinovo_test::Patience()));
  }
  // The centre of cell (column, row) of a 330 x 180 page in a 335-pixel wide picker.
  static LPARAM Cell(int column, int row) {
    return MAKELPARAM(2 + column * 30 + 15, 25 + row * 30 + 15);
  }
  void Hover(LPARAM at) { picker_.SendMessage(WM_MOUSEMOVE, 0, at); }

  platform::wnd::Harness harness_;
  chat_test::ChatSkinRoot skin_;
  PickOwner owner_;
  CToolFaceDlg picker_;
};

TEST_F(FacePickerTest, PagesPerGroupAndThePicturesTheyRead) {
  EXPECT_FALSE(CToolFaceDlg::HasFaceImages());
  for (auto [group, page] : {std::pair{1, 0}, {1, 1}, {3, 0}}) skin_.WritePage(group, page);
  EXPECT_TRUE(CToolFaceDlg::HasFaceImages());
  EXPECT_TRUE(CToolFaceDlg::PageImagePath(1, 1).Right(16) == u"\\face\\face11.bmp");
  EXPECT_TRUE(CToolFaceDlg::PageImagePath(3, 0).Right(16) == u"\\face\\face30.bmp");

  Give(MakeMap({{u"0", 67}, {u"1", 5}, {u"2", 66}}));
  EXPECT_EQ(picker_.page_image_count(u"0"), 2u);
  EXPECT_EQ(picker_.page_image_count(u"1"), 0u);  // face20.bmp is missing: left out
  EXPECT_EQ(picker_.page_image_count(u"2"), 1u);
  EXPECT_EQ(picker_.current_key(), CString(u"0"));
  EXPECT_EQ(picker_.page_count(), 2);
  for (int k = 0; k < CToolFaceDlg::kTabCount; ++k) {
    EXPECT_EQ(Shown(picker_.tab(k)), k < 3) << k;
    if (k < 3) {
      CString title;
      picker_.tab(k).GetWindowText(title);
      EXPECT_EQ(title, CString(u"组") + CString(std::u16string(1, u'0' + k).c_str()));
    }
  }
  EXPECT_FALSE(picker_.prev_button().IsWindowEnabled());
  EXPECT_TRUE(picker_.next_button().IsWindowEnabled());
  picker_.SendMessage(WM_COMMAND, CToolFaceDlg::kNextPageId, 0);
  EXPECT_EQ(picker_.current_page(), 2);
  EXPECT_TRUE(picker_.prev_button().IsWindowEnabled());
  EXPECT_FALSE(picker_.next_button().IsWindowEnabled());

  // The third tab: 66 faces are one page, and the page starts again at 1.
  picker_.SendMessage(WM_COMMAND, CToolFaceDlg::kFirstTabId + 2, 0);
  EXPECT_EQ(picker_.current_key(), CString(u"2"));
  EXPECT_EQ(picker_.current_page(), 1);
  EXPECT_EQ(picker_.page_count(), 1);
  EXPECT_FALSE(picker_.next_button().IsWindowEnabled());
  EXPECT_FALSE(picker_.prev_button().IsWindowEnabled());
}

// Page pictures are charged to the budget of decoded pictures: pages the budget lets go are
// read again when their group is drawn; pages it cannot hold leave the group without pictures,
// are not asked for again at once, and come when there is room.
TEST_F(FacePickerTest, PagesAreKeptWithinTheBudgetOfDecodedPictures) {
  using platform::gdi::PictureBudget;
  for (int page : {0, 1}) skin_.WritePage(1, page);
  PictureBudget& budget = platform::gdi::Pictures();
  const plinovo_test::ScopedDecodedPictureRoom room(budget.charged() + (2u << 20));
  constexpr size_t kPageBytes = 330 * 180 * 4;
  picker_.ShowWindow(SW_SHOWNA);
  const auto draw = [&] {
    RedrawWindow(picker_.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    platform::wnd::PaintTree(picker_.m_hWnd);
  };
  const auto arrive = [&] {
    EXPECT_TRUE(harness_.RunUntil([this] { return picker_.page_images_pending() == 0; },
                                  10000 * plinovo_test::Patience()));
    harness_.RunUntilIdle();
  };
  Give(MakeMap({{u"0", 67}}));
  harness_.RunUntilIdle();
  ASSERT_EQ(picker_.page_image_count(u"0"), 2u);

  // Let go for a picture kept after they were last shown, then read again when drawn.
  platform::VirtualClock::Advance(PictureBudget::kPinnedMs);  // no paint on the way
  PictureBudget::Id other = budget.Charge(budget.limit() - kPageBytes / 2,
                                          PictureBudget::Holder::kWindowThread, [&] { other = 0; });
  ASSERT_NE(other, 0u);
  EXPECT_EQ(picker_.page_image_count(u"0"), 0u);
  budget.Release(other);
  draw();
  arrive();
  EXPECT_EQ(picker_.page_image_count(u"0"), 2u);
  draw();

  // Refused while the budget is held by pictures shown now: the group shows no page, and a
  // draw does not ask for them again at once.
  platform::VirtualClock::Advance(PictureBudget::kPinnedMs);  // no paint on the way
  other = budget.Charge(budget.limit() - kPageBytes / 2, PictureBudget::Holder::kWindowThread,
                        [&] { other = 0; });
  ASSERT_NE(other, 0u);
  Give(MakeMap({{u"0", 67}}));
  EXPECT_EQ(picker_.page_image_count(u"0"), 0u);
  draw();
  EXPECT_EQ(picker_.page_images_pending(), 0u);

  // With room again, the next draw after the budget's pinned time brings them.
  budget.Release(other);
  platform::VirtualClock::Advance(PictureBudget::kPinnedMs);  // no paint on the way
  draw();
  arrive();
  EXPECT_EQ(picker_.page_image_count(u"0"), 2u);
  // What the picker keeps is charged: it gives the two pages back when it goes.
  const size_t kept = budget.charged();
  picker_.DestroyWindow();
  EXPECT_EQ(kept - budget.charged(), 2 * kPageBytes);
}

// One budget for every picture the windows keep: the picker's pages, an HTML view's picture and
// a skin bitmap from the pool go in the order they were last shown, whichever window holds them,
// and the skin bitmap let go draws the same pixels again at its next draw.
TEST_F(FacePickerTest, PagesAViewsPictureAndASkinBitmapGoInTheOrderTheyWereShown) {
  using platform::gdi::PictureBudget;
  for (int page : {0, 1}) skin_.WritePage(1, page);
  PictureBudget& budget = platform::gdi::Pictures();
  platform::gdi::PictureFiles().Clear();
  constexpr int kSide = 100;
  const auto png = [&](const char* name, COLORREF colour) {
    const std::string path = skin_.FaceFolder() + "/" + name;
    HBITMAP bitmap = CreateBitmap(kSide, kSide, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, kSide, kSide};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(platform::gdi::SaveBitmapPng(bitmap, path));
    DeleteObject(bitmap);
    return path;
  };
  const std::string page_picture = png("page_picture.png", RGB(255, 0, 0));
  const std::string skin_picture = png("skin_picture.png", RGB(0, 160, 0));

  // The picker's pages, shown first.
  picker_.ShowWindow(SW_SHOWNA);
  Give(MakeMap({{u"0", 67}}));
  harness_.RunUntilIdle();
  ASSERT_EQ(picker_.page_image_count(u"0"), 2u);
  RedrawWindow(picker_.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
  platform::wnd::PaintTree(picker_.m_hWnd);
  harness_.Advance(PictureBudget::kPinnedMs);

  // A page's picture in an HTML view, shown next.
  platform::ctl::RegisterHtmlViewClass();
  HWND view_hwnd = CreateWindowExW(0, platform::ctl::kHtmlViewClass, u"", WS_POPUP | WS_VISIBLE, 0,
                                   0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(view_hwnd);
  platform::ctl::HtmlView* view = platform::ctl::HtmlView::FromHandle(view_hwnd);
  view->Write(CString(platform::Utf8ToUtf16("<img src=\"file://" + page_picture + "\">").c_str()));
  platform::wnd::PaintTree(view_hwnd);
  EXPECT_TRUE(harness_.RunUntil([&] { return view->pictures_pending() == 0; },
                                10000 * plinovo_test::Patience()));
  platform::wnd::PaintTree(view_hwnd);
  ASSERT_GT(view->image_bytes(), 0u);
  harness_.Advance(PictureBudget::kPinnedMs);

  // A skin bitmap from the pool, drawn last.
  HBITMAP skin = nullptr;
  ASSERT_TRUE(BitmapPool::Instance()->GetBitmap(
      CString(platform::Utf8ToUtf16(skin_picture).c_str()), skin));
  const auto draw_skin = [&] {
    HDC screen = GetDC(nullptr);
    HDC canvas = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, kSide, kSide);
    HGDIOBJ old_target = SelectObject(canvas, target);
    HDC source = CreateCompatibleDC(screen);
    HGDIOBJ old_source = SelectObject(source, skin);
    BitBlt(canvas, 0, 0, kSide, kSide, source, 0, 0, SRCCOPY);
    const COLORREF drawn = GetPixel(canvas, kSide / 2, kSide / 2);
    SelectObject(source, old_source);
    DeleteDC(source);
    SelectObject(canvas, old_target);
    DeleteObject(target);
    DeleteDC(canvas);
    ReleaseDC(nullptr, screen);
    return drawn;
  };
  EXPECT_EQ(draw_skin(), RGB(0, 160, 0));
  const auto skin_kept = [&] { return !platform::gdi::AsBitmap(skin)->pixels.empty(); };
  harness_.Advance(PictureBudget::kPinnedMs);

  // Another window keeps pictures, each a byte more than the budget has free: each lets go of
  // the picture shown longest ago.
  std::vector<PictureBudget::Id> others;
  const auto squeeze = [&] {
    const size_t free_bytes =
        budget.limit() > budget.charged() ? budget.limit() - budget.charged() : 0;
    const PictureBudget::Id id =
        budget.Charge(free_bytes + 1, PictureBudget::Holder::kWindowThread, [] {});
    EXPECT_NE(id, 0u);
    others.push_back(id);
  };
  {
    const plinovo_test::ScopedDecodedPictureRoom room(budget.charged());
    for (int i = 0; i < 2 && picker_.page_image_count(u"0") > 0; ++i) {
      squeeze();
      EXPECT_GT(view->image_bytes(), 0u) << "the view's picture stays while the pages go";
      EXPECT_TRUE(skin_kept());
    }
    EXPECT_EQ(picker_.page_image_count(u"0"), 0u) << "the pages, shown first, go first";
    squeeze();
    EXPECT_EQ(view->image_bytes(), 0u) << "then the view's picture";
    EXPECT_TRUE(skin_kept());
    squeeze();
    EXPECT_FALSE(skin_kept()) << "then the skin bitmap";
    for (const PictureBudget::Id id : others) budget.Release(id);
    // Let go, it draws the same pixels again, read from its file: at this draw, or once the
    // picture worker has read it when the window thread's decode budget ran out first (as on a
    // loaded machine).
    EXPECT_TRUE(harness_.RunUntil([&] { return draw_skin() == RGB(0, 160, 0); },
                                  10000 * plinovo_test::Patience()));
    EXPECT_EQ(draw_skin(), RGB(0, 160, 0));
    EXPECT_TRUE(skin_kept());
  }
  DestroyWindow(view_hwnd);
  BitmapPool::Instance()->Clear();
}

// The page pictures come with the site's resource pack. Small files there that declare large
// pictures, and a FIFO in a page's place, never hold the window thread: the catalogue is taken
// at once, those pages never arrive, and their groups show no page.
TEST_F(FacePickerTest, PagePicturesDecodeOffTheWindowThread) {
  skin_.WritePage(1, 0);
  const auto bombs = plinovo_test::SmallPictureBombs();
  for (size_t i = 0; i < bombs.size(); ++i)
    std::ofstream(skin_.FaceFolder() + "/face" + std::to_string(i + 2) + "0.bmp", std::ios::binary)
        << bombs[i].bytes;
  ASSERT_EQ(::mkfifo((skin_.FaceFolder() + "/face60.bmp").c_str(), 0600), 0);
  FaceMapSnapshot map = MakeMap({{u"0", 6}, {u"1", 3}, {u"2", 3}, {u"3", 3}, {u"4", 3}, {u"5", 3}});
  const plinovo_test::DecoderActivity window_before = plinovo_test::DecoderActivityOnThisThread();
  const plinovo_test::DecoderActivity all_before = plinovo_test::DecoderActivityEverywhere();
  timespec a{}, b{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
  picker_.SendMessage(WM_FACE_MAP, 0, reinterpret_cast<LPARAM>(&map));
  harness_.RunUntilIdle();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
  const double window_ms = (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
  EXPECT_TRUE(harness_.RunUntil([this] { return picker_.page_images_pending() == 0; },
                                10000 * plinovo_test::Patience()));
  // The one good page was decoded, by a worker: the window thread started no decoder.
  EXPECT_EQ((plinovo_test::DecoderActivityOnThisThread() - window_before).started, 0);
  EXPECT_GE((plinovo_test::DecoderActivityEverywhere() - all_before).started, 1);
  EXPECT_EQ(picker_.page_image_count(u"0"), 1u);
  for (const char16_t* key : {u"1", u"2", u"3", u"4", u"5"})
    EXPECT_EQ(picker_.page_image_count(key), 0u) << platform::Utf16ToUtf8(key);
  Hover(Cell(0, 0));  // the first group's page arrived: its faces answer the cursor
  EXPECT_EQ(picker_.hover_index(), 0);

  // The preview of the face under the cursor loads only a face-sized picture.
  auto faces = std::make_shared<FaceMap>(*map);
  std::vector<FaceItem>& first = (*faces)[CString(u"0")];
  const std::string good = skin_.FaceFolder() + "/good.gif";
  std::ofstream(good, std::ios::binary) << plinovo_test::GifBomb(24);
  first[0].path = CString(platform::Utf8ToUtf16(good).c_str());
  for (size_t i = 0; i < bombs.size(); ++i) {
    const std::string path = skin_.FaceFolder() + "/" + bombs[i].name;
    std::ofstream(path, std::ios::binary) << bombs[i].bytes;
    first[i + 1].path = CString(platform::Utf8ToUtf16(path).c_str());
  }
  Give(faces);
  Hover(Cell(0, 0));
  EXPECT_TRUE(picker_.preview_loaded());
  for (size_t i = 0; i < bombs.size(); ++i) {
    Hover(MAKELPARAM(5, 5));
    const plinovo_test::RefusalCost cost =
        plinovo_test::MeasureRefusal([&] { Hover(Cell(static_cast<int>(i + 1), 0)); });
    EXPECT_EQ(picker_.hover_index(), static_cast<int>(i + 1));
    EXPECT_FALSE(picker_.preview_loaded()) << bombs[i].name;
    EXPECT_EQ(cost.decoders.started, 0) << bombs[i].name;
  }
  std::printf(
      "face picker: a catalogue with %zu hostile pages taken in %.1f ms of window-thread "
      "CPU\n",
      bombs.size() + 1, window_ms);
}

// A face in the site's pack with a byte after its first frame that the picture library passes
// over, reading on through the 69,900 frames after it: hovered, its preview shows at once, and
// the window thread handed its decoder the first frame and nothing after it.
TEST_F(FacePickerTest, AHoveredFaceWithAByteTheWalkDoesNotKnowIsDecodedOnlyUpToIt) {
  skin_.WritePage(1, 0);
  Give(MakeMap({{u"0", 6}}));
  EXPECT_TRUE(harness_.RunUntil([this] { return picker_.page_images_pending() == 0; },
                                10000 * plinovo_test::Patience()));
  const std::string bytes =
      plinovo_test::WithStrayByte(plinovo_test::GifManyFrames(69900, 24, false));
  ASSERT_LE(bytes.size(), 1u << 20);  // within a face's size
  const std::string path = skin_.FaceFolder() + "/stray.gif";
  std::ofstream(path, std::ios::binary) << bytes;
  auto faces = std::make_shared<FaceMap>(*MakeMap({{u"0", 6}}));
  (*faces)[CString(u"0")][0].path = CString(platform::Utf8ToUtf16(path).c_str());
  Give(faces);
  // (Budget aside: a sanitizer build's read of the file may use the window thread's own.)
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  const plinovo_test::DecoderActivity before = plinovo_test::DecoderActivityOnThisThread();
  Hover(Cell(0, 0));
  const plinovo_test::DecoderActivity done = plinovo_test::DecoderActivityOnThisThread() - before;
  EXPECT_EQ(picker_.hover_index(), 0);
  EXPECT_TRUE(picker_.preview_loaded());
  EXPECT_EQ(done.started, 1);
  EXPECT_LE(done.bytes_fed, plinovo_test::GifFirstFrameEnd(bytes) + 1);
}

// The pointer resting on a face moves a little all the time: the face is read and decoded the
// first time the pointer comes to it, and neither again while it stays nor when it comes back.
TEST_F(FacePickerTest, AFaceIsDecodedOnceHoweverThePointerMovesOverIt) {
  skin_.WritePage(1, 0);
  auto faces = std::make_shared<FaceMap>(*MakeMap({{u"0", 6}}));
  for (int i = 0; i < 2; ++i) {
    const std::string path = skin_.FaceFolder() + "/still" + std::to_string(i) + ".gif";
    std::ofstream(path, std::ios::binary) << plinovo_test::GifManyFrames(4, 24);
    // Installed with the pack a while ago.
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    (*faces)[CString(u"0")][i].path = CString(platform::Utf8ToUtf16(path).c_str());
  }
  Give(faces);
  const platform::gdi::PictureWorkCounts before = platform::gdi::PictureWorkSoFar();
  Hover(Cell(0, 0));
  EXPECT_TRUE(picker_.preview_loaded());
  const platform::gdi::PictureWorkCounts first = platform::gdi::PictureWorkSoFar();
  const uint64_t one_face = first.frames_decoded - before.frames_decoded;
  EXPECT_GT(one_face, 0u);
  for (int step = 0; step < 30; ++step)
    Hover(MAKELPARAM(2 + 3 + step % 25, 25 + 3 + (step * 7) % 25));  // all within cell (0, 0)
  EXPECT_EQ(picker_.hover_index(), 0);
  EXPECT_TRUE(picker_.preview_loaded());
  EXPECT_EQ(platform::gdi::PictureWorkSoFar().frames_decoded, first.frames_decoded);
  EXPECT_EQ(platform::gdi::PictureWorkSoFar().file_bytes_read, first.file_bytes_read);
  for (int round = 0; round < 3; ++round) {
    Hover(Cell(1, 0));
    EXPECT_TRUE(picker_.preview_loaded());
    Hover(Cell(0, 0));
    EXPECT_TRUE(picker_.preview_loaded());
  }
  const platform::gdi::PictureWorkCounts after = platform::gdi::PictureWorkSoFar();
  EXPECT_EQ(after.frames_decoded - before.frames_decoded, 2 * one_face);  // each face once
  EXPECT_EQ(after.file_bytes_read - before.file_bytes_read,
            2 * (first.file_bytes_read - before.file_bytes_read));
}

// The largest face within every limit (16 frames of 256 x 256) shows its first frame at once
// and animates whole once the picture worker decoded it, off the window thread; hovered again,
// it shows all 16 frames at once and nothing is read or decoded anew.
TEST_F(FacePickerTest, TheLargestFaceAnimatesWholeAndIsDecodedOnce) {
  skin_.WritePage(1, 0);
  auto faces = std::make_shared<FaceMap>(*MakeMap({{u"0", 6}}));
  const std::string bytes = plinovo_test::LzwGif(256, 256, 16);
  ASSERT_LE(bytes.size(), CToolFaceDlg::kMaxPageBytes);
  for (int i = 0; i < 2; ++i) {
    const std::string path = skin_.FaceFolder() + "/large" + std::to_string(i) + ".gif";
    std::ofstream(path, std::ios::binary) << bytes;
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    (*faces)[CString(u"0")][i].path = CString(platform::Utf8ToUtf16(path).c_str());
  }
  Give(faces);
  // (Budget aside: a sanitizer build may need more than the window thread's own for the first
  // frame; what is judged is where the frames are decoded, and how often.)
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  ASSERT_TRUE(platform::gdi::WaitForPictureWorker(60'000));
  const platform::gdi::PictureWorkCounts before = platform::gdi::PictureWorkSoFar();
  const plinovo_test::DecoderActivity window_before = plinovo_test::DecoderActivityOnThisThread();
  Hover(Cell(0, 0));
  EXPECT_TRUE(picker_.preview_loaded());
  EXPECT_EQ(picker_.preview_frames(), 1u);
  EXPECT_LE((plinovo_test::DecoderActivityOnThisThread() - window_before).started, 1)
      << "the window thread decodes the first frame alone";
  // The worker's decode, then the preview's next tick.
  ASSERT_TRUE(platform::gdi::WaitForPictureWorker(60'000));
  harness_.Advance(CToolFaceDlg::kPreviewTimerMs);
  EXPECT_EQ(picker_.preview_frames(), 16u);
  const platform::gdi::PictureWorkCounts whole = platform::gdi::PictureWorkSoFar();
  EXPECT_LE(whole.frames_decoded - before.frames_decoded, 1u + 16u);
  Hover(Cell(1, 0));  // the other face: the same, once
  ASSERT_TRUE(platform::gdi::WaitForPictureWorker(60'000));
  const platform::gdi::PictureWorkCounts both = platform::gdi::PictureWorkSoFar();
  EXPECT_LE(both.frames_decoded - whole.frames_decoded, 1u + 16u);
  const plinovo_test::DecoderActivity window_both = plinovo_test::DecoderActivityOnThisThread();
  for (int round = 0; round < 3; ++round) {
    Hover(Cell(0, 0));
    EXPECT_EQ(picker_.preview_frames(), 16u);
    Hover(Cell(1, 0));
    EXPECT_EQ(picker_.preview_frames(), 16u);
  }
  EXPECT_EQ((plinovo_test::DecoderActivityOnThisThread() - window_both).started, 0);
  const platform::gdi::PictureWorkCounts after = platform::gdi::PictureWorkSoFar();
  EXPECT_EQ(after.frames_decoded, both.frames_decoded);
  EXPECT_EQ(after.file_bytes_read, both.file_bytes_read);
  EXPECT_EQ(after.stopped_at_budget, before.stopped_at_budget);
}

TEST_F(FacePickerTest, HoverFindsTheFaceUnderTheCursor) {
  skin_.WritePage(1, 0);
  skin_.WritePage(1, 1);
  Give(MakeMap({{u"0", 67}}));
  Hover(Cell(0, 0));
  EXPECT_EQ(picker_.hover_index(), 0);
  EXPECT_TRUE(picker_.hover_shown());
  EXPECT_EQ(picker_.hover_rect(), CRect(2, 25, 32, 55));
  EXPECT_EQ(picker_.preview_rect(), CRect(242, 25, 332, 115));  // away from the cursor
  Hover(Cell(9, 1));  // under the preview box: it moves to the left
  EXPECT_EQ(picker_.hover_index(), 20);
  EXPECT_EQ(picker_.preview_rect(), CRect(2, 25, 92, 115));
  Hover(Cell(10, 5));
  EXPECT_EQ(picker_.hover_index(), 65);
  EXPECT_EQ(picker_.preview_rect(), CRect(2, 25, 92, 115));
  Hover(MAKELPARAM(5, 5));  // above the grid
  EXPECT_EQ(picker_.hover_index(), -1);
  EXPECT_FALSE(picker_.hover_shown());

  picker_.SendMessage(WM_COMMAND, CToolFaceDlg::kNextPageId, 0);
  Hover(Cell(0, 0));
  EXPECT_EQ(picker_.hover_index(), 66);  // the 67th face, alone on the second page
  EXPECT_TRUE(picker_.hover_shown());
  CString tip;
  picker_.tooltip().GetText(tip, &picker_);
  EXPECT_EQ(tip, CString(u"tip66"));
  Hover(Cell(1, 0));
  EXPECT_EQ(picker_.hover_index(), 67);
  EXPECT_FALSE(picker_.hover_shown());  // no face there
  picker_.SendMessage(WM_LBUTTONDOWN, 0, Cell(1, 0));
  EXPECT_TRUE(owner_.tips.empty());
}

TEST_F(FacePickerTest, NoPagePicturesMeansNoHover) {
  Give(MakeMap({{u"0", 5}}));
  Hover(Cell(0, 0));
  EXPECT_EQ(picker_.hover_index(), -1);
  EXPECT_FALSE(picker_.hover_shown());
  EXPECT_EQ(picker_.page_count(), 1);
}

TEST_F(FacePickerTest, APickStaysWholeWhileTheOwnerReplacesTheCatalogue) {
  skin_.WritePage(1, 0);
  Give(MakeMap({{u"0", 5}}));  // the picker holds the only reference
  picker_.ShowWindow(SW_SHOW);
  owner_.replacement = MakeMap({{u"0", 2}});
  Hover(Cell(3, 0));
  picker_.SendMessage(WM_LBUTTONDOWN, 0, Cell(3, 0));
  ASSERT_EQ(owner_.tips.size(), 1u);
  EXPECT_EQ(owner_.tips[0], CString(u"tip3|/nowhere/3.gif"));
  EXPECT_FALSE(picker_.IsWindowVisible());
  EXPECT_EQ(picker_.face_map()->begin()->second.size(), 2u);
}

TEST_F(FacePickerTest, TabsFollowTheGroupsInKeyOrder) {
  Give(MakeMap({{u"b", 1}, {u"a", 2}}));
  EXPECT_EQ(picker_.current_key(), CString(u"a"));
  picker_.SendMessage(WM_COMMAND, CToolFaceDlg::kFirstTabId + 1, 0);
  EXPECT_EQ(picker_.current_key(), CString(u"b"));
  picker_.SendMessage(WM_COMMAND, CToolFaceDlg::kFirstTabId + 5, 0);  // no such group
  EXPECT_EQ(picker_.current_key(), CString(u"5"));
  Hover(Cell(0, 0));
  EXPECT_FALSE(picker_.hover_shown());
  // A smaller catalogue hides the tabs it no longer fills.
  Give(MakeMap({{u"x", 1}}));
  EXPECT_TRUE(Shown(picker_.tab(0)));
  EXPECT_FALSE(Shown(picker_.tab(1)));
}

}  // namespace
