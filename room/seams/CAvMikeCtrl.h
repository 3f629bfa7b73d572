// CAvMikeCtrl: the controller of one mike slot of the room (public, private or acting), with
// the windows that show the slot's video. This stand-in has no decoder: it remembers its kind,
// place and visibility and logs the calls, but creates no window and draws nothing.
//
// Ownership: the room window creates the fourteen controllers and deletes them in its destroy
// handler after DestroyWindow. UI thread only.
#pragma once

#include "platform/base/CString.h"
#include "platform/gdi/geometry.h"
#include "room/seams/SeamCallLog.h"

class CWnd;

// The bits of a mike's flag word (CAvMikeCtrl::SetState).
constexpr int kMikeVideoOff = 0x1;
constexpr int kMikeAudioOff = 0x2;
constexpr int kMikeOwn = 0x4;
constexpr int kMikeVideoSwitch = 0x8;
constexpr int kMikeAudioSwitch = 0x10;
constexpr int kMikeKeepSwitch = 0x20;
constexpr int kMikeSkipVideoAudio = 0xC0;
constexpr int kMikeHiddenEntry = 0x100;
constexpr int kMikePrivateEntry = 0x200;
constexpr int kMikeVideoClosed = 0x400;
constexpr int kMikeAudioClosed = 0x800;

class CAvMikeCtrl : public SeamCallLog {
 public:
  CAvMikeCtrl() = default;
  ~CAvMikeCtrl() = default;

  // Kind 1 public, 2 private, 3 acting; `parent` is the room window.
  void CreateWindows(CWnd* parent, int kind);
  void Show(bool show);
  void Move(const RECT& rect);
  RECT GetRect() const { return m_rect; }
  void DestroyWindow();
  // The number shown in the slot's bottom band.
  void SetPublicValue(int value);

  int kind() const { return m_kind; }
  bool shown() const { return m_shown; }
  int public_value() const { return m_publicValue; }

  // The user on the slot (an empty id text: the slot is free) and its decoder channel; a slot
  // of -1 keeps the stored one.
  void SetUser(const CString& idText, const CString& nick, int slot);
  const CString& GetUserIdText() const { return m_strUserId; }
  const CString& GetNick() const { return m_strNick; }
  int GetSlot() const { return m_nSlot; }
  // The mike flag word (kMike* bits); `visible` matters to private mikes only.
  void SetState(int flags, int visible);
  int GetState() const { return m_nState; }
  // Starts decoding the user's stream on the slot's channel (with or without its audio).
  void StartDecode(int streamId, int slot, bool playAudio);

 private:
  CWnd* m_pParent = nullptr;
  int m_kind = 0;
  bool m_shown = true;
  RECT m_rect{};
  int m_publicValue = 0;
  CString m_strUserId;
  CString m_strNick;
  int m_nSlot = 0;
  int m_nState = 0;
};
