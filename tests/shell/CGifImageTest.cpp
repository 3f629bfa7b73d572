// CGifImage: frames and delays, stretching, transparency, and a window that animates it from
// a timer on the virtual clock.
#include "shell/CGifImage.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/path.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image.h"
#include "platform/gdi/picture_budget.h"
#include "platform/gdi/picture_worker.h"
#include "platform/wnd/CWndDC.h"
#include "platform/wnd/test_harness.h"
#include "tests/picture_bombs.h"
#include "tests/picture_budgets.h"
#include "tests/platform/temp_dir.h"

namespace {

// A 2 x 2 GIF, one frame per (colour index, delay in 10 ms) pair; palette red, green, blue,
// white. With 'transparent' index 3 is transparent. The LZW stream sends a clear code before
// every pixel so that the code width stays 3 bits.
std::string TinyGif(const std::vector<std::pair<int, int>>& frames, bool transparent = false) {
  std::string g = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, char(0x81), 0, 0};
  const unsigned char palette[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  g.append(reinterpret_cast<const char*>(palette), 12);
  for (auto [index, delay] : frames) {
    const char gce[8] = {0x21, char(0xF9), 4, char(transparent ? 1 : 0), char(delay), 0, 3, 0};
    g.append(gce, 8);
    const char desc[10] = {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0};
    g.append(desc, 10);
    g.push_back(2);
    std::vector<int> codes;
    for (int i = 0; i < 4; ++i) codes.insert(codes.end(), {4, i == 3 && transparent ? 3 : index});
    codes.push_back(5);
    std::string packed;
    unsigned acc = 0;
    int bits = 0;
    for (int c : codes) {
      acc |= static_cast<unsigned>(c) << bits;
      for (bits += 3; bits >= 8; bits -= 8, acc >>= 8) packed.push_back(char(acc & 0xFF));
    }
    if (bits) packed.push_back(char(acc));
    g.push_back(char(packed.size()));
    g += packed;
    g.push_back(0);
  }
  g.push_back(0x3B);
  return g;
}

// A 32-bit memory canvas filled with one colour.
struct Canvas {
  Canvas(int w, int h, COLORREF fill) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  HBITMAP bitmap;
  HDC dc;
  HGDIOBJ old;
};

class GifImageTest : public ::testing::Test {
 protected:
  std::u16string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_.File(name), std::ios::binary) << bytes;
    return platform::WindowsPath(dir_.File(name));
  }
  platform_test::TempDir dir_;
};

TEST_F(GifImageTest, FramesDelaysAndStretching) {
  // (A sanitizer build's first decode loads the picture library's modules within the budget.)
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  CGifImage gif;
  ASSERT_EQ(CGifImage::Ok, gif.Load(Write("a.gif", TinyGif({{0, 10}, {1, 20}, {2, 30}})).c_str()));
  EXPECT_EQ(3u, gif.GetFrameCount());
  EXPECT_EQ(2u, gif.GetWidth());
  EXPECT_EQ(2u, gif.GetHeight());
  Canvas canvas(20, 20, RGB(0, 0, 0));
  RECT rect{2, 2, 12, 12};  // larger than the picture: stretched
  struct Step {
    int delay;
    COLORREF colour;
  } steps[] = {{100, RGB(255, 0, 0)}, {200, RGB(0, 255, 0)}, {300, RGB(0, 0, 255)},
               {100, RGB(255, 0, 0)}};
  for (const Step& s : steps) {
    EXPECT_EQ(s.delay, gif.Draw(canvas.dc, rect));
    EXPECT_EQ(s.colour, GetPixel(canvas.dc, 2, 2));
    EXPECT_EQ(s.colour, GetPixel(canvas.dc, 11, 11));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(canvas.dc, 12, 12));
    gif.NextFrame();
  }
  gif.Free();
  EXPECT_EQ(0u, gif.GetWidth());
  EXPECT_EQ(0, gif.Draw(canvas.dc, rect));
}

TEST_F(GifImageTest, SingleFrameTransparencyAndFailures) {
  CGifImage gif;
  ASSERT_EQ(CGifImage::Ok, gif.Load(Write("one.gif", TinyGif({{1, 5}}, true)).c_str()));
  EXPECT_EQ(1u, gif.GetFrameCount());
  gif.NextFrame();
  EXPECT_EQ(0u, gif.GetCurrentFrame());
  Canvas canvas(2, 2, RGB(9, 9, 9));
  gif.Draw(canvas.dc, RECT{0, 0, 2, 2});
  EXPECT_EQ(RGB(0, 255, 0), GetPixel(canvas.dc, 0, 0));
  EXPECT_EQ(RGB(9, 9, 9), GetPixel(canvas.dc, 1, 1));  // the transparent pixel

  EXPECT_EQ(CGifImage::UnknownImageFormat, gif.Load(Write("junk.gif", "GIF89a broken").c_str()));
  EXPECT_FALSE(gif.IsLoaded());
  EXPECT_EQ(0, gif.Draw(canvas.dc, RECT{0, 0, 2, 2}));
  EXPECT_EQ(CGifImage::FileNotFound,
            gif.Load(platform::WindowsPath(dir_.File("none.gif")).c_str()));
  EXPECT_EQ(CGifImage::InvalidParameter, gif.Load(nullptr));
  gif.NextFrame();  // no frames: stays at 0
  EXPECT_EQ(0u, gif.GetCurrentFrame());
}
// NextFrame tells a change of pixels from a frame that only repeats the one before it (a
// still picture, or a pause drawn as repeated frames), so a caller repaints only for changes.
TEST_F(GifImageTest, NextFrameTellsWhetherThePictureChanged) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> frames;  // (colour index, delay)
    bool animated;
    std::vector<bool> changes;  // what NextFrame answers, from the first frame on, round twice
  } cases[] = {
      {"one frame", {{1, 5}}, false, {false, false}},
      {"alike frames", {{2, 5}, {2, 9}, {2, 5}}, false, {false, false, false, false, false, false}},
      {"two colours", {{0, 5}, {1, 5}}, true, {true, true, true, true}},
      // red, red, green: the repeat changes nothing; round again green to red does.
      {"a repeat", {{0, 5}, {0, 5}, {1, 5}}, true, {false, true, true, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGifImage gif;
    ASSERT_EQ(CGifImage::Ok, gif.Load(Write("c.gif", TinyGif(c.frames)).c_str()));
    EXPECT_EQ(c.animated, gif.IsAnimated());
    for (size_t i = 0; i < c.changes.size(); ++i) EXPECT_EQ(c.changes[i], gif.NextFrame()) << i;
  }
  CGifImage none;
  EXPECT_FALSE(none.IsAnimated());
  EXPECT_FALSE(none.NextFrame());
}

// A GIF written by giflib's own encoder: a screen of `width` x `height` in the four colours red,
// green, blue, white (index 3), and frames of palette indices, each with its graphic control
// (disposal, transparent index or -1) and its rectangle on the screen.
struct EncodedFrame {
  int disposal;
  int transparent;
  int left, top, width, height;
  std::vector<GifPixelType> indices;  // width x height
};
std::string GiflibGif(int width, int height, const std::vector<EncodedFrame>& frames) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &out,
      [](GifFileType* g, const GifByteType* bytes, int n) {
        static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(bytes), n);
        return n;
      },
      &error);
  if (gif == nullptr) return "";
  const GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, width, height, 2, 0, map) == GIF_OK;
  for (const EncodedFrame& f : frames) {
    GraphicsControlBlock control{};
    control.DisposalMode = f.disposal;
    control.DelayTime = 10;
    control.TransparentColor = f.transparent < 0 ? NO_TRANSPARENT_COLOR : f.transparent;
    GifByteType block[4];
    const size_t length = EGifGCBToExtension(&control, block);
    ok = ok &&
         EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block) == GIF_OK &&
         EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row;
    for (int y = 0; ok && y < f.height; ++y) {
      row.assign(f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
      ok = EGifPutLine(gif, row.data(), f.width) == GIF_OK;
    }
  }
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  return ok ? out : "";
}

// An animation's frames composed as each frame's graphic control says: disposal 1 leaves the
// frame, 2 clears its rectangle (to transparent: what is behind the picture shows), 3 puts its
// rectangle back as it was before the frame; the transparent index leaves what is below; a
// frame covers its own rectangle only. Each composed frame is drawn at its size onto a grey
// canvas and compared pixel by pixel.
TEST_F(GifImageTest, FramesAreComposedByTheirDisposalAndTransparentColour) {
  constexpr GifPixelType R = 0, G = 1, B = 2, W = 3;
  constexpr GifPixelType T = 3;  // white, the transparent index where a frame names it
  const std::vector<EncodedFrame> frames = {
      // The whole screen blue, kept.
      {DISPOSE_DO_NOT, -1, 0, 0, 4, 4, std::vector<GifPixelType>(16, B)},
      // Green in the middle with a transparent hole, then put back as it was.
      {DISPOSE_PREVIOUS, T, 1, 1, 2, 2, {G, T, G, G}},
      // Red on the top row's left half, then cleared.
      {DISPOSE_BACKGROUND, -1, 0, 0, 2, 1, {R, R}},
      // White in the last corner, no disposal given.
      {DISPOSAL_UNSPECIFIED, -1, 3, 3, 1, 1, {W}},
      // Transparent over the cleared hole and over blue, green beside: nothing below changes.
      {DISPOSE_DO_NOT, T, 0, 0, 2, 2, {T, G, T, T}},
      // Put back after it: the frame before it, its clear hole included, comes back.
      {DISPOSE_PREVIOUS, -1, 0, 2, 4, 2, std::vector<GifPixelType>(8, R)},
      // Drawn over what the previous disposal put back, red its transparent index this time.
      {DISPOSE_DO_NOT, R, 2, 0, 2, 1, {R, W}},
  };
  // Each composed frame, rows top-down: r g b w the colours, '.' nothing (the canvas shows).
  const char* const expected[] = {
      "bbbb"
      "bbbb"
      "bbbb"
      "bbbb",
      "bbbb"
      "bgbb"
      "bggb"
      "bbbb",
      "rrbb"
      "bbbb"
      "bbbb"
      "bbbb",
      "..bb"
      "bbbb"
      "bbbb"
      "bbbw",
      ".gbb"
      "bbbb"
      "bbbb"
      "bbbw",
      ".gbb"
      "bbbb"
      "rrrr"
      "rrrr",
      ".gbw"
      "bbbb"
      "bbbb"
      "bbbw",
  };
  const std::string bytes = GiflibGif(4, 4, frames);
  ASSERT_FALSE(bytes.empty());
  CGifImage gif;
  ASSERT_EQ(CGifImage::Ok, gif.Load(Write("disposal.gif", bytes).c_str()));
  ASSERT_EQ(std::size(expected), gif.GetFrameCount());
  ASSERT_FALSE(gif.IsPending());
  const COLORREF kCanvas = RGB(90, 90, 90);
  for (size_t frame = 0; frame < std::size(expected); ++frame) {
    Canvas canvas(4, 4, kCanvas);
    EXPECT_EQ(frame, gif.GetCurrentFrame());
    gif.Draw(canvas.dc, RECT{0, 0, 4, 4});
    std::string drawn;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const COLORREF c = GetPixel(canvas.dc, x, y);
        drawn += c == RGB(255, 0, 0)       ? 'r'
                 : c == RGB(0, 255, 0)     ? 'g'
                 : c == RGB(0, 0, 255)     ? 'b'
                 : c == RGB(255, 255, 255) ? 'w'
                 : c == kCanvas            ? '.'
                                           : '?';
      }
    EXPECT_EQ(expected[frame], drawn) << "frame " << frame;
    gif.NextFrame();
  }
}

// The way the client's windows animate a picture: draw, wait the returned delay, next frame.
class AnimatedWnd : public CWnd {
 public:
  CGifImage gif;
  std::vector<UINT> painted;  // frame index of every paint

  afx_msg void OnPaint() {
    CPaintDC dc(this);
    painted.push_back(gif.GetCurrentFrame());
    RECT rect;
    GetClientRect(&rect);
    int delay = gif.Draw(&dc, rect);
    if (delay > 0) SetTimer(1, static_cast<UINT>(delay), nullptr);
  }
  afx_msg void OnTimer(UINT_PTR) {
    KillTimer(1);
    gif.NextFrame();
    Invalidate(FALSE);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(AnimatedWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_TIMER()
END_MESSAGE_MAP()

TEST_F(GifImageTest, WindowTimerFollowsTheFrameDelays) {
  platform::wnd::Harness harness;
  AnimatedWnd wnd;
  ASSERT_EQ(CGifImage::Ok, wnd.gif.Load(Write("t.gif", TinyGif({{0, 10}, {1, 20}, {2, 10}})).c_str()));
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"gif", WS_POPUP | WS_VISIBLE, 0, 0, 8, 8, nullptr, nullptr));
  harness.RunUntilIdle();
  ASSERT_EQ(std::vector<UINT>({0}), wnd.painted);
  harness.Advance(99);
  EXPECT_EQ(1u, wnd.painted.size());
  harness.Advance(1);  // 100 ms: frame 1, which stays 200 ms
  EXPECT_EQ(std::vector<UINT>({0, 1}), wnd.painted);
  harness.Advance(200);
  harness.Advance(100);
  EXPECT_EQ(std::vector<UINT>({0, 1, 2, 0}), wnd.painted);
  wnd.DestroyWindow();
}

}  // namespace

// Gifts, badges and the face picker's preview are animations from the site's resource pack.
// One that asks for long decoding is bounded before a decoder runs: a GIF of thousands of frames
// keeps only the frames the window thread's work allows, a JPEG of thousands of scans or a PNG
// of more chunks than a picture has is no picture, and a face's limits refuse a larger picture
// from its header.
TEST_F(GifImageTest, AnimationsThatAskForLongDecodingAreBoundedBeforeDecoding) {
  namespace gdi = platform::gdi;
  struct Case {
    const char* name;
    std::string bytes;
    int max_side;  // 0: the animation's own limits; 256: the preview's
    CGifImage::Status status;
    UINT most_frames;
  } cases[] = {
      {"frames.gif", plinovo_test::GifManyFrames(5000, 128), 0, CGifImage::Ok,
       static_cast<UINT>(gdi::kMaxWindowThreadWork / (128 * 128))},
      {"frames-preview.gif", plinovo_test::GifManyFrames(5000, 128), 256, CGifImage::Ok,
       static_cast<UINT>(gdi::kMaxWindowThreadWork / (128 * 128))},
      {"scans.jpg", plinovo_test::JpegManyScans(64, 2112), 0, CGifImage::UnknownImageFormat, 0},
      {"chunks.png", plinovo_test::PngEmptyChunks(gdi::kMaxPngChunks), 0,
       CGifImage::UnknownImageFormat, 0},
      {"wide-preview.gif", plinovo_test::GifBomb(300), 256, CGifImage::UnknownImageFormat, 0},
      {"wide.xpm", plinovo_test::XpmWide(2000, 100), 0, CGifImage::UnknownImageFormat, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const gdi::PictureWorkCounts before = gdi::PictureWorkSoFar();
    const auto decoders_before = plinovo_test::DecoderActivityEverywhere();
    CGifImage gif;
    EXPECT_EQ(c.status, gif.Load(Write(c.name, c.bytes).c_str(), c.max_side));
    EXPECT_LE(gif.GetFrameCount(), 1u) << "its first frame at once, the rest from the worker";
    ASSERT_TRUE(gdi::WaitForPictureWorker(60'000));
    const gdi::PictureWorkCounts after = gdi::PictureWorkSoFar();
    if (c.status == CGifImage::Ok) {
      EXPECT_TRUE(gif.IsAnimated());
      EXPECT_TRUE(gif.NextFrame());
    }
    EXPECT_LE(gif.GetFrameCount(), c.most_frames);
    EXPECT_LE(after.frames_decoded - before.frames_decoded, c.most_frames + 1);
    if (c.status == CGifImage::Ok) {
      EXPECT_GT(gif.GetFrameCount(), 1u);
      EXPECT_TRUE(gif.IsAnimated());
    } else {
      EXPECT_EQ((plinovo_test::DecoderActivityEverywhere() - decoders_before).started, 0);
    }
  }
}

namespace {

// The frames are charged to the program's budget of decoded pictures. When a newer picture
// needs the room, the frames of a picture shown longest ago go; its next Draw reads the file
// again and shows the frame it showed, or nothing while the budget cannot hold them.
TEST_F(GifImageTest, FramesTheBudgetLetGoAreReadAgainWhenDrawn) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  using platform::gdi::PictureBudget;
  platform::wnd::Harness harness;  // its virtual clock tells what was shown just now
  PictureBudget& budget = platform::gdi::Pictures();
  CGifImage gif;
  ASSERT_EQ(CGifImage::Ok, gif.Load(Write("b.gif", TinyGif({{0, 10}, {1, 20}})).c_str()));
  gif.NextFrame();  // the green frame
  Canvas canvas(4, 4, RGB(0, 0, 0));
  const RECT rect{0, 0, 2, 2};
  gif.Draw(canvas.dc, rect);
  ASSERT_EQ(RGB(0, 255, 0), GetPixel(canvas.dc, 0, 0));
  const size_t charged = budget.charged();
  ASSERT_GE(charged, 2u * 2 * 2 * 4) << "both frames are charged";

  // A picture as large as the whole budget comes a while later: everything else goes.
  harness.Advance(PictureBudget::kPinnedMs);
  const PictureBudget::Id large =
      budget.Charge(budget.limit(), PictureBudget::Holder::kWindowThread, nullptr);
  ASSERT_NE(large, 0u);
  EXPECT_EQ(budget.charged(), budget.limit());
  // Drawn now, the frames cannot be held beside it: nothing is drawn.
  Canvas blank(4, 4, RGB(0, 0, 0));
  gif.Draw(blank.dc, rect);
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(blank.dc, 0, 0));
  EXPECT_EQ(budget.charged(), budget.limit());

  // Once there is room again, the next Draw a moment later shows the same frame.
  budget.Release(large);
  harness.Advance(PictureBudget::kPinnedMs);
  gif.Draw(blank.dc, rect);
  EXPECT_EQ(RGB(0, 255, 0), GetPixel(blank.dc, 0, 0));
  EXPECT_EQ(2u, gif.GetFrameCount());
  EXPECT_GE(budget.charged(), 2u * 2 * 2 * 4);
}

}  // namespace
