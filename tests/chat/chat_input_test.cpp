// The chat input strip in a room connected to a room server on loopback: the length limits by
// the own level index (an emoticon counts as its code), Enter and Escape, what reaches the
// server (the text in the input's font and colour), the quick-phrase menu (labels, a chosen
// phrase, the editor item) and the phrase file the editor's list is saved to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/UserId.h"
#include "platform/base/codepage.h"
#include "platform/ctl/menu.h"
#include "room/chat/CChatWnd.h"
#include "room/chat/PhraseMenu.h"
#include "shell/CEnvConfig.h"
#include "shell/ChatText.h"
#include "tests/ctl/complex/gif_writer.h"
#include "tests/room/RoomPeer.h"
#include "tests/test_output.h"

namespace {

using room_test::RoomFixture;
using room_test::RoomPeer;

std::string U8(const CString& text) { return platform::Utf16ToUtf8(text.view()); }

// The strip with its phrase file redirected into the test's own folder.
class TestChatWnd : public CChatWnd {
 public:
  void UseBaseFolder(const CString& folder) { m_strBaseFolder = folder; }
  CString PhrasePath() const { return ChatXmlPath(); }
};

struct MenuSeen {
  std::vector<CString> labels;  // separators as "-"
  std::vector<UINT> ids;
};

class ChatInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    own_.idText = FormatUserId(kOwnId);
    own_.nick = u"me";
    own_.level = 1;
    own_.rank = 1;
    room().m_pOwnUser = &own_;
    room().m_users = {own_};
    ASSERT_TRUE(room_test::ConnectRoom(f_, peer_));
    dir_ = plinovo_test::MakeTestFolder("chatinput");
    ASSERT_FALSE(dir_.empty());
    series_dir_ = dir_ + "/" + U8(GetSeriesName());
    std::filesystem::create_directories(series_dir_);
    ASSERT_TRUE(strip_.Create(&room(), 1108));
    strip_.MoveWindow(0, 600, 700, 60, TRUE);
    strip_.UseBaseFolder(CString((dir_ + "/").c_str()));
    f_.harness_.RunUntilIdle();
    const giftest::Rgb palette[4] = {{0, 200, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    face12_ = dir_ + "/12.gif";
    ASSERT_TRUE(giftest::WriteGif(face12_, 16, 16, palette, giftest::SolidFrames(16, 16, {0}), 0));
  }
  void TearDown() override {
    platform::ctl::SetPopupMenuHook(nullptr);
    if (room().m_pOwnUser == &own_) room().m_pOwnUser = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  CChatRoomWnd& room() { return *f_.room_; }
  // Types `text` (and the face 12 picture after it) into the input and presses Enter there.
  void TypeAndEnter(const CString& text, bool face = false) {
    strip_.input().SetWindowText(text);
    strip_.input().SetSel(-1, -1);
    if (face) {
      ASSERT_EQ(strip_.InsertFace(CString(face12_.c_str()), 12), 1);
    }
    strip_.input().SetFocus();
    f_.harness_.Key(VK_RETURN);
  }
  CString InputText() {
    CString text;
    strip_.input().GetWindowText(text);
    return text;
  }
  // Every chat line the server received so far (waits for a marker request first).
  std::vector<std::u16string> Received() {
    const size_t before = peer_.Of(0x11C).size();
    room().SendRoomLookup(424242);
    EXPECT_TRUE(f_.harness_.RunUntil([&] { return peer_.Of(0x11C).size() > before; }, 5000));
    std::vector<std::u16string> lines;
    for (const auto& sent : peer_.Of(0x110))
      lines.push_back(sent.As<gep_msg_272>().message.message);
    return lines;
  }
  // The next tracked popup menu is read into `seen` and answered with `choice`.
  void AnswerMenu(UINT choice, MenuSeen* seen) {
    platform::ctl::SetPopupMenuHook([choice, seen](const platform::ctl::PopupRequest& r) {
      for (int i = 0; i < GetMenuItemCount(r.menu); ++i) {
        WCHAR label[128] = {};
        const UINT id = GetMenuItemID(r.menu, i);
        const bool separator =
            (GetMenuState(r.menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) != 0;
        GetMenuStringW(r.menu, static_cast<UINT>(i), label, 128, MF_BYPOSITION);
        seen->labels.push_back(separator ? CString(u"-") : CString(label));
        seen->ids.push_back(id);
      }
      return choice;
    });
  }
  void WritePhrases(const std::string& body) {
    std::ofstream(series_dir_ + "/chat.xml") << "<?xml version='1.0' encoding='UTF-8'?>" << body;
  }

  static constexpr int64_t kOwnId = (int64_t{1} << 32) + 5;
  RoomFixture f_;
  RoomPeer peer_;
  OwnUser own_;
  TestChatWnd strip_;
  std::string dir_;
  std::string series_dir_;
  std::string face12_;
};

TEST_F(ChatInputTest, LimitsFollowTheOwnLevelIndexAndCountEmoticonCodes) {
  struct Case {
    int level;
    const char16_t* text;
    bool face;  // face 12 after the text: "[/12]" counts 5
    bool sent;
  } cases[] = {
      {0, u"12345678", false, true},
      {0, u"123456789", false, false},
      {0, u"abc", true, true},
      {0, u"abcd", true, false},
      {1, u"123456789012345", false, true},
      {1, u"1234567890123456", false, false},
      {5, u"a text of forty characters for a VIP ...", false, true},
  };
  size_t sent = 0;
  for (const Case& c : cases) {
    own_.level = c.level;
    room().m_users[0].level = c.level;
    const CString before = f_.ViewSource(kChatView1);
    TypeAndEnter(c.text, c.face);
    const CString refusal = f_.ViewSource(kChatView1).Mid(before.GetLength());
    const CString typed = CString(c.text) + (c.face ? u"[/12]" : u"");
    if (c.sent) {
      ++sent;
      EXPECT_EQ(InputText(), CString()) << U8(typed);
      EXPECT_EQ(refusal.Find(u"发言字数限制"), -1) << U8(typed);
      const auto lines = Received();
      ASSERT_EQ(lines.size(), sent) << U8(typed);
      EXPECT_EQ(CString(lines.back().c_str()),
                EncodeChatText(typed, strip_.input_font(), strip_.input_color()));
    } else {
      EXPECT_NE(InputText(), CString()) << U8(typed);  // the text stays for the user
      EXPECT_NE(refusal.Find(c.level == 0 ? u"发言字数限制在8个" : u"发言字数限制在15个"), -1)
          << U8(typed);
      EXPECT_EQ(Received().size(), sent) << U8(typed);
    }
    f_.harness_.Advance(6000);  // past the guest's pause between lines
  }
}

TEST_F(ChatInputTest, EscapeDoesNothingAndWithoutARoomNothingIsSent) {
  own_.level = 5;
  strip_.input().SetWindowText(u"hello");
  strip_.input().SetFocus();
  f_.harness_.Key(VK_ESCAPE);
  EXPECT_EQ(InputText(), CString(u"hello"));
  CChatRoomWnd* current = g_CurrentRoomWnd;
  g_CurrentRoomWnd = nullptr;
  TypeAndEnter(u"hello");
  g_CurrentRoomWnd = current;
  EXPECT_EQ(InputText(), CString(u"hello"));
  EXPECT_TRUE(Received().empty());
  // The font and colour of the input travel with the text.
  LOGFONTW font = strip_.input_font();
  font.lfWeight = FW_BOLD;
  strip_.SetInputFont(font);
  strip_.SetInputColor(RGB(200, 10, 20));
  TypeAndEnter(u"hello");
  const auto lines = Received();
  ASSERT_EQ(lines.size(), 1u);
  LOGFONTW back{};
  COLORREF colour = 0;
  EXPECT_EQ(DecodeChatText(CString(lines[0].c_str()), back, colour), CString(u"hello"));
  EXPECT_EQ(colour, RGB(200, 10, 20));
  EXPECT_EQ(back.lfWeight, FW_BOLD);
}

TEST_F(ChatInputTest, PhraseMenuShowsCutLabelsAndSendsTheChosenPhraseLikeTypedText) {
  WritePhrases(
      "<chats><chat index=\"5\" text=\"1234567890abcd\"/><chat index=\"1\" text=\"1234567890abc\"/>"
      "<chat index=\"2\" text=\"hi\"/></chats>");
  own_.level = 0;
  MenuSeen seen;
  AnswerMenu(5, &seen);
  TypeAndEnter(u"");
  EXPECT_EQ(seen.labels, (std::vector<CString>{u"1234567890abc", u"hi", u"1234567890abc...", u"-",
                                               u"自定义编辑语句"}));
  EXPECT_EQ(seen.ids, (std::vector<UINT>{1, 2, 5, kPhraseSeparatorId, kPhraseEditorId}));
  // A guest's 14-character phrase is held to the guest's limit like typed text.
  EXPECT_NE(f_.ViewSource(kChatView1).Find(u"发言字数限制在8个"), -1);
  EXPECT_TRUE(Received().empty());

  MenuSeen again;
  AnswerMenu(2, &again);
  TypeAndEnter(u"");
  const auto lines = Received();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(CString(lines[0].c_str()),
            EncodeChatText(u"hi", strip_.input_font(), strip_.input_color()));

  // A dismissed menu sends nothing; without a file the menu holds only the editor item.
  std::filesystem::remove(series_dir_ + "/chat.xml");
  MenuSeen dismissed;
  AnswerMenu(0, &dismissed);
  f_.harness_.Advance(6000);
  TypeAndEnter(u"");
  EXPECT_EQ(dismissed.labels.size(), 5u);  // the phrases loaded before stay
  EXPECT_EQ(Received().size(), 1u);
}

TEST_F(ChatInputTest, TheEditorItemOpensTheEditorAndItsSaveRenumbersTheFile) {
  WritePhrases(
      "<chats><chat index=\"7\" text=\"seven\"/><chat index=\"3\" text=\"three\"/>"
      "<chat index=\"40\" text=\"forty\"/></chats>");
  MenuSeen seen;
  AnswerMenu(kPhraseEditorId, &seen);
  TypeAndEnter(u"");
  CEditChatDlg& editor = strip_.phrase_editor();
  EXPECT_TRUE(editor.IsWindowVisible());
  EXPECT_EQ(editor.list().items(), (std::vector<CString>{u"three", u"seven", u"forty"}));
  EXPECT_TRUE(Received().empty());

  editor.SendMessage(WM_COMMAND, MAKEWPARAM(CEditChatDlg::kSaveId, BN_CLICKED), 0);
  EXPECT_EQ(strip_.phrases(), (PhraseMap{{1, u"three"}, {2, u"seven"}, {3, u"forty"}}));
  PhraseMap written;
  ASSERT_TRUE(LoadPhraseFile(strip_.PhrasePath(), u"chats", u"chat", written));
  EXPECT_EQ(written, strip_.phrases());

  // A save that cannot be written is reported and changes nothing else.
  std::filesystem::remove_all(series_dir_);
  editor.SendMessage(WM_COMMAND, MAKEWPARAM(CEditChatDlg::kSaveId, BN_CLICKED), 0);
  EXPECT_EQ(strip_.LoadChatXml(0), 0);
  EXPECT_EQ(strip_.phrases().size(), 3u);
}

}  // namespace
