/*
 * Small stateless helpers for dialogs. Some answer questions asked before a send, others supply
 * note texts and colours, and two paint marks and frames onto a given device context. Where those
 * two select a temporary pen, they put the old one back before theirs is destroyed, as GDI
 * requires.
 */
#include "room/gifts/WorldDialogParts.h"

#include "client/KyComSession.h"
#include "room/core/CChatRoomWnd.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/CheckPicture.h"

namespace {

constexpr int kCheckSide = 22;

}  // namespace

CString ComboTextOf(const CWnd& control) {
  CString text;
  if (control.m_hWnd != nullptr) control.GetWindowText(text);
  return text;
}

bool RoomCanSend(const CChatRoomWnd& room) {
  // The order matters: session() must be known non-null before connection() is called through it.
  return room.m_pOwnUser != nullptr && room.session() != nullptr &&
         room.session()->connection() != nullptr;
}

CString NotConnectedNote() { return u"注：与服务器的连接已断开，未能发送"; }

CString BadCountNote() { return u"注：请输入1到9999之间的数量"; }

COLORREF NoteColour(bool refusal) { return refusal ? RGB(255, 0, 0) : RGB(90, 184, 46); }

void DrawCheckMark(CDC* dc, const CBitmapEx& check, int x, int y, bool ticked) {
  const auto bitmap = static_cast<HBITMAP>(check.GetSafeHandle());
  if (bitmap != nullptr) {
    DrawCheckPicture(dc, check, x, y, false, kCheckSide, kCheckSide);
    if (ticked) DrawCheckPicture(dc, check, x, y, true, kCheckSide, kCheckSide);
    return;
  }
  constexpr int kBox = 12;
  const int top = CheckPictureTop(dc, y, kBox);
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc->SelectObject(&pen);
  DrawRectFrame(dc->m_hDC, CRect(x + 3, top, x + 3 + kBox, top + kBox));
  dc->SelectObject(old_pen);
  // The 6-pixel square sits 3 pixels inside the 12-pixel box: with x at 10 the box starts at 13
  // and the square covers 16 up to 22.
  if (ticked) dc->FillSolidRect(x + 6, top + 3, kBox / 2, kBox / 2, RGB(0, 0, 0));
}

void FrameControl(CDC* dc, const RECT& client, const ButtonSkin& place) {
  if (place.width <= 0 || place.height <= 0) return;
  const int left = client.left + place.x, top = client.top + place.y;
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc->SelectObject(&pen);
  DrawRectFrame(dc->m_hDC, CRect(left - 1, top - 1, left + place.width, top + place.height));
  dc->SelectObject(old_pen);
}
