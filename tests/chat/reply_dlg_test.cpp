// The quick-reply editor: its text from the user data folder's "reply.xml" (the default when
// the file has no reply), the 106-character limit with emoticon codes counted, the written
// file, and member faces refused below the member levels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/FaceCatalogue.h"
#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "room/chat/CReplyDlg.h"
#include "room/core/RoomMessages.h"
#include "shell/CTextConfig.h"
#include "shell/FileUtil.h"
#include "tests/ctl/complex/gif_writer.h"
#include "tests/room/RoomTestSupport.h"
#include "tests/test_output.h"

namespace {

using room_test::RoomFixture;

class ReplyDlgTest : public ::testing::Test {
 protected:
  // Each test starts with no reply file and an own user of level 0. dlg_ is already constructed
  // when a test writes its file, so the dialog has to read it in Create or later, and the file
  // must be written before Open.
  void SetUp() override {
    own_.nick = u"me";
    own_.level = 0;
    f_.room_->m_pOwnUser = &own_;
    path_ = platform::NativePath(GetUserDataDir(GetConfigText(u"IDS_VERSION_BACKUP_PATH")) +
                                 u"reply.xml");
    std::filesystem::remove(path_);
  }
  // own_ is destroyed before f_, so the room must drop its pointer here or it would be left
  // dangling while the room is torn down.
  void TearDown() override {
    f_.room_->m_pOwnUser = nullptr;
    std::filesystem::remove(path_);
  }
  void Open() {
    ASSERT_TRUE(dlg_.Create(CReplyDlg::kTemplateId, f_.room_));
    dlg_.ShowWindow(SW_SHOW);
    f_.harness_.RunUntilIdle();
  }
  // Drops the return value of GetTextWithFaces, the number of pictures in the edit, which the
  // member face test counts.
  CString EditText() {
    CString text;
    dlg_.edit().GetTextWithFaces(text);
    return text;
  }
  void PressOk() {
    dlg_.SendMessage(WM_COMMAND, MAKEWPARAM(CReplyDlg::kOkId, BN_CLICKED), 0);
    f_.harness_.RunUntilIdle();
  }

  RoomFixture f_;
  OwnUser own_;
  std::string path_;
  CReplyDlg dlg_;
};

TEST_F(ReplyDlgTest, AFileWithoutAReplyKeepsTheDefaultText) {
  // The temporary stream closes at the end of the statement, so the file is complete before Open
  // reads it.
  std::ofstream(path_)
      << "<?xml version='1.0' encoding='UTF-8'?><reply><other text=\"x\"/></reply>";
  Open();
  EXPECT_EQ(dlg_.GetReplyText(), CString(u"哦"));
  EXPECT_EQ(EditText(), CString(u"哦"));
}

TEST_F(ReplyDlgTest, AReplyOfAtMost106CharactersIsKeptAndWritten) {
  std::ofstream(path_) << "<?xml version='1.0' encoding='UTF-8'?>"
                          "<reply><context text=\"稍后回复\"/></reply>";
  Open();
  EXPECT_EQ(EditText(), CString(u"稍后回复"));

  // 107 characters: the error shows, the dialog stays and nothing changes.
  dlg_.edit().SetWindowText(CString(std::u16string(107, u'x').c_str()));
  PressOk();
  EXPECT_EQ(dlg_.error_text(), LoadResString(10456));
  EXPECT_TRUE(dlg_.IsWindowVisible());
  EXPECT_EQ(dlg_.GetReplyText(), CString(u"稍后回复"));
  f_.harness_.SavePng(dlg_.m_hWnd, plinovo_test::TestOutputPath("reply_too_long.png"));

  // 106 characters: taken, written, and the dialog closes.
  const CString reply(std::u16string(106, u'y').c_str());
  dlg_.edit().SetWindowText(reply);
  PressOk();
  EXPECT_TRUE(dlg_.error_text().IsEmpty());
  EXPECT_FALSE(dlg_.IsWindowVisible());
  EXPECT_EQ(dlg_.GetReplyText(), reply);
  // A second object, never given a window, reads the file back, so the text can only come from the
  // disk. LoadSaveReply returns 1 when it has loaded a reply and 0 for an empty path.
  CReplyDlg other;
  EXPECT_EQ(other.LoadSaveReply(CString(platform::Utf8ToUtf16(path_).c_str()), 1), 1);
  EXPECT_EQ(other.GetReplyText(), reply);
  EXPECT_EQ(other.LoadSaveReply(CString(), 1), 0);
}

TEST_F(ReplyDlgTest, MemberFacesNeedAMemberLevel) {
  const std::string dir = plinovo_test::MakeTestFolder("replyfaces");
  const giftest::Rgb palette[4] = {{0, 200, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  ASSERT_TRUE(
      giftest::WriteGif(dir + "/3.gif", 16, 16, palette, giftest::SolidFrames(16, 16, {0}), 0));
  Open();
  dlg_.edit().SetWindowText(u"");
  FaceItem face;
  face.index = 3;
  face.type = 1;  // a member face
  face.path = CString(platform::Utf8ToUtf16(dir + "/3.gif").c_str());
  // A face of type 1 needs level 2, so levels 0 and 1 are refused; type 0 goes in at level 1.
  struct Case {
    int level;
    int type;
    bool inserted;
  } cases[] = {{0, 1, false}, {1, 1, false}, {1, 0, true}, {2, 1, true}};
  // The edit is not cleared between cases, so the expected count is a running total: 0, 0, 1, 2.
  int pictures = 0;
  for (const Case& c : cases) {
    own_.level = c.level;
    face.type = c.type;
    // Refusal notices stay in the chat view, so only the text added after this point is searched;
    // an older notice would otherwise match in a later case.
    const CString before = f_.ViewSource(kChatView1);
    dlg_.SendMessage(WM_ITEM_CHOSEN, 0, reinterpret_cast<LPARAM>(&face));
    pictures += c.inserted;
    CString text;
    EXPECT_EQ(dlg_.edit().GetTextWithFaces(text), pictures) << c.level << " " << c.type;
    const bool refused = f_.ViewSource(kChatView1).Mid(before.GetLength()).Find(u"会员表情") >= 0;
    EXPECT_EQ(refused, !c.inserted) << c.level << " " << c.type;
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
