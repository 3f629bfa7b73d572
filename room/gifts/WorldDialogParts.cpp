#include "room/gifts/WorldDialogParts.h"

#include "client/KyComSession.h"
#include "room/core/CChatRoomWnd.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"

namespace {

constexpr int kCheckSide = 22;

}  // namespace

CString ComboTextOf(const CWnd& control) {
  CString text;
  if (control.m_hWnd != nullptr) control.GetWindowText(text);
  return text;
}

bool RoomCanSend(const CChatRoomWnd& room) {
  return room.m_pOwnUser != nullptr && room.session() != nullptr &&
         room.session()->connection() != nullptr;
}

CString NotConnectedNote() { return u"注：与服务器的连接已断开，未能发送"; }

CString BadCountNote() { return u"注：请输入1到9999之间的数量"; }

COLORREF NoteColour(bool refusal) { return refusal ? RGB(255, 0, 0) : RGB(90, 184, 46); }

void DrawCheckMark(CDC* dc, const CBitmapEx& check, int x, int y, bool ticked) {
  const auto bitmap = static_cast<HBITMAP>(check.GetSafeHandle());
  if (bitmap != nullptr) {
    DrawBitmapTransparent(dc, x, y, kCheckSide, kCheckSide, bitmap, 0, 0, kSkinKeyColor);
    if (ticked)
      DrawBitmapTransparent(dc, x, y, kCheckSide, kCheckSide, bitmap, kCheckSide, 0, kSkinKeyColor);
    return;
  }
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc->SelectObject(&pen);
  DrawRectFrame(dc->m_hDC, CRect(x + 3, y + 3, x + 15, y + 15));
  dc->SelectObject(old_pen);
  if (ticked) dc->FillSolidRect(x + 6, y + 6, 6, 6, RGB(0, 0, 0));
}

void FrameControl(CDC* dc, const RECT& client, const ButtonSkin& place) {
  if (place.width <= 0 || place.height <= 0) return;
  const int left = client.left + place.x, top = client.top + place.y;
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc->SelectObject(&pen);
  DrawRectFrame(dc->m_hDC, CRect(left - 1, top - 1, left + place.width, top + place.height));
  dc->SelectObject(old_pen);
}
