// Room pictures against the test site: what the client refuses to send (no picture, too large,
// no web address) and what the site's upload page accepts (a manager of the room with a known
// session) and then shows.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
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
  };
  for (const Case& c : cases) EXPECT_EQ(UploadRoomPicture(url, c.path), c.result) << c.name;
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
    EXPECT_LT(cost.cpu_ms, 50.0) << bomb.name;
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

// The upload window's button opens the chooser (in the user's home folder) on pictures; the
// chosen picture goes to the page and the site stores it; one that is no picture is explained.
TEST_F(RoomPictureUploadTest, TheUploadWindowsButtonSendsThePictureChosenInTheChooser) {
  platform::wnd::Harness harness;
  const char* home = std::getenv("HOME");
  const std::string old_home = home ? home : "";
  ::setenv("HOME", dir_.c_str(), 1);
  const std::string bmp = SmallBmp();
  File("room.bmp", bmp);
  File("fake.png", "no picture");
  File("notes.txt", "text");
  CUploadRoomPicDlg upload;
  ASSERT_TRUE(upload.Create(nullptr));
  upload.OpenUrl(UploadUrl(Login(10003)), nullptr);
  upload.ShowWindow(SW_SHOW);
  harness.RunUntilIdle();
  CRect button;
  ::GetWindowRect(::GetDlgItem(upload.m_hWnd, CUploadRoomPicDlg::kChooseId), &button);
  ASSERT_GT(button.Width(), 0);

  auto choose = [&](const std::u16string& name, std::vector<std::u16string>* listed) {
    harness.OnIdle([&, name, listed] {
      HWND tree = ::GetDlgItem(platform::ctl::RunningFileChooser(), platform::ctl::kFileChooserTreeId);
      auto next = [&](UINT code, HTREEITEM item) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
      };
      for (HTREEITEM i = next(TVGN_CHILD, next(TVGN_ROOT, nullptr)); i; i = next(TVGN_NEXT, i)) {
        WCHAR text[260] = {};
        TVITEMW tv{};
        tv.mask = TVIF_TEXT;
        tv.hItem = i;
        tv.pszText = text;
        tv.cchTextMax = 260;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        if (listed) listed->push_back(text);
        if (name == text) SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(i));
      }
      SendMessageW(platform::ctl::RunningFileChooser(), WM_COMMAND, IDOK, 0);
    });
  };
  std::vector<std::u16string> listed;
  std::vector<std::u16string> warnings;
  platform::ctl::SetMessageBoxHook([&](const platform::ctl::MessageBoxRequest& box) {
    warnings.push_back(box.text.str());
    return IDOK;
  });
  choose(u"fake.png", &listed);
  harness.Click(button.CenterPoint().x, button.CenterPoint().y);
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"fake.png", u"room.bmp"}));
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(Stored().empty());

  choose(u"room.bmp", nullptr);
  harness.Click(button.CenterPoint().x, button.CenterPoint().y);
  EXPECT_EQ(Stored(), bmp);
  EXPECT_EQ(warnings.size(), 1u);
  platform::ctl::SetMessageBoxHook({});
  upload.DestroyWindow();
  ::setenv("HOME", old_home.c_str(), 1);
}

TEST(RoomPictureFileNameTest, OnlyTheNameTravels) {
  EXPECT_EQ(PictureFileName(u"C:\\Users\\me\\pics\\a.png"), u"a.png");
  EXPECT_EQ(PictureFileName(u"/home/me/../b.jpg"), u"b.jpg");
  EXPECT_EQ(PictureFileName(u"/home/me/"), u"picture");
  EXPECT_EQ(PictureFileName(u".."), u"picture");
}

}  // namespace
