// A room shown on the desktop for the benchmarks that measure on a display: a host window with
// the chat-room plug-in in it and an ended session, on the real clock (no harness), with the
// presenter attached. Create it after XvfbDisplay, on the UI thread.
#pragma once

#include <memory>

#include "platform/present/present.h"
#include "tests/room/RoomTestSupport.h"

namespace bench {

class ShownRoom {
 public:
  ShownRoom() {
    attached_ = platform::present::Attach();
    host_.CreateEx(0, nullptr, u"host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1000, 700), nullptr, 0);
    plugin_.reset(static_cast<CChatRoom*>(CreateChatRoomPlugin(1, &host_)));
    room_ = plugin_->window();
    room_->AdoptSession(room_test::EndedSession(room_->m_hWnd));
    host_.ShowWindow(SW_SHOW);
    plugin_->MoveWindow(CRect(0, 0, 1000, 700), TRUE);
  }
  ~ShownRoom() {
    plugin_->Destroy();
    plugin_.reset();
    host_.DestroyWindow();
    platform::present::Detach();
  }
  ShownRoom(const ShownRoom&) = delete;
  ShownRoom& operator=(const ShownRoom&) = delete;

  // False when the windows stay headless (no display could be used).
  bool shown() const { return attached_; }

  CWnd host_;
  std::unique_ptr<CChatRoom> plugin_;
  CChatRoomWnd* room_ = nullptr;

 private:
  bool attached_ = false;
};

}  // namespace bench
