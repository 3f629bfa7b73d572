// The horn dialog of a room connected to a room server on loopback: the limits checked on send
// (100 characters with the emoticon codes, two emoticons) with their refusal lines, the
// encoding at font height 12, the reach chosen by a click and reset after a horn went out, the
// room's coin rule, and the greeting phrases of "greet.xml".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/FaceCatalogue.h"
#include "client/UserId.h"
#include "platform/base/codepage.h"
#include "platform/ctl/menu.h"
#include "room/chat/PhraseFile.h"
#include "room/core/RoomMessages.h"
#include "room/dialogs/CBroadOptionDlg.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "tests/ctl/complex/gif_writer.h"
#include "tests/room/RoomPeer.h"
#include "tests/test_output.h"

namespace {

using room_test::RoomFixture;
using room_test::RoomPeer;

std::string U8(const CString& text) { return platform::Utf16ToUtf8(text.view()); }

// Everything here runs through the real dialog window by messages, with the server end in peer_.
// The own user starts with exactly kHornCoins, the smallest amount that still lets a horn out, so
// the coin test has to take away only one.
class HornDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    own_.idText = FormatUserId(kOwnId);
    own_.nick = u"me";
    own_.level = 5;
    own_.rank = 5;
    own_.coins = CChatRoomWnd::kHornCoins;
    // The room keeps a pointer to own_, so a test that changes own_ later, such as its coins, is
    // seen by the room at once.
    room().m_pOwnUser = &own_;
    room().m_users = {own_};
    ASSERT_TRUE(dlg().HasWindow());
    ASSERT_EQ(dlg().m_pRoomWnd, &room());
    ASSERT_TRUE(room_test::ConnectRoom(f_, peer_));
    Open();
    dir_ = plinovo_test::MakeTestFolder("horndlg");
    ASSERT_FALSE(dir_.empty());
    // Index 7 is what makes the chosen face read "[/7]" in the editor text and in the sent record.
    face_.path = CString((dir_ + "/7.gif").c_str());
    face_.index = 7;
    const giftest::Rgb palette[4] = {{0, 200, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    ASSERT_TRUE(
        giftest::WriteGif(U8(face_.path), 16, 16, palette, giftest::SolidFrames(16, 16, {0}), 0));
  }
  // The menu hook is cleared because the phrase test's hook holds a reference to a local vector.
  // The own-user pointer is cleared because own_ is declared after f_ and so is destroyed first,
  // while the room still exists.
  void TearDown() override {
    platform::ctl::SetPopupMenuHook(nullptr);
    if (room().m_pOwnUser == &own_) room().m_pOwnUser = nullptr;
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(dir_, ignored);
  }

  CChatRoomWnd& room() { return *f_.room_; }
  CBroadOptionDlg& dlg() { return room().m_broadOptionDlg; }
  // The tool bar's horn button.
  void Open() {
    // The request is posted, not sent, so the dialog opens only once the queue has been run.
    room().PostMessage(WM_ROOM_SHOW_HORN_DLG, 0, 0);
    f_.harness_.RunUntilIdle();
  }
  void Write(const std::u16string& text, int faces) {
    dlg().editor().SetWindowText(CString(text));
    // The caret position decides where later insertions land: the phrase test expects its phrase
    // behind the "x" written here.
    dlg().editor().SetSel(-1, -1);
    for (int i = 0; i < faces; ++i)
      dlg().SendMessage(WM_ITEM_CHOSEN, 0, reinterpret_cast<LPARAM>(&face_));
  }
  void Send() {
    dlg().SendMessage(WM_COMMAND, MAKEWPARAM(CBroadOptionDlg::kSendId, BN_CLICKED), 0);
    f_.harness_.RunUntilIdle();
  }
  void Click(const CRect& area) {
    dlg().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON,
                      MAKELPARAM(area.left + area.Width() / 2, area.top + area.Height() / 2));
  }
  // Returns the text with each face as its code, the form in which the limit counts it. The
  // editor's code list is emptied first so that each read starts from an empty one.
  CString EditorText() {
    CString text;
    dlg().editor().m_strFaceCodes.Empty();
    dlg().editor().GetTextWithFaces(text);
    return text;
  }
  CString PrivateView() {
    CHtmlCtrl& view = room().m_html[kChatView1];
    // Without a document the result is an empty string, so a search in it gives -1 and the
    // expectation fails instead of dereferencing null.
    return view.GetHtmlDocument() != nullptr ? view.GetHtmlDocument()->Source() : CString();
  }
  // Every chat record the server received so far (a lookup request marks the end).
  std::vector<gep_msg_272> Received() {
    // The lookup is sent after any horn on the same connection, so once one more lookup has
    // arrived, every earlier record has too. This lets a test assert that nothing was sent without
    // waiting for a fixed time. The list is cumulative over the whole test.
    const size_t before = peer_.Of(0x11C).size();
    room().SendRoomLookup(424242);
    EXPECT_TRUE(f_.harness_.RunUntil([&] { return peer_.Of(0x11C).size() > before; }, 5000));
    std::vector<gep_msg_272> lines;
    for (const auto& sent : peer_.Of(0x110)) lines.push_back(sent.As<gep_msg_272>());
    return lines;
  }

  // The id is 4294967305, just above 32 bits, so code that cut it to 32 bits would see 9.
  static constexpr int64_t kOwnId = (int64_t{1} << 32) + 9;
  RoomFixture f_;
  RoomPeer peer_;
  OwnUser own_;
  FaceItem face_;
  std::string dir_;
};

TEST_F(HornDialogTest, LimitsAreCheckedOnSendAndARefusalKeepsTheText) {
  // The cases sit on both sides of each limit: 92 letters and two faces make 92 + 8 = 100 and go
  // out, 93 make 101 and are refused. Three letters with three faces are only 15 characters, so
  // that refusal can come only from the emoticon limit.
  struct Case {
    int letters;
    int faces;     // each "[/7]" counts 4
    UINT refusal;  // 0: sent
  } cases[] = {
      {92, 2, 0}, {93, 2, 10367}, {100, 0, 0}, {101, 0, 10367}, {3, 3, 10365},
  };
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    // A sent horn hides the dialog, so it is opened again for each case.
    Open();
    Write(std::u16string(static_cast<size_t>(c.letters), u'a'), c.faces);
    const CString before = EditorText();
    Send();
    if (c.refusal == 0) {
      const auto lines = Received();
      // Received() returns all records since the start, so the expected count grows by one per
      // sent case and must stand still on a refusal.
      ASSERT_EQ(lines.size(), ++sent);
      EXPECT_EQ(lines.back().message.mode, 2u);
      // The face codes travel in the record's first extension; a horn without faces may have no
      // extension or an empty one.
      EXPECT_EQ(lines.back().extensions.empty() ? std::u16string()
                                                : std::u16string(lines.back().extensions[0].value),
                c.faces == 2 ? u"[/7][/7]" : u"");
      EXPECT_TRUE(EditorText().IsEmpty());
      EXPECT_FALSE(dlg().IsWindowVisible());
    } else {
      EXPECT_EQ(Received().size(), sent);
      EXPECT_EQ(EditorText(), before);
      EXPECT_NE(
          PrivateView().Find(c.refusal == 10367 ? u"一次只能发送100个字节" : u"最多同时发两个表情"),
          -1);
    }
  }
}

TEST_F(HornDialogTest, TheHornIsEncodedAtHeightTwelveKeepingTheFontBarsChoice) {
  LOGFONTW chosen{};
  chosen.lfHeight = 20;
  chosen.lfWeight = 700;
  chosen.lfItalic = 1;
  const std::u16string face = u"SimHei";
  // copy() writes no terminating zero; the zero-initialised structure supplies it.
  face.copy(chosen.lfFaceName, face.size());
  // wParam tells what lParam carries: 0 a pointer to the font, 1 the colour.
  dlg().SendMessage(WM_ROOM_FONT_CHANGED, 0, reinterpret_cast<LPARAM>(&chosen));
  dlg().SendMessage(WM_ROOM_FONT_CHANGED, 1, RGB(200, 0, 0));
  Write(u"hi", 0);
  Send();
  const auto lines = Received();
  ASSERT_EQ(lines.size(), 1u);
  LOGFONTW font{};
  COLORREF colour = 0;
  // DecodeChatText returns the bare text and fills font and colour from the codes in the message,
  // so the checks below see what a receiver would see.
  EXPECT_EQ(U8(DecodeChatText(CString(lines[0].message.message), font, colour)), "hi");
  EXPECT_EQ(font.lfHeight, 12);
  EXPECT_EQ(font.lfWeight, 700);
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(std::u16string(font.lfFaceName), face);
  EXPECT_EQ(colour, RGB(200, 0, 0));
  // Height 12 applies to the sent text alone; the dialog's own record keeps the chosen 20.
  EXPECT_EQ(dlg().font_record().lfHeight, 20);
}

TEST_F(HornDialogTest, AWorldHornResetsTheDialogToTheSmallHorn) {
  // The prices are read from the dialog instead of being written here, so the test holds for any
  // positive prices.
  const int small_price = CBroadOptionDlg::PriceOf(0);
  const int world_price = CBroadOptionDlg::PriceOf(1);
  EXPECT_GT(small_price, 0);
  EXPECT_GT(world_price, 0);
  EXPECT_EQ(dlg().kind(), 0);
  EXPECT_EQ(dlg().price(), small_price);
  Click(dlg().world_horn_area());
  EXPECT_EQ(dlg().kind(), 1);
  EXPECT_EQ(dlg().price(), world_price);
  EXPECT_EQ(dlg().caption(), LoadResString(10361));
  EXPECT_NE(dlg().hint().Find(u"所有平台都能收到"), -1);
  EXPECT_NE(dlg().hint().Find(u"币一条"), -1);
  Write(u"world", 0);
  Send();
  const auto lines = Received();
  ASSERT_EQ(lines.size(), 1u);
  // Mode 5 marks the world horn; the small horn in the limits test goes out with mode 2.
  EXPECT_EQ(lines[0].message.mode, 5u);
  EXPECT_FALSE(dlg().IsWindowVisible());

  Open();
  EXPECT_TRUE(dlg().IsWindowVisible());
  EXPECT_EQ(dlg().kind(), 0);
  EXPECT_EQ(dlg().price(), small_price);
  EXPECT_EQ(dlg().caption(), LoadResString(10357));
  EXPECT_NE(dlg().hint().Find(u"所有房间都能收到"), -1);

  // Closing also comes back to the small horn; the text stays until the dialog is opened again.
  Click(dlg().world_horn_area());
  Write(u"draft", 0);
  dlg().SendMessage(WM_CLOSE, 0, 0);
  f_.harness_.RunUntilIdle();
  EXPECT_FALSE(dlg().IsWindowVisible());
  EXPECT_EQ(dlg().kind(), 0);
  EXPECT_EQ(EditorText(), CString(u"draft"));
}

TEST_F(HornDialogTest, TheRoomNeedsCoinsUnlessTheSenderIsAPrincipalUser) {
  // One coin short of the amount SetUp gives, so this is the highest balance that is still
  // refused.
  own_.coins = CChatRoomWnd::kHornCoins - 1;
  Write(u"poor", 0);
  Send();
  EXPECT_TRUE(Received().empty());
  EXPECT_NE(PrivateView().Find(u"您的币不足"), -1);
  EXPECT_EQ(EditorText(), CString(u"poor"));
  EXPECT_TRUE(dlg().IsWindowVisible());

  // The coins stay short; only the madam's id now matches the own user. The refused text is still
  // in the editor, so the second Send needs no new Write, and the single record proves that the
  // first try sent nothing.
  room().m_madamIdText = own_.idText;
  Send();
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_TRUE(EditorText().IsEmpty());
}

TEST_F(HornDialogTest, PhrasesComeFromGreetXmlAndSavingRenumbersThem) {
  const std::string series = dir_ + "/" + U8(GetSeriesName());
  std::filesystem::create_directories(series);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the dialog reads it. The second phrase has 14 characters, one more than a menu label
  // shows.
  std::ofstream(series + "/greet.xml") << "<?xml version='1.0' encoding='UTF-8'?><greets>"
                                          "<greet index=\"5\" text=\"你好\"/><greet index=\"9\" "
                                          "text=\"一二三四五六七八九十一二三四\"/>"
                                          "</greets>";
  dlg().set_base_folder(CString((dir_ + "/").c_str()));
  std::vector<CString> labels;
  // The hook stands in for the user: it copies the labels by position and returns 9 as the chosen
  // command, which is the index of the second phrase in the file, not its place in the menu.
  platform::ctl::SetPopupMenuHook([&labels](const platform::ctl::PopupRequest& r) -> UINT {
    for (int i = 0; i < GetMenuItemCount(r.menu); ++i) {
      WCHAR label[128] = {};
      GetMenuStringW(r.menu, static_cast<UINT>(i), label, 128, MF_BYPOSITION);
      labels.push_back(CString(label));
    }
    return 9;
  });
  Write(u"x", 0);
  dlg().SendMessage(WM_COMMAND, MAKEWPARAM(CBroadOptionDlg::kPhraseButtonId, BN_CLICKED), 0);
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[0], CString(u"你好"));
  EXPECT_EQ(labels[1], CString(u"一二三四五六七八九十一二三..."));
  EXPECT_EQ(labels[3], LoadResString(10364));
  // The whole 14-character phrase goes in, not the label cut to 13 characters and dots.
  EXPECT_EQ(EditorText(), CString(u"x一二三四五六七八九十一二三四"));

  // The message carries a pointer to this local vector, which works because SendMessage returns
  // only after the handler has run.
  const std::vector<CString> saved = {u"甲", u"乙"};
  dlg().SendMessage(WM_PHRASES_SAVED, 0, reinterpret_cast<LPARAM>(&saved));
  PhraseMap written;
  // Reading the file back checks what is on disk; the last line then checks that the dialog's own
  // map agrees. The old indexes 5 and 9 are gone and numbering starts at 1.
  ASSERT_TRUE(LoadPhraseFile(dlg().GreetPath(), u"greets", u"greet", written));
  EXPECT_EQ(written, (PhraseMap{{1, u"甲"}, {2, u"乙"}}));
  EXPECT_EQ(dlg().phrases(), written);
}

}  // namespace
