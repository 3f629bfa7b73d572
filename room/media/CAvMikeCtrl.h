// CAvMikeCtrl: one mike slot of the room (public, private or acting). It binds the slot's
// decoder channel and stream to the mike window of its kind, which shows the video, the user's
// name, the level bar and the hover toolbar, and applies the slot's flag word.
//
// Ownership: the room window creates its fourteen controllers and deletes them after
// DestroyWindow. The controller owns its mike window (created by CreateWindows, destroyed by
// DestroyWindow); the media engine's controller list only points at it. UI thread only.
#pragma once

#include <array>
#include <memory>

#include "platform/base/CString.h"
#include "platform/base/win_handles.h"
#include "platform/gdi/geometry.h"

class CWnd;
class CAvPubMike;
class CAvPriMike;
class CAvActMike;

// The bits of a mike's flag word (CAvMikeCtrl::SetState, GetState and WM_AV_MIKE_STATE's
// lParam). -1 instead of a flag word means: the slot became free.
constexpr int kMikeVideoOff = 0x1;
constexpr int kMikeAudioOff = 0x2;
constexpr int kMikeOwn = 0x4;
constexpr int kMikeVideoSwitch = 0x8;
constexpr int kMikeAudioSwitch = 0x10;
constexpr int kMikeKeepSwitch = 0x20;
constexpr int kMikeSkipVideo = 0x40;
constexpr int kMikeSkipAudio = 0x80;
constexpr int kMikeSkipVideoAudio = kMikeSkipVideo | kMikeSkipAudio;
constexpr int kMikeHiddenEntry = 0x100;
constexpr int kMikePrivateEntry = 0x200;
constexpr int kMikeVideoClosed = 0x400;
constexpr int kMikeAudioClosed = 0x800;
constexpr int kMikeSlotFree = -1;

// The kinds of mike slot.
constexpr int kMikeKindPublic = 1;
constexpr int kMikeKindPrivate = 2;
constexpr int kMikeKindActing = 3;

// Nine level cells of a block of sound, each 0..100.
using MikeLevels = std::array<int, 9>;

class CAvMikeCtrl {
 public:
  CAvMikeCtrl();
  ~CAvMikeCtrl();
  CAvMikeCtrl(const CAvMikeCtrl&) = delete;
  CAvMikeCtrl& operator=(const CAvMikeCtrl&) = delete;

  // Kind 1 public, 2 private, 3 acting; `parent` is the room window. Joins the engine's
  // controller list, creates the engine's preview window once per process and the kind's mike
  // window. False for another kind.
  BOOL CreateWindows(int kind, CWnd* parent);
  // Destroys the mike window and forgets the user.
  void DestroyWindow();

  // Starts decoding stream `streamId` on decoder channel `slot` into the mike window's video
  // child, with the slot's audio played or not. The library's result; 0 without a decoder or
  // a drawing window.
  int StartDecode(int streamId, int slot, bool playAudio);
  // The user on the slot (an empty id text: the slot is free) and its decoder channel; a slot
  // of -1 keeps the stored one.
  void SetUser(const CString& idText, const CString& nick, int slot);
  // The mike flag word (kMike* bits, or kMikeSlotFree); `visible` matters to private mikes.
  void SetState(int flags, int visible);
  // The mike window's flag word; for a hidden private mike the toolbar's copy (2 without a
  // toolbar window); 0 without a mike window.
  int GetState() const;
  // Shows (true) or hides the mike window. A public mike is never hidden; while the room's
  // top-level window is minimised a private or acting mike is not shown.
  void Show(bool show);
  // Places the window with its top-left corner (public, private) or top-right corner (acting)
  // at (x, y); with keepSize the window keeps its present size.
  void Move(int x, int y, int width, int height, bool keepSize = false);
  RECT GetRect() const { return m_rect; }
  // The number shown in the public mike's bottom band.
  void SetPublicValue(int value);
  // Asks the decoder for a picture of the slot's video; a picture is posted to the room
  // window as WM_AV_SNAPSHOT (a heap copy the room frees).
  void Snapshot();
  // Hands the slot's level cells to the mike window's level bar.
  void SetLevels(const MikeLevels& levels);

  const CString& GetUserIdText() const { return m_strUserId; }
  const CString& GetNick() const { return m_strNick; }
  int GetSlot() const { return m_nSlot; }
  int GetStreamId() const { return m_nStreamId; }
  int kind() const { return m_nKind; }
  // The last Show request: 4 shown without activation, 0 hidden.
  int GetShowCmd() const { return m_nShowCmd; }
  bool shown() const { return m_nShowCmd != 0; }
  HWND GetDrawWindow() const { return m_hDrawWnd; }
  // The kind's mike window, or null.
  CWnd* GetMikeWindow() const;
  CWnd* GetParentWindow() const { return m_pParent; }
  CAvPubMike* GetPubMike() const { return m_pPubMike.get(); }
  CAvPriMike* GetPriMike() const { return m_pPriMike.get(); }
  CAvActMike* GetActMike() const { return m_pActMike.get(); }

 private:
  CString m_strUserId;
  CString m_strNick;
  int m_nShowCmd = 0;
  int m_nSlot = 0;
  int m_nStreamId = 0;
  HWND m_hDrawWnd = nullptr;
  RECT m_rect{};
  int m_nKind = 0;
  CWnd* m_pParent = nullptr;
  std::unique_ptr<CAvPubMike> m_pPubMike;
  std::unique_ptr<CAvPriMike> m_pPriMike;
  std::unique_ptr<CAvActMike> m_pActMike;
};
