/*
 * Stores what the room last told a mike slot, for the getters to return, and logs each change. No
 * call depends on an earlier one, and the stored values stay until overwritten.
 */
#include "room/seams/CAvMikeCtrl.h"

#include <string>

void CAvMikeCtrl::CreateWindows(CWnd* parent, int kind) {
  m_pParent = parent;
  m_kind = kind;
  LogCall("CreateWindows " + std::to_string(kind));
}

void CAvMikeCtrl::Show(bool show) {
  m_shown = show;
  LogCall(std::string("Show ") + (show ? "1" : "0"));
}

void CAvMikeCtrl::Move(const RECT& rect) {
  m_rect = rect;
  LogCall("Move");
}

// Drops only the parent pointer; kind, place and user remain readable, and the object itself is
// still the owner's to delete.
void CAvMikeCtrl::DestroyWindow() {
  m_pParent = nullptr;
  LogCall("DestroyWindow");
}

void CAvMikeCtrl::SetPublicValue(int value) {
  m_publicValue = value;
  LogCall("SetPublicValue " + std::to_string(value));
}

void CAvMikeCtrl::SetUser(const CString& idText, const CString& nick, int slot) {
  m_strUserId = idText;
  m_strNick = nick;
  // After slot 4, a call with -1 leaves m_nSlot at 4, while the log line shows the -1 that was
  // passed.
  if (slot != -1) m_nSlot = slot;
  LogCall("SetUser " + Utf8(idText) + " " + std::to_string(slot));
}

// Only flags is stored; visible reaches the log and nothing else.
void CAvMikeCtrl::SetState(int flags, int visible) {
  m_nState = flags;
  LogCall("SetState " + std::to_string(flags) + " " + std::to_string(visible));
}

void CAvMikeCtrl::StartDecode(int streamId, int slot, bool playAudio) {
  LogCall("StartDecode " + std::to_string(streamId) + " " + std::to_string(slot) + " " +
          (playAudio ? "1" : "0"));
}
