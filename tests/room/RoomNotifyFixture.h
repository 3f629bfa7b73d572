// A room with an own user, a few members, a small gift catalogue and recording main and host
// windows, for the notification tests. Handlers are called directly with a record of their
// type, or posted through the room's dispatch.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/HostMessages.h"
#include "client/HostText.h"
#include "client/UserId.h"
#include "platform/base/codepage.h"
#include "room/members/MemberUpdate.h"
#include "tests/room/RoomTestSupport.h"

namespace room_notify_test {

// Every test starts from a room that is already in use. The constructor creates the two recording
// windows, puts the plug-in into the host, hands the room its main window and own user by message,
// seats three users and fills the gift list. Login is then marked as shown, the loop runs until
// idle and both recorders are emptied, so what they hold later comes from the test itself. The
// readers of view text first let the chat queue drain, since lines may still be waiting there.
constexpr int64_t kOwnId = 10001;
// Cut to 32 signed bits this id would turn negative, and kEveId would become 5, so an id narrowed
// on its way shows up as a wrong number.
constexpr int64_t kBobId = 2147483648LL;  // 2^31: prints positive
constexpr int64_t kEveId = 4294967301LL;  // 2^32 + 5: not user 5
constexpr int64_t kAbsentId = 777;
constexpr int64_t kRoomId = 77;

using room_test::RecorderWnd;

// One string fills both id and propid and names the picture: "501" gives "501.gif".
inline GiftItem Gift(const char16_t* id, const char16_t* name, int flag = 0, int price = 10) {
  GiftItem g;
  SetGiftText(g.id, id);
  SetGiftText(g.propid, id);
  SetGiftText(g.name, name);
  SetGiftText(g.unit, u"个");
  SetGiftText(g.picture, CString(id) + u".gif");
  g.flag = flag;
  g.price = price;
  return g;
}

class NotifyFixture : public ::testing::Test {
 protected:
  NotifyFixture() {
    main_.CreateEx(0, nullptr, u"main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0);
    host_.CreateEx(0, nullptr, u"host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700), nullptr, 0);
    plugin_.reset(static_cast<CChatRoom*>(CreateChatRoomPlugin(1, &host_)));
    room_ = plugin_->window();
    own_.idText = FormatUserId(kOwnId);
    own_.nick = u"小明";
    own_.coins = 100;
    own_.level = 12;
    own_.rank = 17;
    // Both messages are sent, not posted, so the room has handled them before the next line. The
    // second carries the address of own_, which is why its fields are filled first.
    room_->SendMessage(WM_HOST_ENTER_ROOM_RELAY, 0, reinterpret_cast<LPARAM>(main_.m_hWnd));
    room_->SendMessage(WM_HOST_URL_TABLE, 0, reinterpret_cast<LPARAM>(&own_));
    room_->m_currentRoom.number = kRoomId;
    room_->m_enteredRoom.number = kRoomId;
    AddUser(kOwnId, u"小明", 12, 17);
    AddUser(kBobId, u"Bob", 3, 0);
    AddUser(kEveId, u"Eve", 5, 0);
    room_->m_toolWnd.m_gifts = {Gift(u"501", u"玫瑰", 0x4), Gift(u"502", u"蛋糕"),
                                Gift(u"411", u"支票", 0x4), Gift(u"511", u"火箭"),
                                Gift(u"653", u"飞船"),      Gift(u"654", u"烟花"),
                                Gift(u"655", u"流星"),      Gift(u"800", u"幸运草")};
    room_test::MarkLoggedIn(*room_, true);
    // Messages still queued from the setup are delivered before the recorders are emptied; in the
    // other order they would count as the test's own.
    harness_.RunUntilIdle();
    main_.seen.clear();
    host_.seen.clear();
  }
  ~NotifyFixture() override {
    plugin_->Destroy();
    harness_.RunUntilIdle();
  }

  RoomUser& AddUser(int64_t id, const char16_t* nick, int level = 0, int rank = 0) {
    RoomUser u;
    u.idText = FormatUserId(id);
    u.nick = nick;
    u.level = level;
    u.rank = rank;
    return room_->AddRoomUser(u);
  }
  RoomUser* User(int64_t id) { return room_->FindUserById(id); }

  // The view's source once the lines waiting for it are shown.
  CString View(int view) {
    room_test::ShowWaitingLines(harness_, *room_);
    const auto* doc = room_->m_html[view].GetHtmlDocument();
    return doc != nullptr ? doc->Source() : CString();
  }
  std::string ViewUtf8(int view) {
    return platform::Utf16ToUtf8(std::u16string_view(View(view).GetString()));
  }
  // Every chat view's source, in one text.
  std::string AllViews() {
    std::string all;
    for (int v : {kChatView0, kChatView1, kView2, kView3}) all += ViewUtf8(v);
    return all;
  }
  int Lines(int index) {
    room_test::ShowWaitingLines(harness_, *room_);
    return room_->ViewLineCount(index);
  }

  // Calls the handler directly, without the queue, so its effects on the room can be checked on
  // return; lines for a view may still wait in the chat queue.
  void Keyed(const std::u16string& key, const std::u16string& text, int64_t user = 0) {
    gep_msg_296 msg;
    msg.key = key;
    msg.user_id = user;
    msg.value = text;
    room_->OnKeyedNotify(msg, record_);
  }

  // Declared first and so destroyed last: the plug-in and the windows go while the harness still
  // exists.
  platform::wnd::Harness harness_;
  RecorderWnd main_;
  RecorderWnd host_;
  std::unique_ptr<CChatRoom> plugin_;
  CChatRoomWnd* room_ = nullptr;
  OwnUser own_;
  SessionMessageRecord record_;
};

}  // namespace room_notify_test
