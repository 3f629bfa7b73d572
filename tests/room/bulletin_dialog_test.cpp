// The temporary bulletin dialog of a room connected to a room server on loopback: the editor's
// limits (150 characters, four emoticons, nine lines) with the live counter, the link forms the
// bulletin gets, and what the room server receives on submit (masked, encoded, with the
// emoticon codes), the editor emptied only when the bulletin went out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "client/FaceCatalogue.h"
#include "client/UserId.h"
#include "platform/base/codepage.h"
#include "room/core/RoomMessages.h"
#include "room/dialogs/CAdviceDlg.h"
#include "shell/ChatText.h"
#include "tests/ctl/complex/gif_writer.h"
#include "tests/room/RoomPeer.h"
#include "tests/test_output.h"

namespace {

using room_test::RoomFixture;
using room_test::RoomPeer;

// Drives the bulletin dialog as a user would and checks the result in the editor, the counter and
// the records a loopback server received. The setup makes own_ both the room's own user and its
// sole member, shows the dialog and writes a small GIF to serve as the emoticon. Text goes in as
// characters or keys, emoticons and submit as messages to the dialog. The room starts without a
// connection, so a test that expects something at the server must call ConnectRoom before it
// submits.
std::string U8(const CString& text) { return platform::Utf16ToUtf8(text.view()); }

class BulletinDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    own_.idText = FormatUserId(kOwnId);
    own_.nick = u"boss";
    own_.level = 11;
    own_.rank = 11;
    // The room gets a pointer to the fixture's member, not an object of its own, so TearDown has
    // to take it back.
    room().m_pOwnUser = &own_;
    room().m_users = {own_};
    ASSERT_TRUE(dlg().HasWindow());
    dlg().ShowWindow(SW_SHOW);
    f_.harness_.RunUntilIdle();
    dir_ = plinovo_test::MakeTestFolder("bulletindlg");
    ASSERT_FALSE(dir_.empty());
    face_.path = CString((dir_ + "/12.gif").c_str());
    // Index 12 makes the emoticon's code "[/12]", five characters long; the counter values in the
    // tests rest on that length.
    face_.index = 12;
    const giftest::Rgb palette[4] = {{0, 200, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    ASSERT_TRUE(
        giftest::WriteGif(U8(face_.path), 16, 16, palette, giftest::SolidFrames(16, 16, {0}), 0));
  }
  void TearDown() override {
    // own_ is declared after f_ and so destroyed before it; without this the room would be torn
    // down holding a pointer to a dead object.
    if (room().m_pOwnUser == &own_) room().m_pOwnUser = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  CChatRoomWnd& room() { return *f_.room_; }
  CAdviceDlg& dlg() { return room().m_adviceDlg; }
  void Type(const std::u16string& text) {
    // Characters go straight to the editor window, so no focus is needed, and each is handled
    // before the next is sent.
    for (char16_t c : text) dlg().editor().SendMessage(WM_CHAR, c, 0);
  }
  void ChooseFace() { dlg().SendMessage(WM_ITEM_CHOSEN, 0, reinterpret_cast<LPARAM>(&face_)); }
  CString EditorText() {
    CString text;
    dlg().editor().GetWindowText(text);
    return text;
  }
  CString LinkText() {
    CString text;
    dlg().link_field().GetWindowText(text);
    return text;
  }
  void Submit() { dlg().SendMessage(WM_COMMAND, MAKEWPARAM(CAdviceDlg::kSubmitId, BN_CLICKED), 0); }
  // Every chat record the server received so far (a lookup request marks the end).
  std::vector<gep_msg_272> Received() {
    // Records on one connection arrive in order, so once a new lookup has reached the server, any
    // chat record sent before it has too. This makes an empty result meaningful, but it needs a
    // connected room: without one the wait fails.
    const size_t before = peer_.Of(0x11C).size();
    room().SendRoomLookup(424242);
    EXPECT_TRUE(f_.harness_.RunUntil([&] { return peer_.Of(0x11C).size() > before; }, 5000));
    std::vector<gep_msg_272> lines;
    for (const auto& sent : peer_.Of(0x110)) lines.push_back(sent.As<gep_msg_272>());
    return lines;
  }

  // Above 32 bits, so an id narrowed on the way to the server would arrive as 5.
  static constexpr int64_t kOwnId = (int64_t{1} << 32) + 5;
  RoomFixture f_;
  RoomPeer peer_;
  OwnUser own_;
  FaceItem face_;
  std::string dir_;
};

TEST_F(BulletinDialogTest, TypingStopsAtTheLimitAndTheCounterShowsWhatIsLeft) {
  EXPECT_EQ(dlg().counter_text(), CString(u"(可输入150个字,插入4个表情)"));
  Type(std::u16string(160, u'a'));
  EXPECT_EQ(EditorText().GetLength(), CAdviceDlg::kMaxChars);
  EXPECT_EQ(dlg().counter_text(), CString(u"(可输入0个字,插入4个表情)"));

  dlg().editor().SetWindowText(u"");
  Type(u"ab");
  ChooseFace();
  ChooseFace();
  // Each emoticon counts with its code "[/12]".
  EXPECT_EQ(dlg().face_count(), 2);
  // Two letters and two codes of five characters use 12 of the 150, which leaves 138.
  EXPECT_EQ(dlg().counter_text(), CString(u"(可输入138个字,插入2个表情)"));
}

TEST_F(BulletinDialogTest, AFifthEmoticonIsNotInserted) {
  for (int i = 0; i < 5; ++i) ChooseFace();
  EXPECT_EQ(dlg().face_count(), CAdviceDlg::kMaxFaces);
  CString text;
  dlg().editor().m_strFaceCodes.Empty();
  EXPECT_EQ(dlg().editor().GetTextWithFaces(text), 4);
  EXPECT_EQ(text, CString(u"[/12][/12][/12][/12]"));
  // The four accepted emoticons take 4 * 5 = 20 characters, leaving 130; the refused fifth costs
  // nothing.
  EXPECT_EQ(dlg().counter_text(), CString(u"(可输入130个字,插入0个表情)"));
}

TEST_F(BulletinDialogTest, TheTenthLineBreakCannotBeTyped) {
  // The harness keys name no target window, unlike the characters from Type, so the editor must
  // have the focus.
  dlg().editor().SetFocus();
  for (int i = 0; i < 12; ++i) {
    f_.harness_.Key('A');
    f_.harness_.Key(VK_RETURN);
  }
  const std::string text = U8(EditorText());
  // The editor takes one break more than kMaxLineFeeds; the rest of the twelve are dropped while
  // the letters around them still go in.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), CAdviceDlg::kMaxLineFeeds + 1) << text;
}

// An empty link or a bare scheme adds nothing to the text. Otherwise outer spaces are cut, a
// scheme is recognised in either case and kept as typed, and a "┣" inside the link is removed,
// because that character marks where the link begins and ends.
TEST_F(BulletinDialogTest, TheLinkKeepsAWebSchemeAndGetsOneWhenItHasNone) {
  struct Case {
    const char16_t* link;
    const char16_t* message;
  } cases[] = {
      {u"http://", u"hi"},
      {u"", u"hi"},
      {u"  https://  ", u"hi"},
      {u"http://example.com/a?b=1", u"hi ┣http://example.com/a?b=1┣"},
      {u"https://example.com", u"hi ┣https://example.com┣"},
      {u"HTTP://Example.com", u"hi ┣HTTP://Example.com┣"},
      {u"example.com", u"hi ┣http://example.com┣"},
      {u" http://a.org ", u"hi ┣http://a.org┣"},
      {u"http://a┣b.org", u"hi ┣http://ab.org┣"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U8(CAdviceDlg::ComposeBulletin(u"hi", c.link)), U8(c.message)) << U8(c.link);
}

TEST_F(BulletinDialogTest, SubmitSendsTheMaskedEncodedBulletinAndEmptiesTheEditor) {
  ASSERT_TRUE(room_test::ConnectRoom(f_, peer_));
  RoomBulletin word;
  word.text = u"bad";
  // "bad" becomes a filtered word here, so it must reach the server as "***" while the rest of the
  // text stays as typed.
  room().m_filteredPosts = {word};
  Type(u"a bad day");
  ChooseFace();
  dlg().link_field().SetWindowText(u"example.com/x");
  Submit();
  f_.harness_.RunUntilIdle();

  const auto lines = Received();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message.mode, 3u);
  EXPECT_EQ(lines[0].message.user_id, kOwnId);
  LOGFONTW font{};
  // Starts at a value other than the expected 0, so the check below shows that decoding really set
  // the colour.
  COLORREF colour = 1;
  EXPECT_EQ(U8(DecodeChatText(CString(lines[0].message.message), font, colour)),
            "a *** day[/12] ┣http://example.com/x┣");
  EXPECT_EQ(font.lfHeight, 14);
  EXPECT_EQ(colour, 0u);
  ASSERT_EQ(lines[0].extensions.size(), 1u);
  EXPECT_EQ(std::u16string(lines[0].extensions[0].value), u"[/12]");
  EXPECT_TRUE(EditorText().IsEmpty());
  // The field goes back to the bare scheme, which counts as no link in the next bulletin.
  EXPECT_EQ(LinkText(), CString(u"http://"));
  EXPECT_EQ(dlg().counter_text(), CString(u"(可输入150个字,插入4个表情)"));
}

TEST_F(BulletinDialogTest, ARefusedBulletinStaysInTheEditor) {
  // No connection, then a hidden sender: the room refuses, the text and the link stay.
  Type(u"keep me");
  dlg().link_field().SetWindowText(u"http://a.org");
  Submit();
  EXPECT_EQ(EditorText(), CString(u"keep me"));
  ASSERT_TRUE(room_test::ConnectRoom(f_, peer_));
  // The connection is up by now, so the hidden sender is what makes this second submit fail.
  own_.visible = 0;
  Submit();
  EXPECT_EQ(EditorText(), CString(u"keep me"));
  EXPECT_EQ(LinkText(), CString(u"http://a.org"));
  EXPECT_TRUE(Received().empty());
  // Closing empties it.
  dlg().SendMessage(WM_CLOSE, 0, 0);
  f_.harness_.RunUntilIdle();
  EXPECT_TRUE(EditorText().IsEmpty());
  EXPECT_EQ(LinkText(), CString(u"http://"));
  EXPECT_FALSE(dlg().IsWindowVisible());
}

}  // namespace
