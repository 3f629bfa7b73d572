// Shared pieces of the room tests: a host window with the chat-room plug-in in it under the
// window harness (virtual clock), sessions that never reach a server, and posting records to
// the room as its session would.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "client/HostMessages.h"
#include "client/HostText.h"
#include "client/KyComSession.h"
#include "client/UserId.h"
#include "platform/base/codepage.h"
#include "platform/ctl/menu.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/posted_records.h"
#include "platform/wnd/test_harness.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/ClosedPort.h"
#include "tests/test_patience.h"

namespace room_test {

// From now on a popup menu chooses `item` the way a user can: only when the menu shows it
// enabled; otherwise the menu is dismissed. `offered` counts the menus that offered it.
inline void ChooseInMenus(UINT item, int* offered) {
  platform::ctl::SetPopupMenuHook([item, offered](const platform::ctl::PopupRequest& r) -> UINT {
    const UINT state = GetMenuState(r.menu, item, MF_BYCOMMAND);
    if (state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED)) != 0) return 0;
    if (offered != nullptr) ++*offered;
    return item;
  });
}

// Takes the next `message` posted to `hwnd` off the queue without handling it, waiting for it
// up to `limit_ms` of real time; other messages stay queued. False when none came.
inline bool TakePosted(HWND hwnd, UINT message, MSG* msg, int limit_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    if (PeekMessageW(msg, hwnd, message, message, PM_REMOVE)) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_POSTMESSAGE);
  }
}

// A session whose one connection attempt has ended (refused on a closed loopback port), so it
// has a current generation; its closed event is taken off the queue and freed, leaving the
// test alone to decide what the room receives.
inline std::unique_ptr<KyComSession> EndedSession(HWND owner) {
  std::vector<ServerEntry> servers{{0, 1, app_test::ClosedPort(), u"127.0.0.1"}};
  auto session = std::make_unique<KyComSession>(owner, u"room", servers, 0);
  session->Connect();
  MSG msg;
  if (TakePosted(owner, WM_SESSION_CLOSED, &msg, plinovo_test::PatientMs(5000)))
    FreeSessionRecord(reinterpret_cast<SessionMessageRecord*>(msg.wParam));
  return session;
}

// Posts a message of `type` with a copy of `payload` to the room, as `session`'s attempt
// `generation` would.
template <typename Record>
bool PostRecord(HWND room, const KyComSession* session, uint64_t generation, uint32_t type,
                const Record& payload, void* context = nullptr) {
  SessionMessageRecord* record =
      NewSessionRecord(0, type, false, &payload, context, kycom_context_header(), generation);
  return platform::wnd::PostRecordMessage(
      room, WM_SESSION_BASE + type, reinterpret_cast<WPARAM>(record),
      reinterpret_cast<LPARAM>(session), &FreeQueuedSessionRecord);
}

inline gep_msg_272 ChatLine(uint32_t kind, const std::u16string& text,
                            const std::u16string& nick = u"bot") {
  gep_msg_272 chat;
  chat.message.user_id = 7;
  chat.message.mode = kind;
  chat.message.srcnick = nick;
  chat.message.message = text;
  return chat;
}

// A member as the chat floods seat their senders: visible, of level and rank 3.
inline RoomUser ChatMember(int64_t id, const char16_t* nick) {
  RoomUser u;
  u.idText = FormatUserId(id);
  u.nick = nick;
  u.level = u.rank = 3;
  u.visible = 1;
  return u;
}

// A window that keeps the host messages and WM_CLOSE it gets (the room's main window and its
// host), frees the heap texts they carry and does not close on WM_CLOSE. Status kinds 0 and 2
// carry a heap text; kind 3 a text that lives to the end of the process.
class RecorderWnd : public CWnd {
 public:
  struct Seen {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    std::u16string text;
  };
  std::vector<Seen> seen;
  size_t Count(UINT message) const {
    size_t n = 0;
    for (const Seen& s : seen) n += s.message == message;
    return n;
  }
  size_t Count(UINT message, WPARAM wparam) const {
    size_t n = 0;
    for (const Seen& s : seen) n += s.message == message && s.wparam == wparam;
    return n;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message >= kFirstHostMessage && message <= kLastHostMessage) {
      Seen s{message, wparam, lparam, {}};
      if (message == WM_ROOM_STATUS_EVENT && (wparam == 0 || wparam == 2)) {
        s.text = HostText(lparam);
        FreeHostText(lparam);
      } else if (message == WM_ROOM_STATUS_EVENT && wparam == 3 && lparam != 0) {
        s.text = reinterpret_cast<const char16_t*>(lparam);
      }
      seen.push_back(s);
      return 0;
    }
    if (message == WM_CLOSE) {
      seen.push_back({message, wparam, lparam, {}});
      return 0;
    }
    return CWnd::WindowProc(message, wparam, lparam);
  }
};

// Lets the room's chat queue show what waits in it, on the virtual clock: its ticks run until it
// is empty and has stopped (every line a view gets waits there once the room is busy).
inline void ShowWaitingLines(platform::wnd::Harness& harness, CChatRoomWnd& room) {
  harness.RunUntilIdle();
  for (int tick = 0; tick < 2000 && (!room.chat_queue().empty() || room.chat_timer_running());
       ++tick)
    harness.Advance(kChatQueueTickMs);
}

// While it lives, lines reach the room's views as the chat queue writes a line it releases: at
// once, whatever the pace (for tests of what a view does with its lines, not of when they come).
class AsReleased {
 public:
  explicit AsReleased(CChatRoomWnd& room) : room_(room) { ++room_.m_releasing; }
  ~AsReleased() { --room_.m_releasing; }
  AsReleased(const AsReleased&) = delete;
  AsReleased& operator=(const AsReleased&) = delete;

 private:
  CChatRoomWnd& room_;
};

// A host window holding the plug-in; the room window has an ended session of its own.
class RoomFixture {
 public:
  RoomFixture() {
    host_.CreateEx(0, nullptr, u"host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700), nullptr, 0);
    plugin_.reset(static_cast<CChatRoom*>(CreateChatRoomPlugin(1, &host_)));
    room_ = plugin_->window();
  }
  ~RoomFixture() {
    if (plugin_) plugin_->Destroy();
  }
  // Gives the room a fresh session and returns its generation.
  uint64_t GiveSession() {
    room_->AdoptSession(EndedSession(room_->m_hWnd));
    return room_->session()->generation();
  }
  template <typename Record>
  bool Post(uint32_t type, const Record& payload, void* context = nullptr) {
    return PostRecord(room_->m_hWnd, room_->session(), room_->session()->generation(), type,
                      payload, context);
  }
  // The view's source once the lines waiting for it are shown.
  CString ViewSource(int view) {
    ShowWaitingLines(harness_, *room_);
    return room_->m_html[view].GetHtmlDocument() != nullptr
               ? room_->m_html[view].GetHtmlDocument()->Source()
               : CString();
  }

  platform::wnd::Harness harness_;
  CWnd host_;
  std::unique_ptr<CChatRoom> plugin_;
  CChatRoomWnd* room_ = nullptr;
};

// The room's login accepted on its connection, as its answer would have it; `shown`: the answer
// applied too (the room in use).
inline void MarkLoggedIn(CChatRoomWnd& room, bool shown) {
  room.m_recovery.Enter(0);
  room.m_recovery.LoginSent(0);
  room.m_recovery.LoggedIn(0);
  if (shown) room.m_recovery.Shown();
}

}  // namespace room_test
