// Room pictures against the test site: what the client refuses to send (no picture, too large,
// no web address) and what the site's upload page accepts (a manager of the room with a known
// session) and then shows.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/codepage.h"
#include "platform/ctl/CTreeCtrl.h"
#include "platform/ctl/file_chooser.h"
#include "platform/ctl/message_box.h"
#include "platform/wnd/test_harness.h"
#include "room/admin/CUploadRoomPicDlg.h"
#include "room/admin/RoomPictureUpload.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/picture_bombs.h"
#include "tests/test_patience.h"
#include "tools/sitesim/digest.h"
#include "tools/sitesim/registry.h"
#include "tools/sitesim/site.h"
#include "tools/sitesim/site_context.h"
#include "tools/sitesim/text.h"

namespace {

const char kSite[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<site name="图片测试" heartbeat="30">
  <accounts>
    <account name="10001" password="a" id="10001" nick="小明" level="1"/>
    <account name="10003" password="c" id="10003" nick="室主" level="1"/>
    <account name="10005" password="e" id="10005" nick="房主" level="1"/>
  </accounts>
  <zones><zone id="1" name="热门"/></zones>
  <rooms><room id="77" zone="1" name="大厅" managers="10003" owners="10005"/></rooms>
</site>
)";

// A 2 x 2 24-bit BMP.
std::string SmallBmp() {
  std::string b = "BM";
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&](uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
  };
  u32(54 + 16);
  u32(0);
  u32(54);
  u32(40);
  u32(2);
  u32(2);
  u16(1);
  u16(24);
  u32(0);
  u32(16);
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  for (int row = 0; row < 2; ++row) b += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);
  return b;
}

class RoomPictureUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_test::kEnvironment);
    std::string pattern = std::string(PLINOVO_TEST_OUTPUT_DIR) + "/roompic-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ + "/site.xml") << kSite;
    sitesim::SiteOptions o;
    o.site_file = dir_ + "/site.xml";
    o.log_file = dir_ + "/log.jsonl";
    o.bots = false;
    site_ = std::make_unique<sitesim::Site>(o);
    std::string error;
    ASSERT_TRUE(site_->Start(&error)) << error;
    base_ = site_->context().HttpBase();
  }
  void TearDown() override {
    if (site_) site_->Stop();
    site_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // A lobby login of the user, as the site hands it out; its session id in hex.
  std::string Login(int64_t user_id) {
    const std::vector<uint8_t> sid = sitesim::RandomBytes(16);
    site_->context().registry.AddLogin({user_id, sid, sitesim::Md5Hex("password")});
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : sid) {
      hex.push_back(kHex[b >> 4]);
      hex.push_back(kHex[b & 15]);
    }
    return hex;
  }
  CString UploadUrl(const std::string& session) const {
    return CString(platform::Utf8ToUtf16(base_ + "uploadroompic.aspx?77&sessionId=" + session));
  }
  CString File(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return CString(platform::Utf8ToUtf16(path));
  }
  // A FIFO nobody writes to: opening it for reading the usual way waits for ever.
  CString Fifo(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    std::filesystem::remove(path);
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return CString(platform::Utf8ToUtf16(path));
  }
  std::string Stored() {
    httplib::Client http("127.0.0.1", site_->context().http_port.load());
    const auto answer = http.Get("/roompicfile.aspx?roomid=77");
    return answer && answer->status == 200 ? answer->body : std::string();
  }

  std::string dir_, base_;
  std::unique_ptr<sitesim::Site> site_;
};

TEST_F(RoomPictureUploadTest, TheClientChecksTheFileBeforeAnythingIsSent) {
  const CString url = UploadUrl(Login(10003));
  const std::string bmp = SmallBmp();
  struct Case {
    const char* name;
    CString path;
    RoomPictureResult result;
  } cases[] = {
      {"text", File("notes.bmp", "BM but no picture at all"), RoomPictureResult::kNotPicture},
      {"empty", File("empty.png", ""), RoomPictureResult::kNotPicture},
      {"script", File("page.gif", "<script>alert(1)</script>"), RoomPictureResult::kNotPicture},
      {"oversize", File("big.bmp", bmp + std::string(kMaxRoomPictureBytes, '\0')),
       RoomPictureResult::kTooLarge},
      {"missing", CString(platform::Utf8ToUtf16(dir_ + "/none.bmp")),
       RoomPictureResult::kUnreadable},
      {"fifo", Fifo("pipe.png"), RoomPictureResult::kUnreadable},
      {"folder", CString(platform::Utf8ToUtf16(dir_)), RoomPictureResult::kUnreadable},
      // The room picture is shown 80 × 80: a side over 1024 is refused from the header.
      {"side 1025", File("wide.gif", plinovo_test::GifBomb(1025)), RoomPictureResult::kNotPicture},
  };
  for (const Case& c : cases) EXPECT_EQ(UploadRoomPicture(url, c.path), c.result) << c.name;
  for (const auto& bomb : plinovo_test::SmallPictureBombs())
    EXPECT_EQ(UploadRoomPicture(url, File(bomb.name, bomb.bytes)), RoomPictureResult::kNotPicture)
        << bomb.name;
  EXPECT_EQ(UploadRoomPicture(u"file:///tmp/x", File("ok.bmp", bmp)),
            RoomPictureResult::kBadAddress);
  EXPECT_TRUE(Stored().empty());
}

// A few bytes declaring a picture of gigabytes are refused from the picture's header, before
// anything is sent: quickly and without the memory the picture declares.
TEST_F(RoomPictureUploadTest, PictureBombsAreRefusedBeforeTheUpload) {
  const CString url = UploadUrl(Login(10003));
  EXPECT_TRUE(IsRoomPicture(plinovo_test::GifBomb(1)));
  EXPECT_TRUE(IsRoomPicture(plinovo_test::PngBomb(8)));
  const struct {
    const char* name;
    std::string bytes;
  } bombs[] = {{"bomb.gif", plinovo_test::GifBomb()}, {"bomb.png", plinovo_test::PngBomb()}};
  for (const auto& bomb : bombs) {
    const CString path = File(bomb.name, bomb.bytes);
    RoomPictureResult result = RoomPictureResult::kSent;
    const plinovo_test::RefusalCost cost =
        plinovo_test::MeasureRefusal([&] { result = UploadRoomPicture(url, path); });
    EXPECT_EQ(result, RoomPictureResult::kNotPicture) << bomb.name;
    EXPECT_EQ(cost.decoders.started, 0) << bomb.name;
    EXPECT_LT(cost.peak_growth_kb, 10 * 1024) << bomb.name;
    std::printf("upload check refused %s: %.1f ms CPU, peak +%ld KB\n", bomb.name, cost.cpu_ms,
                cost.peak_growth_kb);
  }
  EXPECT_TRUE(Stored().empty());
}

TEST_F(RoomPictureUploadTest, OnlyAManagerOrOwnerOfTheRoomWithAKnownSessionStoresThePicture) {
  const std::string bmp = SmallBmp();
  const CString path = File("room.bmp", bmp);
  EXPECT_EQ(UploadRoomPicture(UploadUrl(std::string(32, '0')), path),
            RoomPictureResult::kNotAccepted);
  EXPECT_EQ(UploadRoomPicture(UploadUrl(Login(10001)), path), RoomPictureResult::kNotAccepted);
  EXPECT_TRUE(Stored().empty());

  EXPECT_EQ(UploadRoomPicture(UploadUrl(Login(10003)), path), RoomPictureResult::kSent);
  EXPECT_EQ(Stored(), bmp);
  httplib::Client http("127.0.0.1", site_->context().http_port.load());
  const auto preview = http.Get("/roompic.aspx?roomid=77");
  ASSERT_TRUE(preview);
  EXPECT_NE(preview->body.find("roompicfile.aspx?roomid=77"), std::string::npos);

  // The room's owner, whose administration dialog opens the upload, may replace it.
  std::string other = bmp;
  other[other.size() - 3] = '\x40';
  const CString owners = File("owners.bmp", other);
  EXPECT_EQ(UploadRoomPicture(UploadUrl(Login(10005)), owners), RoomPictureResult::kSent);
  EXPECT_EQ(Stored(), other);
}

// Holds every upload worker before it reads its file until the test lets it go, so that the
// window can be seen while it checks and the file changed after it was chosen.
class WorkerGate {
 public:
  static void Hold() { Set(false); }
  static void Release() { Set(true); }
  static void Pass() {
    std::unique_lock<std::mutex> lock(mutex());
    cv().wait(lock, [] { return open(); });
  }

 private:
  static void Set(bool value) {
    {
      std::lock_guard<std::mutex> lock(mutex());
      open() = value;
    }
    cv().notify_all();
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& cv() {
    static std::condition_variable c;
    return c;
  }
  static bool& open() {
    static bool o = true;
    return o;
  }
};

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

std::u16string WindowText(HWND window) {
  WCHAR text[256] = {};
  ::GetWindowTextW(window, text, 256);
  return text;
}

// The upload window's button opens the chooser (in the user's home folder) on pictures. The
// chosen file is read, checked and sent by a worker while a line beside the button says so and
// the button waits; the window thread stays free whatever the file is. A file that is changed
// after it was chosen (renamed away, with another one left whose name differs only in case, or
// replaced by a FIFO) is not sent. What was not sent is explained.
TEST_F(RoomPictureUploadTest, TheUploadWindowChecksThePictureOffItsThread) {
  platform::wnd::Harness harness;
  const char* home = std::getenv("HOME");
  const std::string old_home = home ? home : "";
  ::setenv("HOME", dir_.c_str(), 1);
  SetRoomPictureCheckHookForTests(&WorkerGate::Pass);
  const std::string bmp = SmallBmp();
  std::string other = bmp;
  other[other.size() - 3] = '\x40';
  enum class Change { kNone, kRenameAway, kFifo, kLinkToAnother, kAnotherFile };
  struct Case {
    std::string name;
    std::string bytes;
    Change change;
    const char16_t* status;  // the line beside the button at the end
    const char16_t* warning;  // the message box's text; null: none
  };
  const char16_t* not_picture = u"所选的文件不是JPG、PNG、GIF或BMP图片，或宽、高超过1024像素。";
  const char16_t* unreadable = u"无法读取所选的文件。";
  std::vector<Case> cases;
  for (auto& bomb : plinovo_test::SmallPictureBombs())
    cases.push_back({bomb.name, bomb.bytes, Change::kNone, u"所选的文件不能用作房间图片。",
                     not_picture});
  cases.push_back({"fake.png", "no picture", Change::kNone, u"所选的文件不能用作房间图片。",
                   not_picture});
  // Pictures within every size limit whose decoding would be long work: refused unread.
  cases.push_back({"scans.jpg", plinovo_test::JpegManyScans(64, 2112), Change::kNone,
                   u"所选的文件不能用作房间图片。", not_picture});
  cases.push_back({"chunks.png", plinovo_test::PngEmptyChunks(20000), Change::kNone,
                   u"所选的文件不能用作房间图片。", not_picture});
  cases.push_back({"huge.bmp", bmp + std::string(kMaxRoomPictureBytes, '\0'), Change::kNone,
                   u"图片不能超过512K。", u"图片不能超过512K。"});
  cases.push_back({"pipe.bmp", bmp, Change::kFifo, unreadable, unreadable});
  cases.push_back({"race.bmp", bmp, Change::kRenameAway, unreadable, unreadable});
  // After the choice, a link to another file, or another file, is put at the chosen name: the
  // file read is only ever the one chosen.
  cases.push_back({"linked.bmp", bmp, Change::kLinkToAnother, unreadable, unreadable});
  cases.push_back({"swapped.bmp", bmp, Change::kAnotherFile, unreadable, unreadable});
  cases.push_back({"room.bmp", bmp, Change::kNone, u"图片已上传。", nullptr});
  for (const Case& c : cases) File(c.name, c.bytes);
  File("RACE.BMP", other);  // what the race leaves behind: another picture, its name in capitals
  File("another.bmp", other);
  File("notes.txt", "text");

  CUploadRoomPicDlg upload;
  ASSERT_TRUE(upload.Create(nullptr));
  upload.OpenUrl(UploadUrl(Login(10003)), nullptr);
  upload.ShowWindow(SW_SHOW);
  harness.RunUntilIdle();
  const HWND button_window = ::GetDlgItem(upload.m_hWnd, CUploadRoomPicDlg::kChooseId);
  const HWND status = ::GetDlgItem(upload.m_hWnd, CUploadRoomPicDlg::kStatusId);
  ASSERT_NE(status, nullptr);
  CRect button;
  ::GetWindowRect(button_window, &button);
  ASSERT_GT(button.Width(), 0);

  // Chooses `name` in the chooser's tree; the window thread's clock starts at its "确定".
  std::chrono::steady_clock::time_point ok_at;
  double ok_cpu = 0;
  std::vector<std::u16string> listed;
  auto choose = [&](const std::u16string& name) {
    harness.OnIdle([&, name] {
      HWND tree = ::GetDlgItem(platform::ctl::RunningFileChooser(), platform::ctl::kFileChooserTreeId);
      auto next = [&](UINT code, HTREEITEM item) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
      };
      listed.clear();
      for (HTREEITEM i = next(TVGN_CHILD, next(TVGN_ROOT, nullptr)); i; i = next(TVGN_NEXT, i)) {
        WCHAR text[260] = {};
        TVITEMW tv{};
        tv.mask = TVIF_TEXT;
        tv.hItem = i;
        tv.pszText = text;
        tv.cchTextMax = 260;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        listed.push_back(text);
        if (name == text) SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(i));
      }
      ok_at = std::chrono::steady_clock::now();
      ok_cpu = ThreadCpuMs();
      SendMessageW(platform::ctl::RunningFileChooser(), WM_COMMAND, IDOK, 0);
    });
  };
  std::vector<std::u16string> warnings;
  platform::ctl::SetMessageBoxHook([&](const platform::ctl::MessageBoxRequest& box) {
    warnings.push_back(box.text.str());
    return IDOK;
  });

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t warned = warnings.size();
    const plinovo_test::DecoderActivity window_decoders =
        plinovo_test::DecoderActivityOnThisThread();
    WorkerGate::Hold();
    choose(platform::Utf8ToUtf16(c.name));
    harness.Click(button.CenterPoint().x, button.CenterPoint().y);
    const double held_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - ok_at).count();
    const double held_cpu_ms = ThreadCpuMs() - ok_cpu;
    // Checking: the line says so and the button waits until the worker reports.
    EXPECT_EQ(WindowText(status), u"正在检查图片...");
    EXPECT_FALSE(::IsWindowEnabled(button_window));
    EXPECT_TRUE(upload.uploading());
    const std::string path = dir_ + "/" + c.name;
    if (c.change == Change::kRenameAway) std::filesystem::rename(path, dir_ + "/gone.bmp");
    if (c.change == Change::kFifo) {
      std::filesystem::remove(path);
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    if (c.change == Change::kLinkToAnother) {
      std::filesystem::remove(path);
      std::filesystem::create_symlink(dir_ + "/another.bmp", path);
    }
    if (c.change == Change::kAnotherFile) {
      std::filesystem::copy_file(dir_ + "/another.bmp", dir_ + "/another.tmp");
      std::filesystem::rename(dir_ + "/another.tmp", path);
    }
    const double reports_cpu = ThreadCpuMs();
    WorkerGate::Release();
    EXPECT_TRUE(harness.RunUntil([&] { return !upload.uploading(); },
                                 10000 * plinovo_test::Patience()));
    const double reports_cpu_ms = ThreadCpuMs() - reports_cpu;
    EXPECT_EQ(WindowText(status), c.status);
    EXPECT_TRUE(::IsWindowEnabled(button_window));
    EXPECT_EQ(warnings.size(), warned + (c.warning ? 1 : 0));
    if (c.warning && warnings.size() > warned) {
      EXPECT_EQ(warnings.back(), c.warning);
    }
    EXPECT_EQ(Stored(), c.warning ? std::string() : c.bytes);
    // The window thread's part (from "确定" to the end of the click, and the worker's reports)
    // started no decoder: the worker was held before it read the file while the click
    // returned, and what the file became after the click is what the worker found.
    EXPECT_EQ((plinovo_test::DecoderActivityOnThisThread() - window_decoders).started, 0);
    std::printf("upload window, %s: window thread %.1f ms (%.1f ms CPU) to the end of the click, "
                "%.1f ms CPU for the reports\n",
                c.name.c_str(), held_ms, held_cpu_ms, reports_cpu_ms);
  }
  EXPECT_EQ(listed.front(), u"RACE.BMP");
  EXPECT_EQ(std::count(listed.begin(), listed.end(), u"notes.txt"), 0);
  platform::ctl::SetMessageBoxHook({});
  SetRoomPictureCheckHookForTests(nullptr);
  upload.DestroyWindow();
  ::setenv("HOME", old_home.c_str(), 1);
}

// Closing the window while its picture is checked, and destroying it, neither waits for the
// worker nor lets the worker reach what is gone; the window's next upload works.
TEST_F(RoomPictureUploadTest, TheWindowMayCloseWhileThePictureIsChecked) {
  platform::wnd::Harness harness;
  SetRoomPictureCheckHookForTests(&WorkerGate::Pass);
  std::vector<std::u16string> warnings;
  platform::ctl::SetMessageBoxHook([&](const platform::ctl::MessageBoxRequest& box) {
    warnings.push_back(box.text.str());
    return IDOK;
  });
  const CString url = UploadUrl(Login(10003));
  const CString bomb = File("bomb.jpg", plinovo_test::JpegHeaderBomb(4096));
  {
    auto upload = std::make_unique<CUploadRoomPicDlg>();
    ASSERT_TRUE(upload->Create(nullptr));
    upload->OpenUrl(url, nullptr);
    upload->ShowWindow(SW_SHOW);
    WorkerGate::Hold();
    ASSERT_TRUE(upload->UploadFile(bomb));
    EXPECT_FALSE(upload->UploadFile(bomb));  // one at a time
    // Closed (hidden, kept for the next upload): the result comes back without a message box.
    upload->SendMessage(WM_CLOSE, 0, 0);
    harness.RunUntilIdle();
    EXPECT_FALSE(upload->IsWindowVisible());
    WorkerGate::Release();
    EXPECT_TRUE(harness.RunUntil([&] { return !upload->uploading(); },
                                 10000 * plinovo_test::Patience()));
    EXPECT_TRUE(warnings.empty());

    // Destroyed and freed while the worker is held: it reports to a window that is gone.
    WorkerGate::Hold();
    ASSERT_TRUE(upload->UploadFile(File("room.bmp", SmallBmp())));
    upload->DestroyWindow();
    upload.reset();
    // Gone without waiting: the worker is still held.
    EXPECT_GE(RoomPictureUploadsRunning(), 1);
  }
  WorkerGate::Release();
  EXPECT_TRUE(harness.RunUntil([] { return RoomPictureUploadsRunning() == 0; },
                               10000 * plinovo_test::Patience()));
  harness.RunUntilIdle();
  EXPECT_EQ(Stored(), SmallBmp());  // the picture chosen still went; no window heard of it
  EXPECT_TRUE(warnings.empty());
  platform::ctl::SetMessageBoxHook({});
  SetRoomPictureCheckHookForTests(nullptr);
}

TEST(RoomPictureFileNameTest, OnlyTheNameTravels) {
  EXPECT_EQ(PictureFileName(u"C:\\Users\\me\\pics\\a.png"), u"a.png");
  EXPECT_EQ(PictureFileName(u"/home/me/../b.jpg"), u"b.jpg");
  EXPECT_EQ(PictureFileName(u"/home/me/"), u"picture");
  EXPECT_EQ(PictureFileName(u".."), u"picture");
}

}  // namespace
