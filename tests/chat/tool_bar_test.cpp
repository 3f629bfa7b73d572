// The room's tool bar in a room window: the chat-to list with 64-bit ids, the requests its
// buttons post to the room, the emoticon picker above the face button, the quick-reply menu
// and switch, the private switch, and the face catalogue reaching the bar's pickers.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/LobbySettings.h"
#include "client/UserId.h"
#include "platform/ctl/menu.h"
#include "platform/wnd/test_harness.h"
#include "room/chat/CToolFaceDlg.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "tests/chat/ChatSkinRoot.h"

namespace {

RoomUser User(int64_t id, const char16_t* nick) {
  RoomUser user;
  user.idText = FormatUserId(id);
  user.nick = nick;
  return user;
}

CString Label(CComboBox& list, int index) {
  CString text;
  list.GetLBText(index, text);
  return text;
}

class ToolBarTest : public ::testing::Test {
 protected:
  ToolBarTest() {
    host_.CreateEx(0, nullptr, u"host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700), nullptr, 0);
    plugin_.reset(static_cast<CChatRoom*>(CreateChatRoomPlugin(1, &host_)));
    room_ = plugin_->window();
    // Created here only if the room has not made its bar already, so the tests work on a single
    // bar either way.
    if (!room_->m_toolBar.HasWindow()) room_->m_toolBar.Create(room_, 1007);
    bar().MoveWindow(0, 400, 800, 24);
    harness_.RunUntilIdle();
  }
  // The menu hook goes first because it captures a test's locals. The plugin is then destroyed and
  // the queue run while harness_ and host_ still exist, so that messages left by the teardown find
  // them alive.
  ~ToolBarTest() override {
    platform::ctl::SetPopupMenuHook({});
    plugin_->Destroy();
    harness_.RunUntilIdle();
  }
  CToolBarWnd& bar() { return room_->m_toolBar; }
  void Press(UINT id) { bar().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  // Takes a rectangle in the bar's client coordinates, for the areas that are not reached through
  // a command id, and aims 2 pixels inside its corner. Only the button-down is sent, so the bar
  // has to act on the press, not the release.
  void ClickAt(const CRect& rect) {
    bar().SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(rect.left + 2, rect.top + 2));
  }
  CRect ScreenRect(CWnd& window) {
    CRect rect;
    window.GetWindowRect(&rect);
    return rect;
  }

  // Declared first so that it is built before the windows and destroyed after them. room_ is
  // borrowed from plugin_ and must not be used once that is destroyed.
  platform::wnd::Harness harness_;
  CWnd host_;
  std::unique_ptr<CChatRoom> plugin_;
  CChatRoomWnd* room_ = nullptr;
};

TEST_F(ToolBarTest, ChatToListKeepsOneEntryPerUser) {
  // Cut to 32 bits this id would leave exactly 5, so a narrowing anywhere on the way would mix up
  // the two users.
  constexpr int64_t kBig = 4294967301;  // 2^32 + 5: never taken for user 5
  CComBoxEx& list = bar().target_list();
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(Label(list, 0), CString(u"所有人"));
  EXPECT_EQ(bar().GetChatTarget(), CToolBarWnd::kEveryone);

  // Of the three numbers after the user, the first adds (1) or removes (0), the second chooses
  // everyone, and the third chooses this user. After these two calls the list holds everyone, 5
  // and kBig, with 5 chosen.
  bar().UpdateTargetList(User(5, u"甲"), 1, 0, 1);
  bar().UpdateTargetList(User(kBig, u"丙"), 1, 0, 0);
  EXPECT_EQ(bar().GetChatTarget(), 5);
  bar().UpdateTargetList(User(5, u"乙"), 1, 0, 0);  // again: moved to the end, renamed
  // Re-adding user 5 replaced the old entry, so kBig moves up to index 1 and 5 lands at index 2.
  // The choice has to follow the id, because the index it had now belongs to someone else.
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(Label(list, 1), CString(u"丙(4294967301)"));
  EXPECT_EQ(Label(list, 2), CString(u"乙(5)"));
  EXPECT_EQ(bar().GetChatTarget(), 5);  // still the chosen one

  bar().UpdateTargetList(User(kBig, u"丙"), 1, 0, 1);
  EXPECT_EQ(bar().GetChatTarget(), kBig);
  bar().UpdateTargetList(User(kBig, u"丙"), 0, 0, 0);  // the chosen user went: back to everyone
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetCurSel(), 0);
  EXPECT_EQ(bar().GetChatTarget(), CToolBarWnd::kEveryone);
  bar().UpdateTargetList(User(7, u"丁"), 1, 1, 0);  // select_first chooses everyone
  EXPECT_EQ(bar().GetChatTarget(), CToolBarWnd::kEveryone);
  bar().UpdateTargetList(User(8, u"戊"), 0, 0, 0);  // removing someone absent changes nothing
  EXPECT_EQ(list.GetCount(), 3);
}

TEST_F(ToolBarTest, ButtonsPostTheirRequestsToTheRoom) {
  // Seven buttons share WM_ROOM_SETTINGS_MENU and are told apart by lParam alone. The values skip
  // 7, so they cannot be worked out from the ids.
  struct Case {
    UINT id;
    UINT message;
    LPARAM lparam;
  } cases[] = {{1503, WM_ROOM_TOGGLE_FONT_BAR, 0}, {1504, WM_ROOM_SHOW_HORN_DLG, 0},
               {1507, WM_ROOM_SHOW_BROADCASTS, 2}, {1508, WM_ROOM_SETTINGS_MENU, 1},
               {1509, WM_ROOM_SETTINGS_MENU, 2},   {1510, WM_ROOM_SETTINGS_MENU, 3},
               {1513, WM_ROOM_SETTINGS_MENU, 4},   {1514, WM_ROOM_SETTINGS_MENU, 5},
               {1515, WM_ROOM_SETTINGS_MENU, 6},   {1516, WM_ROOM_SETTINGS_MENU, 8}};
  for (const Case& c : cases) {
    Press(c.id);
    MSG msg{};
    // The request is posted, so it still waits in the queue when Press returns. PM_REMOVE takes it
    // before the room can act on it, and keeps the next case with the same message from finding
    // this one.
    ASSERT_TRUE(PeekMessageW(&msg, room_->m_hWnd, c.message, c.message, PM_REMOVE)) << c.id;
    EXPECT_EQ(msg.wParam, 0u) << c.id;
    EXPECT_EQ(msg.lParam, c.lparam) << c.id;
  }
  // Tests the button's own style bit, because IsWindowVisible also needs every parent to be shown
  // and host_ is created without WS_VISIBLE.
  auto shown = [this] { return (bar().tool_button(1514)->GetStyle() & WS_VISIBLE) != 0; };
  EXPECT_TRUE(shown());
  bar().HideToolButton5();
  EXPECT_FALSE(shown());
}

TEST_F(ToolBarTest, FaceButtonTogglesThePickerAboveIt) {
  chat_test::ChatSkinRoot skin;
  Press(CToolBarWnd::kFaceId);  // no page pictures yet: the picker stays hidden
  EXPECT_FALSE(bar().picker().IsWindowVisible());
  ASSERT_TRUE(skin.WritePage(1, 0));
  Press(CToolBarWnd::kFaceId);
  ASSERT_TRUE(bar().picker().IsWindowVisible());
  // The picker is 335 wide and 235 high, lined up with the button's left edge and with its bottom
  // on the button's top.
  const CRect button = ScreenRect(*bar().tool_button(CToolBarWnd::kFaceId));
  EXPECT_EQ(ScreenRect(bar().picker()),
            CRect(button.left, button.top - 235, button.left + 335, button.top));
  Press(CToolBarWnd::kFaceId);
  EXPECT_FALSE(bar().picker().IsWindowVisible());
  Press(CToolBarWnd::kFaceId);
  EXPECT_TRUE(bar().picker().IsWindowVisible());
}

TEST_F(ToolBarTest, QuickReplyMenuAndPrivateSwitch) {
  std::vector<CString> first_items;
  std::vector<CPoint> where;
  // The item the hook reports as picked. The hook reads it by reference when the menu opens, so
  // changing it later steers the next click.
  UINT choose = CToolBarWnd::kQuickReplyToggleItem;
  platform::ctl::SetPopupMenuHook([&](const platform::ctl::PopupRequest& request) {
    WCHAR text[64] = {};
    GetMenuStringW(request.menu, CToolBarWnd::kQuickReplyToggleItem, text, 64, MF_BYCOMMAND);
    first_items.emplace_back(text);
    where.emplace_back(request.x, request.y);
    return choose;
  });
  EXPECT_TRUE(bar().GetHostedText().IsEmpty());
  ClickAt(bar().quick_reply_rect());
  EXPECT_EQ(bar().quick_reply(), 1);
  EXPECT_EQ(bar().GetHostedText(), bar().reply_dialog().GetReplyText());
  ClickAt(bar().quick_reply_rect());
  EXPECT_EQ(bar().quick_reply(), 0);
  EXPECT_TRUE(bar().GetHostedText().IsEmpty());
  // The hook reads the item's text before the choice takes effect: the first menu offers to turn
  // the reply on while it is off, the second to turn it off.
  ASSERT_EQ(first_items.size(), 2u);
  EXPECT_EQ(first_items[0], CString(u"开启快速回复功能"));
  EXPECT_EQ(first_items[1], CString(u"关闭快速回复功能"));
  const CRect screen = ScreenRect(bar());
  // The menu position is in screen coordinates, 70 pixels in from the bar's right edge and 22
  // below its top.
  EXPECT_EQ(where[0], CPoint(screen.right - 70, screen.top + 22));

  choose = CToolBarWnd::kQuickReplyEditItem;
  ClickAt(bar().quick_reply_rect());
  EXPECT_TRUE(bar().reply_dialog().IsWindowVisible());

  EXPECT_EQ(bar().GetMode(), 0);
  ClickAt(bar().private_rect());
  EXPECT_EQ(bar().GetMode(), 1);
  ClickAt(bar().private_rect());
  EXPECT_EQ(bar().GetMode(), 0);
}

TEST_F(ToolBarTest, TheRoomHandsTheFaceCatalogueToTheBarsPickers) {
  LobbySettings settings;
  FaceItem face;
  face.index = 3;
  face.tip = u"微笑";
  settings.faces[u"默认"] = {face};
  room_->SendMessage(WM_HOST_URL_TABLE, reinterpret_cast<WPARAM>(&settings), 0);
  const FaceMapSnapshot& held = bar().picker().face_map();
  ASSERT_NE(held, nullptr);
  // This compares pointers, not contents, so two equal but separate copies would fail.
  EXPECT_EQ(held, bar().reply_dialog().picker().face_map());  // one shared copy
  settings.faces.clear();  // the lobby's own catalogue may change: the copy stays
  ASSERT_EQ(held->size(), 1u);
  EXPECT_EQ(held->begin()->second.front().tip, CString(u"微笑"));
  // settings is a local of this test, so the room is sent null in its place before it goes out of
  // scope.
  room_->SendMessage(WM_HOST_URL_TABLE, 0, 0);
}

// The bar's picker marks its open tab, and shows a group the own user may not send (member faces
// below level 2, as the room refuses them) dimmed under a hint, its faces' tips saying so.
TEST_F(ToolBarTest, ThePickerShowsWhichFacesTheUserMayNotSendAndWhichTabIsOpen) {
  chat_test::ChatSkinRoot skin;
  skin.WritePage(1, 0);
  skin.WritePage(2, 0);
  LobbySettings settings;
  // Builds a group with a single face; the type is what decides whether a low level is refused.
  auto group = [](const char16_t* name, int type) {
    FaceItem face;
    face.index = 1;
    face.type = type;
    face.name = name;
    face.tip = u"笑";
    return std::vector<FaceItem>{face};
  };
  settings.faces[u"动物"] = group(u"动物", 2);  // first in key order
  settings.faces[u"默认"] = group(u"默认", 0);
  room_->SendMessage(WM_HOST_URL_TABLE, reinterpret_cast<WPARAM>(&settings), 0);
  CToolFaceDlg& picker = bar().picker();
  OwnUser own;
  own.nick = u"新人";
  // own is a local, so this pointer has to be cleared before the test ends; the fixture's
  // destructor runs when own is already gone.
  room_->m_pOwnUser = &own;
  // A tab of -1 presses nothing, so the first two cases look at the tab the catalogue opened by
  // itself and show that a change of level alone is noticed. Tab 0 holds the type 2 group, refused
  // at levels 0 and 1 and allowed at 2; tab 1 holds type 0, which is allowed at 1 and 20.
  const struct {
    int level;
    int tab;
    int open_tab;
    bool refused;
  } cases[] = {
      {0, -1, 0, true}, {1, -1, 0, true}, {1, 1, 1, false},
      {1, 0, 0, true},  {2, 0, 0, false}, {20, 1, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " tab " << c.tab);
    own.level = c.level;
    if (c.tab >= 0) picker.SendMessage(WM_COMMAND, CToolFaceDlg::kFirstTabId + c.tab, 0);
    EXPECT_EQ(picker.open_tab(), c.open_tab);
    EXPECT_EQ(picker.group_refused(), c.refused);
    // Every tab is checked, not just the open one, so a tab left pressed from the case before is
    // caught.
    for (int k = 0; k < CToolFaceDlg::kTabCount; ++k)
      EXPECT_EQ(picker.tab(k).IsPressed() != 0, k == c.open_tab) << "tab " << k;
  }
  // A new catalogue opens on its first group, marked.
  room_->SendMessage(WM_HOST_URL_TABLE, reinterpret_cast<WPARAM>(&settings), 0);
  // The last case left tab 1 open, so a 0 here can only come from the new catalogue.
  EXPECT_EQ(picker.open_tab(), 0);
  room_->m_pOwnUser = nullptr;
  EXPECT_FALSE(picker.group_refused());  // no own user: nothing is refused
  room_->SendMessage(WM_HOST_URL_TABLE, 0, 0);
}

}  // namespace
