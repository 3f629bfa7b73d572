// Room settings, posts, platforms, user lookups, mike/role/kick/mute/video-invite changes,
// seals, user IP, queue state and slot flags: what each notification does to the room's state
// and which lines it writes. Then every text-bearing notification with hostile texts: the views'
// documents must hold no element or attribute the server wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/ctl/html/html_node.h"
#include "platform/media/kydec/kydec_test_control.h"
#include "room/core/RoomNotifyMessages.h"
#include "room/media/AvMedia.h"
#include "tests/room/RoomNotifyFixture.h"
#include "tools/sitesim/room_notifications.h"
#include "tools/sitesim/site_file.h"

namespace {

using namespace room_notify_test;

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

gep_msg_292 Settings(int64_t op, const std::u16string& name, uint32_t word) {
  gep_msg_292 msg;
  msg.room_id = op;
  msg.setroom.text = name;
  msg.setroom.value1 = word;
  return msg;
}

gep_msg_266 Act(int64_t user, int64_t actor, uint32_t value1, uint32_t value2 = 0) {
  gep_msg_266 msg;
  msg.user_id = user;
  msg.actor_id = actor;
  msg.value1 = value1;
  msg.value2 = value2;
  return msg;
}

gep_msg_278 MikeStart(int64_t user, uint32_t slot, uint32_t kind, int64_t op, uint32_t media = 0) {
  gep_msg_278 msg;
  msg.slot = slot;
  msg.window.user_id = user;
  msg.window.value1 = 55;  // stream id
  msg.window.value2 = kind;
  msg.window.flags = media;
  msg.user_id = op;
  return msg;
}

using NotifyTest = NotifyFixture;

TEST_F(NotifyTest, SettingsAnnounceChangesAndAlwaysRenameTheHost) {
  room_->m_enteredRoom.name = u"大厅";
  room_->m_currentRoom.name = u"大厅";
  struct Step {
    const char* what;
    uint32_t word;
    const char16_t* name;
    int new_lines;
    const char* line;
  } steps[] = {
      {"nothing changed", 0, u"大厅", 0, nullptr},
      {"public chat blocked", 0x1, u"大厅", 1, "设置了屏蔽公聊"},
      {"0x4 and 0x8: VIP only", 0x1 | 0x4 | 0x8, u"大厅", 1, "只允许VIP进入"},
      {"closed and free queue", 0x1 | 0x4 | 0x8 | 0x10 | 0x20, u"大厅", 2, "自由排麦"},
      {"renamed", 0x1 | 0x4 | 0x8 | 0x10 | 0x20, u"新厅", 1, "房间名设置成:新厅"},
  };
  size_t renames = 0;
  for (const Step& s : steps) {
    const int before = Lines(1);
    room_->OnRoomSettingsNotify(Settings(kBobId, s.name, s.word), record_);
    EXPECT_EQ(Lines(1) - before, s.new_lines) << s.what;
    if (s.line != nullptr) {
      EXPECT_TRUE(Has(ViewUtf8(kChatView1), s.line)) << s.what;
    }
    EXPECT_EQ(room_->m_lastSettingsWord, s.word) << s.what;
    harness_.RunUntilIdle();
    EXPECT_EQ(main_.Count(WM_ROOM_STATUS_EVENT), (++renames) * 2) << s.what;
  }
  EXPECT_EQ(main_.seen[main_.seen.size() - 2].text, u"(77)新厅");
  EXPECT_EQ(room_->m_enteredRoom.name, CString(u"新厅"));
  // An operator who is not in the room is named by the id.
  room_->OnRoomSettingsNotify(Settings(4294967301LL + 1, u"新厅", 0), record_);
  EXPECT_TRUE(Has(ViewUtf8(kChatView1), "4294967302"));
}

TEST_F(NotifyTest, PostsReplaceTheBulletinsAndPlatformsGoToTheOpenDialogs) {
  room_->m_currentRoom.bulletins = {{3, 0, 0, u"旧"}};
  room_->m_enteredRoom.bulletins = room_->m_currentRoom.bulletins;
  gep_msg_282 only_ignored;
  only_ignored.posts = {{1, 5, 0, 0, 0, 0, u"x"}, {2, 5, 0, 0, 0, 0, u"y"}};
  room_->OnPostsNotify(only_ignored, record_);
  EXPECT_TRUE(room_->m_currentRoom.bulletins.empty());
  EXPECT_TRUE(room_->m_enteredRoom.bulletins.empty()) << "the shorter list is copied";

  gep_msg_282 posts;
  posts.posts = {{0, kBobId, 0, 0, 0, 0, u"欢迎"}, {3, 1, 0, 0, 0, 0, u"公告"},
                 {4, 1, 1, 0, 0, 0, u"跳过"},      {5, 1, 0, 0, 0, 0, u""},
                 {1000, 1, 0, 0, 0, 0, u"过滤"},   {2000, 1, 0, 0, 0, 0, u"别的"}};
  room_->OnPostsNotify(posts, record_);
  EXPECT_EQ(room_->m_currentRoom.welcome, CString(u"欢迎"));
  EXPECT_EQ(room_->m_welcomeSender, kBobId);
  ASSERT_EQ(room_->m_currentRoom.bulletins.size(), 1u);
  EXPECT_EQ(room_->m_enteredRoom.bulletins.size(), 1u);
  ASSERT_EQ(room_->m_filteredPosts.size(), 1u);
  gep_msg_282 empty;
  room_->OnPostsNotify(empty, record_);
  EXPECT_EQ(room_->m_currentRoom.bulletins.size(), 1u) << "an empty list changes nothing";

  // Platforms: every open world dialog but 2001's gets a copy.
  gep_msg_35 list;
  list.entries.resize(2);
  list.entries[0].id = u"2001";
  list.entries[0].name = u"本站";
  list.entries[1].id = u"2002";
  list.entries[1].name = u"友站";
  room_->OnPlatformListAnswer(list, record_);
  ASSERT_EQ(room_->m_platforms.size(), 2u);
  EXPECT_EQ(room_->m_platforms[1].name, CString(u"友站"));
  for (size_t i = 0; i < room_->m_icbmDlg.size(); ++i)
    EXPECT_EQ(room_->m_icbmDlg[i].platform_box().GetCount(), kWorldPropIds[i] == 2001 ? 0 : 2);
  EXPECT_EQ(room_->m_worldChatDlg.platform_box().GetCount(), 2);
  EXPECT_EQ(room_->m_wordBigGiftDlg.platform_box().GetCount(), 2);
  room_->OnPlatformListAnswer(gep_msg_35{}, record_);
  EXPECT_TRUE(room_->m_platforms.empty());
  EXPECT_EQ(room_->m_icbmDlg[0].platform_box().GetCount(), 0);
  gep_msg_35 refused;
  refused.result = static_cast<int32_t>(0x80FF0001u);
  room_->OnPlatformListAnswer(refused, record_);
  EXPECT_TRUE(Has(ViewUtf8(kChatView1), "80ff0001"));
}

TEST_F(NotifyTest, UserLookupAnswersTellTheAskingDialog) {
  // The dialogs ask about an id (the world-prop dialog of 511 and the short message); the
  // answer's entry for that id, compared as a number, tells them the nickname.
  CICBMdlg& rocket = room_->m_icbmDlg[0];  // item 511
  CWorldChatDlg& chat = room_->m_worldChatDlg;
  const std::vector<PlatformItem> platforms = {{u"2001", u"本站"}};
  rocket.SetPlatforms(platforms);
  chat.SetPlatforms(platforms);
  auto ask = [&](CWnd& dialog, CWnd& edit, UINT id) {
    edit.SetWindowText(u"4294967301");
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), 0);
  };
  ask(rocket, rocket.target_edit(), CICBMdlg::kTargetId);
  ask(chat, chat.target_edit(), CWorldChatDlg::kTargetId);
  ASSERT_EQ(rocket.m_typedIdText, CString(u"4294967301"));
  SessionMessageRecord for_rocket;
  for_rocket.context = reinterpret_cast<void*>(511);
  SessionMessageRecord for_chat;
  for_chat.context = reinterpret_cast<void*>(2);

  gep_msg_37 found;
  found.lookups = {{{5, u"五", u"5", 0, 1}, {4294967301LL, u"Eve", u"04294967301", 0, 1}},
                   {{4294967301LL, u"Second", u"4294967301", 0, 0}}};
  room_->OnUserLookupAnswer(found, for_rocket);
  room_->OnUserLookupAnswer(found, for_chat);
  EXPECT_TRUE(rocket.target().verified());
  EXPECT_EQ(rocket.note(), CString(u"用户：Eve"));
  EXPECT_EQ(chat.note(), CString(u"用户：Eve  在线"));

  // An answer without the asked id resets the dialog and says nothing else: no name, no
  // failure (the server judges the id when the prop is sent).
  ask(rocket, rocket.target_edit(), CICBMdlg::kTargetId);
  ask(chat, chat.target_edit(), CWorldChatDlg::kTargetId);
  gep_msg_37 empty_list;
  empty_list.lookups = {{}};
  const int lines = Lines(1);
  room_->OnUserLookupAnswer(empty_list, for_rocket);
  room_->OnUserLookupAnswer(empty_list, for_chat);
  EXPECT_FALSE(rocket.target().pending());
  EXPECT_TRUE(rocket.note().IsEmpty()) << ViewUtf8(kChatView1);
  EXPECT_EQ(chat.note().Find(u"不存在"), -1);
  EXPECT_EQ(Lines(1), lines);

  ask(rocket, rocket.target_edit(), CICBMdlg::kTargetId);
  gep_msg_37 unknown;
  unknown.result = static_cast<int32_t>(0x80010013u);
  room_->OnUserLookupAnswer(unknown, for_rocket);
  EXPECT_FALSE(rocket.target().verified());
  EXPECT_FALSE(rocket.target().pending());
  EXPECT_TRUE(Has(ViewUtf8(kChatView1), "用户不存在"));
  // Another context is nobody's: the asking dialog still waits.
  ask(rocket, rocket.target_edit(), CICBMdlg::kTargetId);
  SessionMessageRecord other;
  other.context = reinterpret_cast<void*>(12345);
  room_->OnUserLookupAnswer(found, other);
  EXPECT_TRUE(rocket.target().pending());
}

TEST_F(NotifyTest, MikeStartsAndStopsRecordStatesSlotsAndLines) {
  struct Case {
    const char* what;
    gep_msg_278 msg;
    int64_t user;
    int mic_state;
    int slot;
    const char16_t* slot_user;  // the slot's user afterwards
    bool decoded;               // the slot's stream was started on its channel
    int view0_lines, view1_lines;
  } cases[] = {
      {"public mike by an operator", MikeStart(kBobId, 1, 0, kEveId, 0x4), kBobId, 2, 1,
       u"2147483648", true, 1, 0},
      {"confirm private mike, no right: the open link", MikeStart(kEveId, 4, 1, kEveId), kEveId, 4,
       4, u"4294967301", true, 1, 1},
      // No publish request has come, so the own camera cannot start: its line, no start line.
      {"own private mike connects, no link", MikeStart(kOwnId, 5, 1, kOwnId), kOwnId, 4, 5,
       u"10001", false, 1, 0},
      {"kind 4: no slot work, still announced", MikeStart(kBobId, 6, 4, kBobId), kBobId, 2, 6, u"",
       false, 1, 0},
      {"absent user on a private mike: decoding without a line", MikeStart(kAbsentId, 7, 2, kBobId),
       kAbsentId, -9, 7, u"", true, 0, 0},
  };
  own_.rank = 1;  // the own user may not open private mikes: Eve's needs the link
  for (const Case& c : cases) {
    const int before0 = Lines(0), before1 = Lines(1);
    CAvMikeCtrl& mike = *room_->m_mikes[c.slot];
    kydec_test::ClearCallLog();
    room_->OnMikeStartNotify(c.msg, record_);
    if (c.mic_state != -9) {
      EXPECT_EQ(User(c.user)->micState, c.mic_state) << c.what;
    }
    EXPECT_EQ(mike.GetUserIdText(), CString(c.slot_user)) << c.what;
    const std::vector<std::string> media = kydec_test::CallLog();
    const std::string decode =
        "KYDEC_StartDecode2 channel=" + std::to_string(c.slot) + " stream=55";
    const bool decoded = std::any_of(media.begin(), media.end(), [&](const std::string& line) {
      return line.rfind(decode, 0) == 0;
    });
    EXPECT_EQ(decoded, c.decoded) << c.what;
    if (c.slot == 1) {
      EXPECT_TRUE(std::find(media.begin(), media.end(),
                            decode + " audio=0 loading=" +
                                platform::Utf16ToUtf8(std::u16string_view(
                                    AvMedia::image_paths().pubLoading.GetString())) +
                                " novideo=" +
                                platform::Utf16ToUtf8(std::u16string_view(
                                    AvMedia::image_paths().pubNoVideo.GetString()))) != media.end())
          << "audio off: no play; the public pictures";
    }
    EXPECT_EQ(Lines(0) - before0, c.view0_lines) << c.what;
    EXPECT_EQ(Lines(1) - before1, c.view1_lines) << c.what;
  }
  EXPECT_TRUE(Has(ViewUtf8(kChatView1), "?open=1&userid=4294967301&"));
  EXPECT_EQ(room_->m_mikes[5]->GetState(), kMikeAudioOff | kMikeOwn) << "own mike: capture state";

  // Stop: the slot is emptied and hidden, the state cleared, a line for a known operator only.
  const int before = Lines(0);
  gep_msg_280 stop;
  stop.user_id = kBobId;
  stop.actor_id = kAbsentId;
  room_->OnMikeStopNotify(stop, record_);
  EXPECT_EQ(User(kBobId)->micState, 0);
  EXPECT_TRUE(room_->m_mikes[1]->shown()) << "a public mike is never hidden";
  EXPECT_TRUE(room_->m_mikes[1]->GetUserIdText().IsEmpty());
  EXPECT_EQ(room_->m_mikes[1]->GetState(), 0) << "the slot is free";
  EXPECT_EQ(Lines(0), before);
  stop.user_id = kEveId;
  stop.actor_id = kEveId;
  room_->OnMikeStopNotify(stop, record_);
  EXPECT_EQ(Lines(0), before + 1);
  EXPECT_TRUE(Has(ViewUtf8(kChatView0), "已经停止主持节目"));
}

TEST_F(NotifyTest, RolesMutesAndVideoInvites) {
  struct Role {
    uint32_t value;
    int rank, admin_role, lines;
  } roles[] = {{900, 11, 2, 1}, {1200, 15, 1, 1}, {1300, 16, 3, 1}, {1000, 12, 3, 0}};
  for (const Role& r : roles) {
    const int before = Lines(1);
    room_->OnRoleNotify(Act(kBobId, kEveId, r.value), record_);
    EXPECT_EQ(User(kBobId)->rank, r.rank) << r.value;
    EXPECT_EQ(User(kBobId)->adminRole, r.admin_role) << r.value;
    EXPECT_EQ(Lines(1) - before, r.lines) << r.value;
  }
  room_->OnRoleNotify(Act(kOwnId, kEveId, 900), record_);
  EXPECT_EQ(own_.rank, 11);
  harness_.RunUntilIdle();
  EXPECT_EQ(main_.Count(WM_ROOM_STATUS_EVENT), 1u);

  // Mutes: flags 1 is ignored; mode 0 mutes, 1 lets speak.
  room_->OnMuteNotify(Act(kBobId, kEveId, 0, 1), record_);
  EXPECT_EQ(User(kBobId)->flagBit, 0);
  room_->OnMuteNotify(Act(kBobId, kEveId, 0), record_);
  EXPECT_EQ(User(kBobId)->flagBit, 1);
  room_->OnMuteNotify(Act(kBobId, kEveId, 1), record_);
  EXPECT_EQ(User(kBobId)->flagBit, 0);
  EXPECT_TRUE(Has(ViewUtf8(kChatView0), "解除禁止"));

  // A viewer asks to watch the own confirm private mike: asked in the chat.
  room_->m_mikes[4]->SetUser(own_.idText, own_.nick, 4);
  User(kOwnId)->micState = 4;
  const int before = Lines(1);
  room_->OnVideoInviteRequest(Act(kBobId, kOwnId, 4), record_);
  EXPECT_EQ(Lines(1), before + 1);
  EXPECT_TRUE(Has(ViewUtf8(kChatView1), "?video=1&userid=2147483648&"));
  // A slot outside the private range does nothing; a cut view hides the slot.
  room_->OnVideoInviteRequest(Act(kBobId, kOwnId, 13), record_);
  EXPECT_EQ(Lines(1), before + 1);
  room_->m_mikes[6]->SetUser(u"2147483648", u"Bob", 6);
  room_->OnVideoInviteRequest(Act(kOwnId, kBobId, 6, 0xFFFFFFFFu), record_);
  EXPECT_FALSE(room_->m_mikes[6]->shown());
  EXPECT_EQ(room_->m_mikes[6]->GetState() & 3, 3);
}

TEST_F(NotifyTest, SealsIpQueueAndSlotFlags) {
  gep_msg_314 seal;
  seal.user_id = kBobId;
  seal.target_id = kOwnId;
  seal.value1 = 1;
  seal.seal = 10001;
  seal.value2 = 1700000000;
  room_->OnSealNotify(seal, record_);
  EXPECT_EQ(User(kOwnId)->seal, 10001);
  EXPECT_EQ(Lines(0), 1);
  EXPECT_EQ(Lines(1), 1);
  EXPECT_TRUE(Has(ViewUtf8(kChatView1), "?signid=10001&flag=1&"));
  seal.seal = 10002;  // even: no line
  room_->OnSealNotify(seal, record_);
  EXPECT_EQ(User(kOwnId)->seal, 10002);
  EXPECT_EQ(Lines(0), 1);
  seal.target_id = kAbsentId;
  room_->OnSealNotify(seal, record_);
  EXPECT_EQ(Lines(0), 1);

  // User IP: an address marked with a letter is shown at once without it.
  gep_msg_257 ip;
  ip.ie_spec.resize(1);
  ip.ie_spec[0].id = kBobId;
  ip.ie_spec[0].ipaddr = u"10.1.2.3a";
  room_->OnUserIpAnswer(ip, record_);
  EXPECT_TRUE(Has(ViewUtf8(kChatView1), "10.1.2.3<"));
  ip.ie_spec[0].ipaddr = u"10.1.2.3";
  room_->OnUserIpAnswer(ip, record_);
  EXPECT_TRUE(Has(platform::Utf16ToUtf8(std::u16string_view(room_->m_pendingIpLine.GetString())),
                  "10.1.2.*"));

  // Queue state: queued users in order; flag 1 takes the user off the queue.
  gep_msg_298 state;
  state.state = 0;
  state.user_id = kBobId;
  state.id_lists = {{kEveId, kAbsentId, kBobId}};
  room_->OnUserStateNotify(state, record_);
  EXPECT_EQ(User(kBobId)->micState, 6);
  EXPECT_EQ(User(kEveId)->micState, 6);
  state.state = 1;
  state.id_lists.clear();
  room_->OnUserStateNotify(state, record_);
  EXPECT_EQ(User(kBobId)->micState, -1);

  // Slot flags: the new word kept from the current one, the server's bits and the viewer's own
  // switches.
  struct Flags {
    const char* what;
    int current;
    uint32_t media;
    int state;  // the slot's flag word afterwards
  } flags[] = {
      {"video off", 0, 0x2, 513},
      {"own bits kept", 0x4 | 0x400 | 0x800, 0x4, 3590},
      {"viewer's video switch kept", 0x20 | 0x400, 0, 1545},
      {"a private entry is only updated (its toolbar's copy)", 0x200, 0x6, 515},
  };
  CAvMikeCtrl& mike = *room_->m_mikes[8];
  mike.SetUser(u"2147483648", u"Bob", 8);
  for (const Flags& f : flags) {
    mike.SetState(f.current, 1);
    gep_msg_266 msg = Act(kBobId, 0, 8, f.media);
    room_->OnSlotFlagsNotify(msg, record_);
    EXPECT_EQ(mike.GetState(), f.state) << f.what;
  }

  // The answer to the own wish to watch: the private entry opens the slot.
  mike.SetState(0x200 | 0xC0, 0);
  gep_msg_result refused_or_done;
  refused_or_done.result = 1;
  SessionMessageRecord answer;
  answer.context = reinterpret_cast<void*>(static_cast<intptr_t>(kBobId));
  room_->OnVideoInviteAnswer(refused_or_done, answer);
  // The hidden slot's word came from its toolbar, which adds the switch bits of halves that are
  // on.
  EXPECT_EQ(mike.GetState() & ~(kMikeVideoSwitch | kMikeAudioSwitch), 0x20);
  EXPECT_TRUE(mike.shown());
}

// A kick of another user, a mute and a role change, posted in order through the room's
// dispatch; then the own user is kicked out of the lobby.
TEST_F(NotifyTest, KickMuteAndRoleChangeInOrderThenTheOwnKick) {
  room_->AdoptSession(room_test::EndedSession(room_->m_hWnd));
  auto post = [this](uint32_t type, const auto& record) {
    ASSERT_TRUE(room_test::PostRecord(room_->m_hWnd, room_->session(),
                                      room_->session()->generation(), type, record));
  };
  AddUser(4242, u"Tom");
  gep_msg_264 kick;
  kick.user_id = 4242;
  kick.actor_id = kBobId;
  kick.kind = 1;
  post(0x108, kick);
  post(0x10A, Act(kEveId, kBobId, 0));
  post(0x10C, Act(kEveId, kBobId, 900));
  harness_.RunUntilIdle();
  const std::string view0 = ViewUtf8(kChatView0);
  const size_t kicked = view0.find("踢出房间并拉黑");
  const size_t muted = view0.find("禁止");
  ASSERT_NE(kicked, std::string::npos);
  ASSERT_NE(muted, std::string::npos);
  EXPECT_LT(kicked, muted);
  EXPECT_EQ(User(kEveId)->flagBit, 1);
  EXPECT_EQ(User(kEveId)->adminRole, 2);
  EXPECT_TRUE(Has(ViewUtf8(kChatView1), "设置为临管"));
  EXPECT_EQ(host_.Count(WM_CLOSE), 0u);

  kick.user_id = kOwnId;
  kick.kind = 2;
  post(0x108, kick);
  harness_.RunUntilIdle();
  EXPECT_EQ(own_.loggedIn, 0) << "the closing connection must not bring the room back";
  EXPECT_TRUE(Has(ViewUtf8(kChatView1), "您 被"));
  EXPECT_EQ(host_.Count(WM_CLOSE), 1u) << "after the notice, shown outside the handler";
  EXPECT_EQ(main_.Count(WM_CLOSE), 1u) << "a lobby kick closes the main window too";
}

TEST_F(NotifyTest, AnOwnKickNoticeStillQueuedWhenTheRoomGoesIsFreedByTheQueue) {
  gep_msg_264 kick;
  kick.user_id = kOwnId;
  kick.actor_id = kBobId;
  room_->OnKickedNotify(kick, record_);
  MSG msg;
  ASSERT_TRUE(
      PeekMessageW(&msg, room_->m_hWnd, WM_ROOM_KICKED_BOX, WM_ROOM_KICKED_BOX, PM_NOREMOVE));
  // The fixture destroys the room with the notice's text still queued (a leak under ASan).
}

// ---- Hostile texts --------------------------------------------------------------------------

constexpr char16_t kHostile[] =
    u"<i id=\"pwn\">x</i><a href=\"?link=file:///etc/passwd&\">y</a>\" onmouseover=\"pwn' & ;";

// Every element and attribute of the view documents must be the room's own: no <i>, no
// onmouseover, no id "pwn", and no link whose command text carries a field the server wrote.
void ExpectNoServerMarkup(const std::string& source, const char* what) {
  using platform::ctl::html::HtmlNode;
  const auto parsed = platform::ctl::html::ParseHtmlBody(source);
  std::function<void(const HtmlNode&)> walk = [&](const HtmlNode& node) {
    if (node.IsElement()) {
      EXPECT_NE(node.tag, "i") << what;
      EXPECT_NE(node.tag, "script") << what;
      for (const auto& attribute : node.attributes) {
        EXPECT_NE(attribute.first, "onmouseover") << what;
        EXPECT_NE(attribute.second, "pwn") << what;
      }
      if (const std::string* href = node.Attribute("href")) {
        size_t at = 0;
        while ((at = href->find('&', at)) != std::string::npos) {
          ++at;
          EXPECT_NE(href->compare(at, 5, "link="), 0) << what << ": " << *href;
        }
      }
    }
    for (const auto& child : node.children) walk(*child);
  };
  for (const auto& node : parsed.nodes) walk(*node);
}

TEST_F(NotifyTest, HostileTextsNeverBecomeMarkup) {
  const std::u16string h = kHostile;
  User(kBobId)->nick = h;
  User(kEveId)->nick = h;
  User(kBobId)->idText = FormatUserId(kBobId);  // ids stay numbers
  struct Case {
    const char* what;
    std::function<void()> send;
  } cases[] = {
      {"magr", [&] { Keyed(u"magr", u"name=manager;useridx=" + h + u";username=" + h + u";"); }},
      {"luck",
       [&] {
         Keyed(u"luck", u"propid=800;uid=2147483648;srcnick=" + h + u";propname=" + h + u";rate=" +
                            h + u";coin=" + h + u";");
         Keyed(u"luck",
               u"propid=800;uid=2147483648;srcnick=" + h + u";propname=" + h + u";rate=900;");
       }},
      {"site-wide gifts",
       [&] {
         const std::u16string f = u";srcnick=" + h + u";detnick=" + h + u";text=" + h +
                                  u";srcplat=" + h + u";detplat=" + h + u";roomname=" + h +
                                  u";roomid=" + h + u";avatarnum=" + h + u";srcuid=" + h +
                                  u";detuid=10001;realuid=" + h + u";";
         for (const char16_t* id : {u"511", u"653", u"654", u"655", u"411"})
           for (const char16_t* name : {u"worldavatar", u"checkavatar", u"bigavatar"})
             Keyed(u"mjor", u"name=" + std::u16string(name) + u";avataridx=" + id + f);
         room_->m_lastBigGift[0].Empty();
       }},
      {"gift greeting and nick",
       [&] {
         gep_msg_274 msg;
         msg.prop = {1700000000, kBobId, kOwnId, 501, 77, 1, 1, 1, 1, 1, h, h};
         room_->OnGiftNotify(msg, record_);
         msg.prop.user_id = kOwnId;
         msg.prop.target_id = kEveId;
         msg.prop.serial = 78;
         room_->OnGiftNotify(msg, record_);
         msg.prop.user_id = kEveId;
         msg.prop.target_id = kAbsentId;
         room_->OnGiftNotify(msg, record_);
       }},
      {"settings name",
       [&] {
         room_->OnRoomSettingsNotify(Settings(kBobId, h, 0x3F), record_);
         room_->OnRoomSettingsNotify(Settings(kAbsentId, h + u"2", 0), record_);
       }},
      {"mikes, roles, kicks, mutes",
       [&] {
         own_.rank = 1;
         room_->OnMikeStartNotify(MikeStart(kBobId, 3, 1, kEveId), record_);
         room_->OnMikeStartNotify(MikeStart(kEveId, 0, 0, kBobId), record_);
         room_->OnRoleNotify(Act(kBobId, kEveId, 900), record_);
         room_->OnMuteNotify(Act(kBobId, kEveId, 0), record_);
         gep_msg_264 kick{kAbsentId, kBobId, 0, h};
         room_->OnKickedNotify(kick, record_);
         gep_msg_280 stop{kBobId, kEveId};
         room_->OnMikeStopNotify(stop, record_);
         room_->m_mikes[4]->SetUser(own_.idText, own_.nick, 4);
         User(kOwnId)->micState = 4;
         room_->OnVideoInviteRequest(Act(kBobId, kOwnId, 4), record_);
       }},
      {"seal and IP",
       [&] {
         gep_msg_314 seal{kBobId, kOwnId, 1, 10001, 0, h};
         room_->OnSealNotify(seal, record_);
         gep_msg_257 ip;
         ip.ie_spec.resize(1);
         ip.ie_spec[0].id = kBobId;
         ip.ie_spec[0].ipaddr = h + u"a";
         room_->OnUserIpAnswer(ip, record_);
       }},
      {"failed answers",
       [&] {
         gep_msg_37 failed;
         failed.result = -5;
         room_->OnUserLookupAnswer(failed, record_);
       }},
  };
  for (const Case& c : cases) {
    c.send();
    for (int view : {kChatView0, kChatView1, kView2, kView3})
      ExpectNoServerMarkup(ViewUtf8(view), c.what);
  }
  // The texts did arrive, as text.
  EXPECT_TRUE(Has(AllViews(), "&lt;i"));
  EXPECT_GT(Lines(0) + Lines(1) + Lines(2) + Lines(3), 20);
}

// The test site's own notifications, realistic and hostile, as the room receives them.
TEST_F(NotifyTest, TheTestSitesNotificationsLeaveNoServerMarkup) {
  sitesim::SiteData site;
  site.name = "测试站";
  for (bool hostile : {false, true}) {
    for (const sitesim::KeyedNotice& n :
         sitesim::BuildKeyedNotices(site, hostile, kOwnId, kBobId, kRoomId)) {
      gep_msg_296 msg;
      msg.key = platform::Utf8ToUtf16(n.key);
      msg.user_id = n.user_id;
      msg.value = platform::Utf8ToUtf16(n.value);
      room_->OnKeyedNotify(msg, record_);
    }
    room_->OnGiftNotify(sitesim::BuildGiftNotice(hostile, kBobId, u"Bob", kOwnId, 501, 1), record_);
    room_->OnGiftNotify(sitesim::BuildGiftNotice(hostile, kBobId, u"Bob", kEveId, 501, 2), record_);
    for (int view : {kChatView0, kChatView1, kView2, kView3})
      ExpectNoServerMarkup(ViewUtf8(view), hostile ? "hostile" : "realistic");
  }
  EXPECT_EQ(room_->m_roomFlagMikeQueue, 0u) << "the hostile flag word sets no bit";
  EXPECT_EQ(room_->m_madamIdText, CString(u"4294967301")) << "ids past 32 bits kept whole";
  EXPECT_GT(Lines(1), 3);
}

// A burst of any notice that writes lines, far faster than a person can read (100,000 members
// entering, thousands of gifts, luck records, mike changes, seals or settings), waits in the chat
// queue as chat lines do: the queue and the views stay within their bounds while it comes, the
// room is quiet half a second after it, what was skipped is told by its kind, the own user's
// line of the moment is not among what was skipped, and the member panel counts everyone (it
// lists those the room's memory budget had room for, and the room says it leaves some out).
TEST_F(NotifyTest, ABurstOfAnyNoticeIsPacedBoundedAndToldByItsKind) {
  const auto arrival = [](int64_t id) {
    gep_room_user user;
    user.id = id;
    user.nick = u"新人" + platform::Utf8ToUtf16(std::to_string(id));
    gep_msg_276 notice;
    notice.user_lists = {{user}};
    return notice;
  };
  struct Case {
    const char* what;
    int count;
    std::u16string told;
    std::function<void(int)> send;
  } cases[] = {
      {"arrivals", 100000, u"进出房间消息过多，已略过",
       [&](int n) { room_->OnUserEnterLeave(arrival(100000 + n), record_); }},
      {"departures", 5000, u"进出房间消息过多，已略过",
       [&](int n) {
         gep_msg_276 notice = arrival(300000 + n);
         notice.event = 2;
         room_->OnUserEnterLeave(notice, record_);
       }},
      {"gifts", 3000, u"礼物消息过多，已略过",
       [&](int n) {
         gep_msg_274 msg;
         msg.prop = {1700000000, kBobId, kEveId, 501, static_cast<uint32_t>(1000 + n), 1, 1, 1,
                     1,          1,      u"",    u""};
         room_->OnGiftNotify(msg, record_);
       }},
      {"luck", 3000, u"幸运消息过多，已略过",
       [&](int) { Keyed(u"luck", u"propid=800;uid=2147483648;rate=600;coin=1;"); }},
      {"mikes", 3000, u"系统消息过多，已略过",
       [&](int n) {
         if (n % 2 == 0) {
           room_->OnMikeStartNotify(MikeStart(kBobId, 0, 0, kEveId), record_);
         } else {
           gep_msg_280 stop{kBobId, kEveId};
           room_->OnMikeStopNotify(stop, record_);
         }
       }},
      {"room settings", 3000, u"系统消息过多，已略过",
       [&](int n) {
         room_->OnRoomSettingsNotify(
             Settings(kBobId, u"厅" + platform::Utf8ToUtf16(std::to_string(n)), n % 2 ? 0x3F : 0),
             record_);
       }},
      {"seals", 3000, u"系统消息过多，已略过",
       [&](int) {
         gep_msg_314 seal{kBobId, kEveId, 1, 10001, 0, u""};
         room_->OnSealNotify(seal, record_);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    room_test::ShowWaitingLines(harness_, *room_);
    room_->m_viewState.comeIn = 0;
    room_->m_currentRoom.flags &= ~0x2u;
    if (c.count == 5000)  // those who leave were listed
      for (int n = 0; n < c.count; ++n) AddUser(300000 + n, u"旧人");
    const size_t listed = room_->m_users.size();
    const int panel = room_->m_memberWnd.m_content.members.MemberCount();
    // A thousand notices a virtual millisecond, the window thread never waiting for the next.
    for (int n = 0; n < c.count; ++n) {
      c.send(n);
      if (n == c.count / 2) room_->SendChatText(u"我在", u"");  // the room answers the user
      if (n % 1000 != 999) continue;
      harness_.Advance(1);
      const ChatFloodBytes held = room_->HeldChatBytes();
      ASSERT_LE(room_->chat_queue().size(), ChatQueue::kCapacity) << n;
      ASSERT_LE(held.queued, ChatFloodBound::kQueued) << n;
      ASSERT_LE(held.views, ChatFloodBound::kViews) << n;
    }
    // Quiet within half a second, plus the tick that finds the queue empty.
    const size_t waiting = room_->chat_queue().size(), work = room_->chat_queue().work();
    int quiet_ms = 0;
    for (; quiet_ms < 5000 && !room_->chat_queue().empty(); quiet_ms += kChatQueueTickMs)
      harness_.Advance(kChatQueueTickMs);
    EXPECT_LE(quiet_ms, 510) << waiting << " lines of " << work << " work waited";
    const std::string told = ViewUtf8(kChatView1);
    EXPECT_TRUE(Has(told, platform::Utf16ToUtf8(c.told).c_str())) << told.substr(told.size() - 600);
    EXPECT_TRUE(Has(told, "无法连接网络")) << "the room's answer to the user was skipped";
    if (c.count == 100000) {
      EXPECT_EQ(room_->MemberTotal(), listed + static_cast<size_t>(c.count));
      EXPECT_LT(room_->m_users.size(), listed + static_cast<size_t>(c.count));
      EXPECT_EQ(room_->m_memberWnd.m_content.members.MemberCount(),
                panel + static_cast<int>(room_->m_users.size() - listed));
      EXPECT_TRUE(Has(told, "成员列表只列出部分成员"));
    }
    if (c.count == 5000) {
      EXPECT_EQ(room_->m_users.size(), listed - static_cast<size_t>(c.count));
    }
  }
}

// The member panel lists the room's own records: a burst of members entering leaves one key a
// member in the panel and no item until a row is asked for; a row shows what the room's record
// holds, a change at the panel's next batch; a member who leaves is no row.
TEST_F(NotifyTest, TheMemberPanelReadsTheRoomsOwnRecords) {
  const MemberList& members = room_->m_memberWnd.m_content.members;
  ASSERT_TRUE(members.ReadsRecords());
  auto notice = [&](uint32_t event, int64_t id, const std::u16string& nick) {
    gep_room_user user;
    user.id = id;
    user.nick = nick;
    gep_msg_276 msg;
    msg.event = event;
    msg.user_lists = {{user}};
    room_->OnUserEnterLeave(msg, record_);
  };
  const int listed = members.MemberCount();
  for (int n = 0; n < 2000; ++n)
    notice(0, 500000 + n, u"客" + platform::Utf8ToUtf16(std::to_string(n)));
  harness_.RunUntilIdle();
  ASSERT_EQ(members.MemberCount(), listed + 2000);
  EXPECT_LE(members.ShownItems(), 256u) << "items only for rows drawn";

  const CString id = FormatUserId(500007);
  auto row_nick = [&] {
    const int at = members.PositionOf(id);
    return at < 0 ? CString(u"(none)") : members.GetItemAt(at)->nick;
  };
  EXPECT_EQ(row_nick(), CString(u"客7"));
  notice(1, 500007, u"改名");
  harness_.RunUntilIdle();
  EXPECT_EQ(User(500007)->nick, CString(u"改名"));
  EXPECT_EQ(row_nick(), CString(u"改名"));
  notice(2, 500007, u"改名");
  harness_.RunUntilIdle();
  EXPECT_EQ(row_nick(), CString(u"(none)"));
  EXPECT_EQ(members.MemberCount(), listed + 1999);
}

}  // namespace
