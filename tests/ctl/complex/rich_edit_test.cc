// The rich edit control through its messages and injected input: typing, limits and change
// notifications, selection, the clipboard, character formats as painted, embedded pictures.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/com.h"
#include "platform/base/tick_clock.h"
#include "platform/ctl/CRichEditCtrl.h"
#include "platform/ctl/FacePicture.h"
#include "platform/ctl/clipboard.h"
#include "platform/gdi/image.h"
#include "platform/gdi/picture_budget.h"
#include "platform/gdi/picture_worker.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/text_counts.h"
#include "tests/ctl/complex/gif_writer.h"
#include "tests/ctl/ctl_fixture.h"
#include "tests/picture_bombs.h"
#include "tests/picture_budgets.h"
#include "tests/test_output.h"

namespace {

constexpr int kId = 7;

std::u16string Text(HWND h) {
  const int n = GetWindowTextLengthW(h);
  std::u16string s(static_cast<size_t>(n) + 1, 0);
  GetWindowTextW(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

CHARRANGE Sel(HWND h) {
  CHARRANGE r{-5, -5};
  SendMessageW(h, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  return r;
}

void Select(HWND h, LONG a, LONG b) {
  CHARRANGE r{a, b};
  SendMessageW(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
}

class RichEdit : public ctltest::CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    platform::ctl::RegisterRichEditClass();
    platform::ctl::ResetClipboardForTests();
    dir_ = plinovo_test::MakeTestFolder("richedit");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    platform::ctl::ResetClipboardForTests();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    CtlTest::TearDown();
  }
  HWND MakeEdit(DWORD style = ES_MULTILINE, int id = kId, int x = 10) {
    HWND h = Make(RICHEDIT_CLASSW, u"", style, x, 10, 200, 100, id);
    EXPECT_NE(h, nullptr);
    return h;
  }
  void CtrlKey(UINT vk) {
    platform::wnd::InjectKey(VK_CONTROL, true);
    platform::wnd::InjectKey(vk, true);
    platform::wnd::InjectKey(vk, false);
    platform::wnd::InjectKey(VK_CONTROL, false);
    harness.RunUntilIdle();
  }
  // Creates a face picture object loaded from a file; null when it fails.
  IOleObject* MakePicture(const std::string& file) {
    IFacePicture* picture = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FacePicture, nullptr, CLSCTX_INPROC_SERVER, IID_IFacePicture,
                                reinterpret_cast<void**>(&picture))))
      return nullptr;
    const std::u16string path(file.begin(), file.end());
    IOleObject* object = nullptr;
    if (SUCCEEDED(picture->LoadPicture(path.c_str())))
      picture->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object));
    picture->Release();
    return object;
  }
  HRESULT Insert(HWND h, IOleObject* object, DWORD user) {
    IRichEditOle* ole = nullptr;
    SendMessageW(h, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
    if (!ole) return E_FAIL;
    REOBJECT re{};
    re.cbStruct = sizeof(re);
    re.cp = REO_CP_SELECTION;
    re.poleobj = object;
    re.dvaspect = DVASPECT_CONTENT;
    re.dwFlags = REO_BELOWBASELINE;
    re.dwUser = user;
    object->GetUserClassID(&re.clsid);
    const HRESULT hr = ole->InsertObject(&re);
    ole->Release();
    return hr;
  }
  // Pixels of the top window's surface in a rectangle of its client area matching a test.
  int Count(const RECT& r, bool (*match)(uint32_t)) {
    int w = 0, h = 0, stride = 0;
    const uint32_t* px =
        platform::gdi::SurfacePixels(platform::wnd::WindowSurface(top), &w, &h, &stride);
    int n = 0;
    for (int y = std::max<LONG>(0, r.top); y < r.bottom && y < h; ++y)
      for (int x = std::max<LONG>(0, r.left); x < r.right && x < w; ++x)
        n += match(px[static_cast<size_t>(y) * (static_cast<size_t>(stride) / 4) +
                      static_cast<size_t>(x)]);
    return n;
  }
  void Repaint(HWND h) {
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    harness.RunUntilIdle();
  }
  static bool Red(uint32_t p) {
    return ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90;
  }
  static bool Blue(uint32_t p) {
    return ((p >> 16) & 0xFF) < 90 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) > 180;
  }
  static bool Green(uint32_t p) {
    return ((p >> 16) & 0xFF) < 90 && ((p >> 8) & 0xFF) > 180 && (p & 0xFF) < 90;
  }

  std::string dir_;
};

TEST_F(RichEdit, TypingEditsTextAndSendsChangeOnlyWithTheEventMask) {
  HWND h = MakeEdit();
  SetFocus(h);
  Type(u"ab");
  EXPECT_EQ(Text(h), u"ab");
  EXPECT_EQ(CountNotes(kId, EN_CHANGE), 0);  // the event mask starts empty

  EXPECT_EQ(SendMessageW(h, EM_SETEVENTMASK, 0, ENM_CHANGE), static_cast<LRESULT>(ENM_NONE));
  Type(u"c");
  EXPECT_EQ(CountNotes(kId, EN_CHANGE), 1);
  harness.Key(VK_BACK);
  EXPECT_EQ(Text(h), u"ab");
  harness.Key(VK_RETURN);
  Type(u"d");
  // Outside a break is "\r\n"; inside it is one character.
  EXPECT_EQ(Text(h), u"ab\r\nd");
  EXPECT_EQ(GetWindowTextLengthW(h), 5);
  WCHAR buffer[16] = {};
  TEXTRANGEW range{{0, -1}, buffer};
  EXPECT_EQ(SendMessageW(h, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range)), 4);
  EXPECT_EQ(std::u16string(buffer), u"ab\rd");
  EXPECT_EQ(SendMessageW(h, EM_GETLINECOUNT, 0, 0), 2);
  EXPECT_EQ(CountNotes(kId, EN_CHANGE), 4);

  // Left, Delete, Home.
  harness.Key(VK_LEFT);
  harness.Key(VK_LEFT);
  harness.Key(VK_DELETE);
  EXPECT_EQ(Text(h), u"abd");
  harness.Key(VK_HOME);
  Type(u"x");
  EXPECT_EQ(Text(h), u"xabd");

  // WM_SETTEXT replaces everything and notifies too.
  SetWindowTextW(h, u"one\r\ntwo");
  EXPECT_EQ(Text(h), u"one\r\ntwo");
  EXPECT_EQ(CountNotes(kId, EN_CHANGE), 7);
}

TEST_F(RichEdit, EnterIsIgnoredInASingleLineControl) {
  HWND h = MakeEdit(0);
  SetFocus(h);
  Type(u"a");
  harness.Key(VK_RETURN);
  Type(u"b");
  EXPECT_EQ(Text(h), u"ab");
  SetWindowTextW(h, u"first\r\nsecond");
  EXPECT_EQ(Text(h), u"first");
}

// A single-line control made at a size and given its font right after measures only that font:
// each font measured costs a font match over every installed font, and the default font of a
// box that is never painted in it was such a match for nothing. Multi-line controls lay out at
// once for their scroll range. A process of its own, since fonts are measured once a process.
TEST_F(RichEdit, ASingleLineControlMeasuresOnlyTheFontItIsPaintedIn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const uint64_t before = platform::gdi::FontsMeasuredSoFar();
        HWND h = MakeEdit(ES_AUTOHSCROLL);
        MoveWindow(h, 10, 10, 180, 20, TRUE);
        LOGFONTW lf{};
        lf.lfHeight = -23;  // a size nothing else asks for
        HFONT font = CreateFontIndirectW(&lf);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        SetWindowTextW(h, u"zone");
        harness.RunUntilIdle();
        const uint64_t single = platform::gdi::FontsMeasuredSoFar() - before;
        const bool painted = !::GetUpdateRect(h, nullptr, FALSE);
        std::fprintf(stderr, "fonts measured: %llu\n", static_cast<unsigned long long>(single));
        std::_Exit(single == 1 && painted ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RichEdit, LimitCutsTypingAndReplacementsAndSaysSo) {
  HWND h = MakeEdit();
  SendMessageW(h, EM_EXLIMITTEXT, 0, 5);
  EXPECT_EQ(SendMessageW(h, EM_GETLIMITTEXT, 0, 0), 5);
  SetFocus(h);
  Type(u"abcdefg");
  EXPECT_EQ(Text(h), u"abcde");
  EXPECT_EQ(CountNotes(kId, EN_MAXTEXT), 2);
  Select(h, 1, 3);  // "bc" replaced by a longer text keeps the length at the limit
  SendMessageW(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"12345"));
  EXPECT_EQ(Text(h), u"a12de");
  EXPECT_EQ(Sel(h).cpMin, 3);
  // The default limit and what 0 means.
  SendMessageW(h, EM_EXLIMITTEXT, 0, 0);
  EXPECT_EQ(SendMessageW(h, EM_GETLIMITTEXT, 0, 0), 65536);
  HWND fresh = MakeEdit(ES_MULTILINE, 8, 220);
  EXPECT_EQ(SendMessageW(fresh, EM_GETLIMITTEXT, 0, 0), 32767);
}

TEST_F(RichEdit, SelectionRangesAsTheCallersUseThem) {
  HWND h = MakeEdit();
  SetWindowTextW(h, u"hello\r\nworld");
  struct Case {
    LONG a, b;
    LONG lo, hi;
  } cases[] = {
      {0, -1, 0, 11},                  // everything (a break counts one)
      {-1, -1, 11, 11},                // the caret to the end
      {2, 4, 2, 4},     {4, 2, 2, 4},  // either direction
      {3, 100, 3, 11},                 // clamped
  };
  for (const Case& c : cases) {
    Select(h, c.a, c.b);
    const CHARRANGE r = Sel(h);
    EXPECT_EQ(r.cpMin, c.lo) << c.a << "," << c.b;
    EXPECT_EQ(r.cpMax, c.hi) << c.a << "," << c.b;
  }
  SendMessageW(h, EM_SETSEL, 1, 3);
  WCHAR sel[8] = {};
  EXPECT_EQ(SendMessageW(h, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(sel)), 2);
  EXPECT_EQ(std::u16string(sel), u"el");
}

TEST_F(RichEdit, CopyCutAndPasteGoThroughTheClipboard) {
  HWND a = MakeEdit();
  HWND b = MakeEdit(0, 8, 220);
  SetWindowTextW(a, u"hello\r\nworld");
  SetFocus(a);
  EXPECT_FALSE(SendMessageW(a, EM_CANPASTE, 0, 0));
  Select(a, 1, 8);
  CtrlKey('C');
  std::u16string clip;
  ASSERT_TRUE(platform::ctl::GetClipboardText(nullptr, &clip));
  EXPECT_EQ(clip, u"ello\r\nwo");  // breaks leave as "\r\n"
  EXPECT_TRUE(SendMessageW(a, EM_CANPASTE, 0, 0));

  Select(a, -1, -1);
  CtrlKey('V');
  EXPECT_EQ(Text(a), u"hello\r\nworldello\r\nwo");

  // A single-line control pastes the first line only.
  SetFocus(b);
  CtrlKey('V');
  EXPECT_EQ(Text(b), u"ello");

  // Cut takes the selection away; WM_PASTE puts it back elsewhere.
  Select(b, 0, 2);
  CtrlKey('X');
  EXPECT_EQ(Text(b), u"lo");
  Select(b, -1, -1);
  SendMessageW(b, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(b), u"loel");

  // Read-only controls copy but neither cut nor paste.
  SendMessageW(b, EM_SETREADONLY, TRUE, 0);
  Select(b, 0, -1);
  SendMessageW(b, WM_CUT, 0, 0);
  SendMessageW(b, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(b), u"loel");
}

TEST(Clipboard, OpenCloseAndOwnershipFollowTheWindowsRules) {
  platform::ctl::ResetClipboardForTests();
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);  // not open
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(OpenClipboard(nullptr));  // already open
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4 * sizeof(char16_t));
  auto* p = static_cast<char16_t*>(GlobalLock(block));
  p[0] = u'h';
  p[1] = u'i';  // zero-filled: terminated
  GlobalUnlock(block);
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);  // the clipboard owns it now
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), block);
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  HGLOBAL refused = GlobalAlloc(GMEM_MOVEABLE, 1);
  EXPECT_EQ(SetClipboardData(CF_TEXT, refused), nullptr);  // closed: the caller keeps it
  GlobalFree(refused);
  std::u16string text;
  EXPECT_TRUE(platform::ctl::GetClipboardText(nullptr, &text));
  EXPECT_EQ(text, u"hi");
  platform::ctl::ResetClipboardForTests();
  EXPECT_FALSE(platform::ctl::GetClipboardText(nullptr, &text));
}

TEST_F(RichEdit, CharacterFormatsAreKeptPerRunAndPainted) {
  HWND h = MakeEdit();
  CHARFORMAT2W cf{};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_COLOR | CFM_SIZE | CFM_BOLD;
  cf.dwEffects = CFE_BOLD;
  cf.crTextColor = RGB(255, 0, 0);
  cf.yHeight = 360;  // 24 pixels
  EXPECT_TRUE(SendMessageW(h, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf)));
  SetFocus(h);
  Type(u"MMMMMMMM");
  // The right half becomes blue.
  Select(h, 4, 8);
  CHARFORMAT2W blue{};
  blue.cbSize = sizeof(blue);
  blue.dwMask = CFM_COLOR;
  blue.crTextColor = RGB(0, 0, 255);
  EXPECT_TRUE(SendMessageW(h, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&blue)));

  CHARFORMAT2W got{};
  got.cbSize = sizeof(got);
  Select(h, 2, 6);  // mixed colours: the colour is not consistent over the selection
  const DWORD mask = static_cast<DWORD>(
      SendMessageW(h, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got)));
  EXPECT_EQ(mask & CFM_COLOR, 0u);
  EXPECT_NE(mask & CFM_SIZE, 0u);
  EXPECT_EQ(got.yHeight, 360);
  EXPECT_TRUE(got.dwEffects & CFE_BOLD);
  Select(h, 5, 6);
  SendMessageW(h, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(got.crTextColor, RGB(0, 0, 255));

  SetFocus(top);  // no selection highlight
  Repaint(h);
  EXPECT_TRUE(harness.SavePng(top, plinovo_test::TestOutputPath("rich_edit_runs.png")));
  // The control starts at x 10; each run is about four wide letters.
  POINT mid{};
  SendMessageW(h, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&mid), 4);
  const RECT left{10, 10, 10 + mid.x, 40}, right{10 + mid.x, 10, 210, 40};
  EXPECT_GT(Count(left, Red), 20);
  EXPECT_EQ(Count(left, Blue), 0);
  EXPECT_GT(Count(right, Blue), 20);
  EXPECT_EQ(Count(right, Red), 0);

  // Changing the default again recolours the text that still follows it (none here) and the
  // text typed at the end takes the format before it.
  Select(h, -1, -1);
  SetFocus(h);
  Type(u"M");
  Select(h, 8, 9);
  SendMessageW(h, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(got.crTextColor, RGB(0, 0, 255));
  // A structure that is too small is refused.
  CHARFORMATW small{};
  small.cbSize = 10;
  small.dwMask = CFM_COLOR;
  EXPECT_FALSE(SendMessageW(h, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&small)));
}

TEST_F(RichEdit, PicturesAreObjectsInTheTextAndArePainted) {
  HWND h = MakeEdit();
  SendMessageW(h, EM_SETEVENTMASK, 0, ENM_CHANGE);
  const std::string green = dir_ + "/green.gif";
  const giftest::Rgb palette[4] = {{0, 200, 0}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}};
  ASSERT_TRUE(giftest::WriteGif(green, 20, 20, palette, giftest::SolidFrames(20, 20, {0}), 0));
  SetWindowTextW(h, u"ab");
  Select(h, 1, 1);
  IOleObject* object = MakePicture(green);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(Insert(h, object, 12), S_OK);
  object->Release();
  EXPECT_EQ(CountNotes(kId, EN_CHANGE), 2);  // the text, then the picture
  EXPECT_EQ(Text(h), std::u16string(u"a") + char16_t(0xFFFC) + u"b");
  EXPECT_EQ(Sel(h).cpMin, 2);

  IRichEditOle* ole = nullptr;
  SendMessageW(h, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
  ASSERT_NE(ole, nullptr);
  EXPECT_EQ(ole->GetObjectCount(), 1);
  REOBJECT re{};
  re.cbStruct = sizeof(re);
  EXPECT_EQ(ole->GetObject(0, &re, REO_GETOBJ_NO_INTERFACES), S_OK);
  EXPECT_EQ(re.cp, 1);
  EXPECT_EQ(re.dwUser, 12u);
  EXPECT_EQ(re.poleobj, nullptr);
  EXPECT_TRUE(re.clsid == CLSID_FacePicture);
  EXPECT_EQ(re.sizel.cx, 20);
  EXPECT_EQ(ole->GetObject(1, &re, 0), E_INVALIDARG);

  SetFocus(top);
  Repaint(h);
  EXPECT_GT(Count(RECT{10, 10, 60, 40}, Green), 300);

  // Backspace over the picture removes it.
  SetFocus(h);
  harness.Key(VK_BACK);
  EXPECT_EQ(ole->GetObjectCount(), 0);
  EXPECT_EQ(Text(h), u"ab");
  ole->Release();

  // A missing file gives no object; a full control refuses one.
  EXPECT_EQ(MakePicture(dir_ + "/missing.gif"), nullptr);
  SendMessageW(h, EM_EXLIMITTEXT, 0, 2);
  IOleObject* again = MakePicture(green);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(Insert(h, again, 1), S_OK);
  again->Release();
  EXPECT_EQ(Text(h), u"ab");
}

// Emoticon files come with the site's resource pack. A file that declares a picture larger
// than a face (a few bytes declaring thousands of pixels a side), or a FIFO in a face's place,
// is refused at once from its header, not decoded on the window thread.
TEST_F(RichEdit, FacePicturesLargerThanAFaceAreRefusedFromTheirHeader) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& bomb : plinovo_test::SmallPictureBombs())
    files.push_back({bomb.name, bomb.bytes});
  files.push_back({"wide.gif", plinovo_test::GifBomb(257)});
  for (const auto& [name, bytes] : files) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    const plinovo_test::RefusalCost cost = plinovo_test::MeasureRefusal(
        [&] { EXPECT_EQ(MakePicture(dir_ + "/" + name), nullptr) << name; });
    EXPECT_EQ(cost.decoders.started, 0) << name;
    EXPECT_LT(cost.peak_growth_kb, 10 * 1024) << name;
  }
  ASSERT_EQ(::mkfifo((dir_ + "/pipe.gif").c_str(), 0600), 0);
  EXPECT_EQ(MakePicture(dir_ + "/pipe.gif"), nullptr);
  std::ofstream(dir_ + "/face.gif", std::ios::binary) << plinovo_test::GifBomb(256);
  IOleObject* face = MakePicture(dir_ + "/face.gif");
  ASSERT_NE(face, nullptr);
  face->Release();
}

// Face files within every size limit that ask for long decoding: a GIF of thousands of frames
// is given to the decoder only as far as the window thread's work allows (it still animates: its
// first frame at once, all of those frames once the picture worker decoded them; read and
// decoded once more there),
// a JPEG of thousands of scans and a PNG of more chunks than a picture has are refused without
// a decoder, and a foreign file is refused from its head, the rest unread.
TEST_F(RichEdit, FacePicturesThatAskForLongDecodingAreBoundedBeforeDecoding) {
  namespace gdi = platform::gdi;
  const size_t most_frames = static_cast<size_t>(gdi::kMaxWindowThreadWork / (64 * 64));
  struct Case {
    const char* name;
    std::string bytes;
    bool shown;
    uint64_t most_frames_decoded;
    bool head_only;  // refused from the head: the rest is never read
  } cases[] = {
      {"frames.gif", plinovo_test::GifManyFrames(5000, 64), true, most_frames + 1, false},
      {"scans.jpg", plinovo_test::JpegManyScans(64, 2112), false, 0, false},
      {"chunks.png", plinovo_test::PngEmptyChunks(gdi::kMaxPngChunks), false, 0, false},
      {"wide.xpm", plinovo_test::XpmWide(2000, 100), false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir_ + "/" + c.name, std::ios::binary) << c.bytes;
    const gdi::PictureWorkCounts before = gdi::PictureWorkSoFar();
    const auto decoders_before = plinovo_test::DecoderActivityEverywhere();
    IOleObject* face = MakePicture(dir_ + "/" + c.name);
    ASSERT_TRUE(gdi::WaitForPictureWorker(60'000));
    const gdi::PictureWorkCounts after = gdi::PictureWorkSoFar();
    EXPECT_EQ(face != nullptr, c.shown);
    EXPECT_LE(after.frames_decoded - before.frames_decoded, c.most_frames_decoded);
    const uint64_t reads = c.most_frames_decoded > 1 ? 2 : 1;  // the worker's too
    EXPECT_LE(
        after.file_bytes_read - before.file_bytes_read,
        c.head_only ? gdi::kPictureHeadBytes : reads * (c.bytes.size() + gdi::kPictureHeadBytes));
    if (!c.shown) {
      EXPECT_EQ((plinovo_test::DecoderActivityEverywhere() - decoders_before).started, 0);
    }
    if (face == nullptr) continue;
    IFacePicture* picture = nullptr;
    ASSERT_EQ(face->QueryInterface(IID_IFacePicture, reinterpret_cast<void**>(&picture)), S_OK);
    SHORT animated = 0;
    EXPECT_EQ(picture->IsAnimated(&animated), S_OK);
    EXPECT_EQ(animated, -1);
    picture->Release();
    face->Release();
  }
}

// A face's frames are charged to the budget of decoded pictures. Frames the budget cannot hold
// leave the face its size and a frame in its place, and come at a later draw once there is
// room; frames it lets go are read again when the face is next drawn.
TEST_F(RichEdit, FacePicturesAreKeptWithinTheBudgetOfDecodedPictures) {
  using platform::gdi::PictureBudget;
  PictureBudget& budget = platform::gdi::Pictures();
  const plinovo_test::ScopedDecodedPictureRoom room(budget.charged() + (64u << 10));
  // Every frame read at once, never left to the picture worker because a loaded machine spent
  // the window thread's decode time: what is counted is the budget of decoded pictures.
  const plinovo_test::ScopedPictureBudgets decode_time(plinovo_test::kUnreachedBudgetNs,
                                                       plinovo_test::kUnreachedBudgetNs);
  constexpr size_t kFaceBytes = 2 * 16 * 16 * 4;  // two frames
  HWND h = MakeEdit();
  const std::string file = dir_ + "/budget.gif";
  const giftest::Rgb palette[4] = {{255, 0, 0}, {255, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  ASSERT_TRUE(giftest::WriteGif(file, 16, 16, palette, giftest::SolidFrames(16, 16, {0, 1}), 10));
  const RECT area{10, 10, 40, 40};

  // Charged while kept, given back when the face goes.
  IOleObject* alone = MakePicture(file);
  ASSERT_NE(alone, nullptr);
  const size_t kept = budget.charged();
  alone->Release();
  EXPECT_EQ(kept - budget.charged(), kFaceBytes);

  // Refused while the budget is held by pictures shown now: its place shows no face, also at
  // a draw at once.
  PictureBudget::Id other = budget.Charge(budget.limit() - budget.charged() - kFaceBytes / 2,
                                          PictureBudget::Holder::kWindowThread, [&] { other = 0; });
  ASSERT_NE(other, 0u);
  IOleObject* object = MakePicture(file);
  ASSERT_NE(object, nullptr) << "a face the budget cannot hold keeps its place";
  ASSERT_EQ(Insert(h, object, 3), S_OK);
  object->Release();
  Repaint(h);
  EXPECT_EQ(Count(area, Red), 0);
  Repaint(h);
  EXPECT_EQ(Count(area, Red), 0);

  // With room again, a draw after the budget's pinned time shows it.
  budget.Release(other);
  platform::VirtualClock::Advance(PictureBudget::kPinnedMs);
  Repaint(h);
  EXPECT_GT(Count(area, Red), 100);

  // Let go for a picture kept after it was last shown, then read again when drawn.
  platform::VirtualClock::Advance(PictureBudget::kPinnedMs);
  other = budget.Charge(budget.limit() - kFaceBytes / 2, PictureBudget::Holder::kWindowThread,
                        [&] { other = 0; });
  ASSERT_NE(other, 0u);
  budget.Release(other);
  const size_t without = budget.charged();
  Repaint(h);
  EXPECT_GT(Count(area, Red), 100);
  EXPECT_EQ(budget.charged() - without, kFaceBytes);
}

TEST_F(RichEdit, AnimatedPicturesChangeFrameOnTheClock) {
  HWND h = MakeEdit();
  const std::string file = dir_ + "/blink.gif";
  const giftest::Rgb palette[4] = {{255, 0, 0}, {0, 0, 255}, {0, 0, 0}, {0, 0, 0}};
  ASSERT_TRUE(giftest::WriteGif(file, 16, 16, palette, giftest::SolidFrames(16, 16, {0, 1}), 10));
  IOleObject* object = MakePicture(file);
  ASSERT_NE(object, nullptr);
  IFacePicture* picture = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IFacePicture, reinterpret_cast<void**>(&picture)), S_OK);
  SHORT animated = 0;
  EXPECT_EQ(picture->IsAnimated(&animated), S_OK);
  EXPECT_EQ(animated, -1);
  picture->Release();
  ASSERT_EQ(Insert(h, object, 3), S_OK);
  object->Release();
  SetFocus(top);
  const RECT area{10, 10, 40, 40};
  Repaint(h);
  const int red_first = Count(area, Red);
  EXPECT_GT(red_first, 100);
  harness.Advance(100);  // the animation timer repaints with the second frame
  harness.RunUntilIdle();
  EXPECT_GT(Count(area, Blue), 100);
  EXPECT_EQ(Count(area, Red), 0);
}

}  // namespace
