// The room's "高级设置" media dialog as the room window sees it. The dialog itself (mixer, voice
// and video pages) belongs to the options; the program installs its factory before any room
// window exists, so the room reaches the dialog without knowing its pages.
//
// The dialog tells the room window that created it (its owner) of master and microphone volume
// changes with WM_ROOM_FORWARD_MEDIA (kForwardMicVolume or kForwardSpeakerVolume, position).
// UI thread only.
#pragma once

#include <memory>

#include "platform/base/win_types.h"

class CWnd;

constexpr UINT WM_ROOM_FORWARD_MEDIA = 0x483;  // passed on to the option strip
constexpr WPARAM kForwardMicVolume = 1;
constexpr WPARAM kForwardSpeakerVolume = 2;

class IRoomMediaDialog {
 public:
  virtual ~IRoomMediaDialog() = default;
  // Makes the dialog, hidden, with `room` as its owner.
  virtual BOOL Create(CWnd* room) = 0;
  virtual bool HasWindow() const = 0;
  virtual CWnd& Window() = 0;
  // Kind 1 the playback microphone line, 2 the playback destination; other kinds 0.
  virtual int GetVolume(int kind) = 0;
  // Kind 1 the playback microphone line, 2 the playback destination; other kinds 1.
  virtual int GetMute(int kind) = 0;
  // Mutes (1) or unmutes (0) the microphone on the playback and the recording mixer; 1.
  virtual int SetDeviceState(int muted) = 0;
};

using RoomMediaDialogFactory = std::unique_ptr<IRoomMediaDialog> (*)();

void SetRoomMediaDialogFactory(RoomMediaDialogFactory factory);
// A new dialog object (no window yet), or null when no factory is installed.
std::unique_ptr<IRoomMediaDialog> CreateRoomMediaDialog();
