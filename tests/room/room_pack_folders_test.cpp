// The site's resource pack unpacked into the user data folder (where the lobby puts it when the
// series folder is not writable) is what the room reads: the gift catalogue, the gift pictures
// of the chat lines and of the luck line, the faces of chat lines and the face picker's pages,
// although the series folder still holds the program's own gift and face folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/LobbySettings.h"
#include "client/ResourceFolders.h"
#include "platform/base/path.h"
#include "room/chat/CToolFaceDlg.h"
#include "shell/CEnvConfig.h"
#include "shell/ChatText.h"
#include "tests/picture_bombs.h"
#include "tests/room/RoomNotifyFixture.h"
#include "tests/test_patience.h"
#include "ui/SkinPaths.h"

namespace {

using namespace room_notify_test;

namespace fs = std::filesystem;

// The pack's one gift, which the program's own catalogue does not have.
constexpr char kPackCatalogue[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Gifts>\n"
    "  <Gift type=\"站点\" index=\"0\">\n"
    "    <item id=\"900001\" name=\"站点星\" unit=\"颗\" value=\"10\"/>\n"
    "  </Gift>\n</Gifts>\n";

void WriteFile(const CString& path, const std::string& data) {
  const fs::path native = platform::NativePath(path);
  fs::create_directories(native.parent_path());
  std::ofstream(native, std::ios::binary) << data;
}

class PackFoldersTest : public NotifyFixture {
 protected:
  PackFoldersTest() {
    WriteFile(user_ + u"\\gift\\gift.xml", kPackCatalogue);
    WriteFile(user_ + u"\\gift\\900001.bmp", plinovo_test::GifBomb(32));  // a 32-pixel picture
    WriteFile(user_ + u"\\face\\7.gif", "GIF89a");
    WriteFile(user_ + u"\\face\\face10.bmp", "BM");
  }
  ~PackFoldersTest() override {
    for (const char16_t* folder : {u"\\gift", u"\\face"})
      fs::remove_all(platform::NativePath(user_ + folder));
  }

  // The lobby hands the room its URL table on entry: the room reads its gift catalogue then.
  void GiveUrlTable() {
    room_->SendMessage(WM_HOST_URL_TABLE, reinterpret_cast<WPARAM>(&settings_),
                       reinterpret_cast<LPARAM>(&own_));
    harness_.RunUntilIdle();
  }
  bool HasGift(const char* id) {
    for (const GiftItem& gift : room_->m_toolWnd.m_gifts)
      if (Utf8(CString(gift.id)) == id) return true;
    return false;
  }
  static std::string Utf8(const CString& text) { return platform::Utf16ToUtf8(text.view()); }
  static std::string Attribute(const CString& text) { return Utf8(HtmlEscapeAttribute(text)); }

  const CString user_ = ResourceUserFolder();
  LobbySettings settings_;
};

TEST_F(PackFoldersTest, TheRoomReadsThePackFromTheUserDataFolder) {
  ASSERT_TRUE(fs::is_directory(platform::NativePath(ResourceSeriesFolder() + u"\\gift")))
      << "the program's own gift folder is there too";
  GiveUrlTable();
  EXPECT_TRUE(HasGift("900001")) << "the pack's catalogue";
  EXPECT_FALSE(HasGift("101")) << "not the program's own";
  CGiftPage& grid = room_->m_toolWnd.grid();
  ASSERT_TRUE(harness_.RunUntil([&] { return grid.pictures_pending() == 0; },
                                10000 * plinovo_test::Patience()));
  harness_.RunUntilIdle();
  ASSERT_EQ(grid.items().size(), 1u);
  EXPECT_NE(grid.items()[0].bitmap, nullptr) << "the grid shows the pack's picture";

  // A gift line's picture, and the luck line's.
  const CString gifts = user_ + u"\\gift";
  EXPECT_EQ(Utf8(room_->GetGiftImagePath(u"900001.bmp")), Utf8(u"file://" + gifts));
  Keyed(u"luck", u"propid=900001;uid=2147483648;srcnick=Bob;rate=100;coin=5;");
  harness_.RunUntilIdle();
  const std::string luck_picture = Attribute(u"file://" + gifts) + "/900001.bmp";
  EXPECT_NE(AllViews().find(luck_picture), std::string::npos) << AllViews();
  // Its skin picture too is a file address: the views take no bare path.
  const CString skin = GetSkinRootFolder() + Singleton<CEnvConfig>::Instance()->GetSkinPath();
  EXPECT_NE(AllViews().find(Attribute(u"file://" + skin) + "\\skin\\promote.gif"),
            std::string::npos);

  // A face in another member's chat line, and the face picker's first page.
  gep_msg_272 chat;
  chat.message.user_id = kBobId;
  chat.message.srcnick = u"Bob";
  LOGFONTW font{};
  font.lfHeight = 12;
  chat.message.message = EncodeChatText(u"看[/7]", font, RGB(1, 2, 3)).GetString();
  room_->OnChatText(chat);
  harness_.RunUntilIdle();
  const std::string face = Attribute(u"file://" + user_ + u"\\face\\7.gif");
  EXPECT_NE(AllViews().find(face), std::string::npos) << AllViews();
  EXPECT_EQ(Utf8(CToolFaceDlg::PageImagePath(1, 0)), Utf8(user_ + u"\\face\\face10.bmp"));
}

}  // namespace
