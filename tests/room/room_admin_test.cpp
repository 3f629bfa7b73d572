// The room administration dialog with its bulletin page and the keyword page, against a gep peer
// that keeps what the room sends: what OK, Cancel and the pages' saves send, the marker's last
// occurrence, deleting rows, the owner rule checked again when a request is built, the posts
// request held back until the room's lists arrived, and bulletin texts shown escaped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/UserId.h"
#include "platform/base/codepage.h"
#include "platform/ctl/menu.h"
#include "room/admin/CRoomAdminDlg.h"
#include "room/chat/CEditBulletinDlg.h"
#include "room/core/RoomMessages.h"
#include "tests/room/MarkupShape.h"
#include "tests/room/RoomPeer.h"
#include "tests/test_output.h"

namespace {

using room_test::RoomFixture;
using room_test::RoomPeer;

constexpr int64_t kOwnId = (int64_t{1} << 32) + 5;
constexpr int64_t kOtherId = 77;

RoomUser User(int64_t id, const char16_t* nick, int level, int rank) {
  RoomUser u;
  u.idText = FormatUserId(id);
  u.nick = nick;
  u.level = level;
  u.rank = rank;
  return u;
}

// The kinds and texts of a posts request.
std::vector<std::pair<uint32_t, std::u16string>> Entries(const gep_msg_282& posts) {
  std::vector<std::pair<uint32_t, std::u16string>> entries;
  for (const gep_post_item& p : posts.posts) entries.emplace_back(p.type, p.kadmessage);
  return entries;
}

class RoomAdminTest : public ::testing::Test {
 protected:
  RoomAdminTest() {
    own_ = OwnUser(User(kOwnId, u"me", 5, 17));
    room().m_pOwnUser = &own_;
    room().m_users = {own_, User(kOtherId, u"other", 3, 3)};
    connected_ = room_test::ConnectRoom(f_, peer_);
    room().m_currentRoom.welcome = u"welcome";
    room().m_bulletinBarText = u"bar";
    room().m_currentRoom.bulletins = {{3, 0, 0, u"first"}, {4, 0, 0, u"second"}};
    room().m_filteredPosts = {{1000, 0, 0, u"word"}};
    room().m_adminFieldsLoaded = true;
    marker_ = CBulletinList::AutoDisplayMarker();
  }
  ~RoomAdminTest() override {
    platform::ctl::SetPopupMenuHook({});
    room().m_pOwnUser = nullptr;
  }

  CChatRoomWnd& room() { return *f_.room_; }
  CRoomAdminDlg& dialog() { return room().m_roomAdminDlg; }
  CRoomBulletinPage& page() { return dialog().bulletin_page(); }
  // Sends a marker request and waits for it: everything sent before it has arrived.
  void Flush() {
    f_.harness_.RunUntilIdle();
    const size_t before = peer_.Of(0x11C).size();
    room().SendRoomLookup(424242);
    ASSERT_TRUE(f_.harness_.RunUntil([&] { return peer_.Of(0x11C).size() > before; }, 5000));
  }
  void Open() {
    room().SendMessage(WM_COMMAND, 22828, 0);
    f_.harness_.RunUntilIdle();
  }
  void Press(CWnd& parent, UINT id) {
    CWnd* button = parent.GetDlgItem(static_cast<int>(id));
    ASSERT_NE(button, nullptr) << id;
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(button->m_hWnd));
    f_.harness_.RunUntilIdle();
  }
  bool Enabled(CWnd& parent, UINT id) {
    return parent.GetDlgItem(static_cast<int>(id))->IsWindowEnabled() != FALSE;
  }
  // The next modal entry editor shows its text in `shown`, gets `text` and is answered with OK.
  void AnswerEntryEditor(const CString& text, CString* shown = nullptr) {
    f_.harness_.OnIdle([text, shown] {
      HWND edit = ::GetFocus();
      ASSERT_NE(edit, nullptr);
      CWnd* entry = CWnd::FromHandle(edit);
      ASSERT_EQ(entry->GetDlgCtrlID(), static_cast<int>(CEditBulletinDlg::kEditId));
      if (shown != nullptr) entry->GetWindowText(*shown);
      entry->SetWindowText(text);
      ::SendMessageW(::GetParent(edit), WM_COMMAND, MAKEWPARAM(CEditBulletinDlg::kOkId, BN_CLICKED),
                     0);
    });
  }
  void ClickRow(CBulletinList& list, int row, UINT message = WM_LBUTTONDOWN) {
    f_.harness_.Advance(1000);  // never a double click
    list.SendMessage(message, 0, MAKELPARAM(20, list.GetItemRect(row).top + 5));
    f_.harness_.RunUntilIdle();
  }
  // Right-clicks a row of the bulletin list; the menu's items are kept and `choose` is picked.
  std::vector<std::u16string> RightClickRow(int row, UINT choose) {
    std::vector<std::u16string> items;
    platform::ctl::SetPopupMenuHook([&items, choose](const platform::ctl::PopupRequest& r) {
      for (int i = 0; i < GetMenuItemCount(r.menu); ++i) {
        WCHAR text[64] = {};
        GetMenuStringW(r.menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        items.emplace_back(text);
      }
      return choose;
    });
    ClickRow(page().list(), row, WM_RBUTTONDOWN);
    platform::ctl::SetPopupMenuHook({});
    return items;
  }

  RoomFixture f_;
  RoomPeer peer_;
  OwnUser own_;
  bool connected_ = false;
  CString marker_;
};

TEST_F(RoomAdminTest, OkSendsThePostsOnceWithTheWelcomeCheckOffAndCancelSendsNothing) {
  ASSERT_TRUE(connected_);
  ASSERT_TRUE(dialog().HasWindow());
  EXPECT_FALSE(Enabled(dialog(), CRoomAdminDlg::kBulletinTabId));  // until the first SetMode
  Open();
  ASSERT_TRUE(dialog().IsWindowVisible());
  EXPECT_TRUE(Enabled(dialog(), CRoomAdminDlg::kBulletinTabId));
  EXPECT_EQ(dialog().current_page(), CRoomAdminDlg::kWelcomePage);
  Press(dialog(), CRoomAdminDlg::kBulletinTabId);
  EXPECT_EQ(dialog().current_page(), CRoomAdminDlg::kBulletinPage);
  EXPECT_TRUE(page().IsWindowVisible());
  EXPECT_FALSE(dialog().welcome_page().IsWindowVisible());
  EXPECT_EQ(page().list().items(), (std::vector<CString>{u"first", u"second"}));
  // The keyword page has its tab and opens with the room's current words.
  Press(dialog(), CRoomAdminDlg::kKeyWordTabId);
  EXPECT_EQ(dialog().current_page(), CRoomAdminDlg::kKeyWordPage);
  EXPECT_TRUE(dialog().keyword_page().IsWindowVisible());
  EXPECT_FALSE(page().IsWindowVisible());
  EXPECT_EQ(dialog().keyword_page().list().items(), std::vector<CString>{u"word"});
  Press(dialog(), CRoomAdminDlg::kBulletinTabId);

  // An added entry and Cancel: nothing sent, nothing stored; the next opening reloads the list.
  AnswerEntryEditor(u"third");
  Press(page(), CRoomBulletinPage::kAddId);
  ASSERT_EQ(page().list().items().size(), 3u);
  Press(dialog(), CRoomAdminDlg::kCancelId);
  EXPECT_FALSE(dialog().IsWindowVisible());
  EXPECT_EQ(room().BulletinTexts().size(), 2u);
  Open();
  EXPECT_EQ(page().list().items().size(), 2u);
  EXPECT_EQ(dialog().current_page(), CRoomAdminDlg::kBulletinPage);  // kept across hiding

  // An empty text adds nothing; OK with the welcome check off still sends the posts, once.
  AnswerEntryEditor(u"");
  Press(page(), CRoomBulletinPage::kAddId);
  EXPECT_EQ(page().list().items().size(), 2u);
  AnswerEntryEditor(u"third");
  Press(page(), CRoomBulletinPage::kAddId);
  Press(dialog(), CRoomAdminDlg::kOkId);
  EXPECT_FALSE(dialog().IsWindowVisible());
  Flush();
  ASSERT_EQ(peer_.Of(0x11A).size(), 1u);
  using E = std::vector<std::pair<uint32_t, std::u16string>>;
  EXPECT_EQ(Entries(peer_.Of(0x11A)[0].As<gep_msg_282>()), (E{{0, u"welcome"},
                                                              {1, u"bar"},
                                                              {3, u"first"},
                                                              {4, u"second"},
                                                              {5, u"third"},
                                                              {1000, u"word"}}));
  EXPECT_EQ(peer_.Of(0x11A)[0].As<gep_msg_282>().posts[0].user_id, kOwnId);
  EXPECT_TRUE(peer_.Of(0x124).empty());  // no option was clicked

  // A text in the bulletin bar's editor sends a second request after OK's own.
  Open();
  page().bar_editor().SetWindowText(u"new bar");
  Press(dialog(), CRoomAdminDlg::kOkId);
  Flush();
  ASSERT_EQ(peer_.Of(0x11A).size(), 3u);
  // The bar text was stored before the room built either request.
  EXPECT_EQ(Entries(peer_.Of(0x11A)[1].As<gep_msg_282>())[1].second, u"new bar");
  EXPECT_EQ(Entries(peer_.Of(0x11A)[2].As<gep_msg_282>())[1].second, u"new bar");

  // The page's own save sends even when nothing changed.
  Press(page(), CRoomBulletinPage::kSaveId);
  Flush();
  EXPECT_EQ(peer_.Of(0x11A).size(), 4u);
  dialog().ShowWindow(SW_SHOW);
  f_.harness_.RunUntilIdle();
  f_.harness_.SavePng(dialog().m_hWnd, plinovo_test::TestOutputPath("room_admin_bulletins.png"));
  dialog().ShowWindow(SW_HIDE);
}

TEST_F(RoomAdminTest, MarkingAndEditingWorkAtTheMarkersLastOccurrence) {
  ASSERT_FALSE(marker_.IsEmpty());
  room().SetBulletinTexts({u"plain", u"a" + marker_ + u"b" + marker_, u""});
  Open();
  // A plain entry offers only marking; marking appends the marker.
  EXPECT_EQ(RightClickRow(0, CRoomBulletinPage::kMarkItem),
            (std::vector<std::u16string>{u"添加自动显示"}));
  EXPECT_EQ(page().list().items()[0], u"plain" + marker_);
  EXPECT_TRUE(Enabled(page(), CRoomBulletinPage::kModifyId));
  // An entry with the marker twice offers only unmarking, which cuts at the last one.
  EXPECT_EQ(RightClickRow(1, CRoomBulletinPage::kUnmarkItem),
            (std::vector<std::u16string>{u"取消自动显示"}));
  EXPECT_EQ(page().list().items()[1], u"a" + marker_ + u"b");
  // An empty entry shows no menu.
  EXPECT_TRUE(RightClickRow(2, CRoomBulletinPage::kMarkItem).empty());
  EXPECT_EQ(page().list().items()[2], u"");

  // Modify edits the text before the last marker and keeps the entry marked; an empty text is
  // stored too.
  ClickRow(page().list(), 0);
  CString shown;
  AnswerEntryEditor(u"changed", &shown);
  Press(page(), CRoomBulletinPage::kModifyId);
  EXPECT_EQ(shown, u"plain");
  EXPECT_EQ(page().list().items()[0], u"changed" + marker_);
  // "a<M>b" is still marked by its first marker: emptied, only the marker stays.
  ClickRow(page().list(), 1);
  AnswerEntryEditor(u"", &shown);
  Press(page(), CRoomBulletinPage::kModifyId);
  EXPECT_EQ(shown, u"a");
  EXPECT_EQ(page().list().items()[1], marker_);
  // Nothing reached the room until a save.
  EXPECT_EQ(room().BulletinTexts()[0], u"plain");
  Press(page(), CRoomBulletinPage::kSaveId);
  EXPECT_EQ(room().BulletinTexts(), (std::vector<CString>{u"changed" + marker_, marker_, u""}));
}

TEST_F(RoomAdminTest, DeletingMovesTheSelectionUpAndRowZeroLeavesNone) {
  struct Case {
    int row;
    int selected_after;
    bool buttons_after;
  } cases[] = {{2, 1, true}, {0, -1, false}};
  for (const Case& c : cases) {
    room().SetBulletinTexts({u"a", u"b", u"c"});
    Open();
    ClickRow(page().list(), c.row);
    ASSERT_TRUE(Enabled(page(), CRoomBulletinPage::kDeleteId));
    Press(page(), CRoomBulletinPage::kDeleteId);
    EXPECT_EQ(page().list().items().size(), 2u) << c.row;
    EXPECT_EQ(page().list().GetSelectedIndex(), c.selected_after) << c.row;
    EXPECT_EQ(Enabled(page(), CRoomBulletinPage::kModifyId), c.buttons_after) << c.row;
    EXPECT_EQ(Enabled(page(), CRoomBulletinPage::kDeleteId), c.buttons_after) << c.row;
  }
}

TEST_F(RoomAdminTest, ARevokedRoleStoresAndSendsNothing) {
  ASSERT_TRUE(connected_);
  Open();
  ASSERT_TRUE(dialog().IsWindowVisible());
  AnswerEntryEditor(u"late");
  Press(page(), CRoomBulletinPage::kAddId);
  room().m_users[0].rank = 3;  // the role goes while the dialog is open
  const int lines = room().ViewLineCount(1);
  Press(page(), CRoomBulletinPage::kSaveId);
  Press(dialog(), CRoomAdminDlg::kOkId);
  room().SendMessage(WM_ROOM_ADMIN_REQUEST, 1, 0);
  room().SendMessage(WM_ROOM_ADMIN_REQUEST, 3, 0);
  Flush();
  EXPECT_TRUE(peer_.Of(0x11A).empty());
  EXPECT_TRUE(peer_.Of(0x124).empty());
  EXPECT_EQ(room().BulletinTexts().size(), 2u);
  EXPECT_EQ(room().ViewLineCount(1), lines + 4);
  EXPECT_NE(f_.ViewSource(kChatView1).Find(u"室长功能只有室长或者代理可以操作"), -1);
  EXPECT_FALSE(dialog().IsWindowVisible());
  // Without the role the dialog does not open either.
  Open();
  EXPECT_FALSE(dialog().IsWindowVisible());
}

TEST_F(RoomAdminTest, PostsWaitForTheRoomsListsAndASentPasswordIsNotKept) {
  ASSERT_TRUE(connected_);
  room().m_adminFieldsLoaded = false;
  room().SendMessage(WM_ROOM_ADMIN_REQUEST, 1, 0);
  Flush();
  EXPECT_TRUE(peer_.Of(0x11A).empty());
  // The server's posts notice fills the fields: bar text, bulletins and words.
  gep_msg_282 notice;
  for (const auto& [kind, text] : std::vector<std::pair<uint32_t, std::u16string>>{
           {1, u"server bar"}, {3, u"server bulletin"}, {1000, u"bad"}}) {
    gep_post_item item;
    item.type = kind;
    item.user_id = 9;
    item.kadmessage = text;
    notice.posts.push_back(item);
  }
  ASSERT_TRUE(f_.Post(0x11A, notice));
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(room().m_bulletinBarText, u"server bar");
  EXPECT_EQ(room().FilteredWords(), std::vector<CString>{u"bad"});
  room().SendMessage(WM_ROOM_ADMIN_REQUEST, 1, 0);
  room().m_roomSettingsText = u"secret";
  room().SendMessage(WM_ROOM_ADMIN_REQUEST, 3, 0);
  Flush();
  ASSERT_EQ(peer_.Of(0x11A).size(), 1u);
  using E = std::vector<std::pair<uint32_t, std::u16string>>;
  EXPECT_EQ(Entries(peer_.Of(0x11A)[0].As<gep_msg_282>()),
            (E{{0, u"welcome"}, {1, u"server bar"}, {3, u"server bulletin"}, {1000, u"bad"}}));
  ASSERT_EQ(peer_.Of(0x124).size(), 1u);
  EXPECT_EQ(peer_.Of(0x124)[0].As<gep_msg_292>().setroom.rpasswd, u"secret");
  EXPECT_EQ(room().m_roomSettingsText, u"┃");
}

TEST_F(RoomAdminTest, KeywordPageSavesPlainWordsAndAnEmptyListToo) {
  ASSERT_TRUE(connected_);
  CRoomKeyWordPage& words = dialog().keyword_page();
  Open();
  Press(dialog(), CRoomAdminDlg::kKeyWordTabId);
  ASSERT_TRUE(words.IsWindowVisible());
  EXPECT_EQ(words.list().items(), std::vector<CString>{u"word"});  // the room's own list
  EXPECT_FALSE(Enabled(words, CRoomKeyWordPage::kModifyId));
  ClickRow(words.list(), 0);
  Press(words, CRoomKeyWordPage::kDeleteId);
  AnswerEntryEditor(u"spam");
  Press(words, CRoomKeyWordPage::kAddId);
  AnswerEntryEditor(u"scam" + marker_);  // words are plain texts: a marker is just text
  Press(words, CRoomKeyWordPage::kAddId);
  // A right click selects like a left click and shows no menu.
  bool menu = false;
  platform::ctl::SetPopupMenuHook([&menu](const platform::ctl::PopupRequest&) {
    menu = true;
    return 0u;
  });
  ClickRow(words.list(), 0, WM_RBUTTONDOWN);
  EXPECT_FALSE(menu);
  EXPECT_TRUE(Enabled(words, CRoomKeyWordPage::kModifyId));
  CString shown;
  AnswerEntryEditor(u"spam2", &shown);
  Press(words, CRoomKeyWordPage::kModifyId);
  EXPECT_EQ(shown, u"spam");
  Press(words, CRoomKeyWordPage::kSaveId);
  EXPECT_EQ(room().FilteredWords(), (std::vector<CString>{u"spam2", u"scam" + marker_}));
  // Both deleted, then saved: the room's list is emptied and the request still goes out.
  for (int i = 0; i < 2; ++i) {
    ClickRow(words.list(), 0);
    Press(words, CRoomKeyWordPage::kDeleteId);
  }
  EXPECT_FALSE(Enabled(words, CRoomKeyWordPage::kDeleteId));
  Press(words, CRoomKeyWordPage::kSaveId);
  EXPECT_TRUE(room().FilteredWords().empty());
  Flush();
  ASSERT_EQ(peer_.Of(0x11A).size(), 2u);
  std::vector<uint32_t> kinds;
  for (const gep_post_item& p : peer_.Of(0x11A)[0].As<gep_msg_282>().posts) kinds.push_back(p.type);
  EXPECT_EQ(kinds, (std::vector<uint32_t>{0, 1, 3, 4, 1000, 1001}));
  EXPECT_EQ(peer_.Of(0x11A)[1].As<gep_msg_282>().posts.size(), 4u);
}

TEST_F(RoomAdminTest, HostileBulletinTextsShowEscapedInTheRoom) {
  const CString hostile =
      u"<a href=\"?link=file:///etc/passwd&\">x</a><script>alert(1)</script><img src=x "
      u"onerror=\"y()\">&lt;";
  Open();
  AnswerEntryEditor(hostile);
  Press(page(), CRoomBulletinPage::kAddId);
  RightClickRow(2, CRoomBulletinPage::kMarkItem);
  AnswerEntryEditor(u"harmless");
  Press(page(), CRoomBulletinPage::kAddId);
  RightClickRow(3, CRoomBulletinPage::kMarkItem);
  Press(dialog(), CRoomAdminDlg::kOkId);
  ASSERT_EQ(room().BulletinTexts().size(), 4u);
  // The automatic display writes each marked entry into the public chat view.
  room().StartRoomTimer(ROOM_TIMER_BULLETIN_REPEAT, 300000);
  f_.harness_.Advance(300000);
  f_.harness_.RunUntilIdle();
  const std::string view = platform::Utf16ToUtf8(f_.ViewSource(kChatView0).GetString());
  ASSERT_NE(view.find("harmless"), std::string::npos);
  ASSERT_NE(view.find("&lt;script&gt;"), std::string::npos);
  // Each line keeps the template's one picture; nothing of the hostile text became markup.
  size_t pictures = 0;
  for (const std::string& element : room_test::MarkupShape(view)) {
    pictures += element.rfind("img ", 0) == 0;
    EXPECT_NE(element.rfind("script", 0), 0u) << element;
    EXPECT_NE(element.rfind("a ", 0), 0u) << element;
    EXPECT_EQ(element.find("onerror"), std::string::npos) << element;
  }
  EXPECT_EQ(pictures, 2u);
  EXPECT_TRUE(room_test::ForeignLinks(view).empty());
}

}  // namespace
