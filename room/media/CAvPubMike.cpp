/*
 * Handles the window messages of a public mike slot, passing the shared work to m_parts and adding
 * the public number in the bottom band. SetPublicValue stores the number and invalidates the band,
 * and OnPaint draws it. OnSize computes m_rcNumber, which both OnPaint and the hit test in
 * OnLButtonDown use, so the drawn field and the clickable one stay the same. OnCreate loads the
 * bitmaps and the font before it creates the children and starts the hover timer.
 */
#include "room/media/CAvPubMike.h"

#include <algorithm>

#include "platform/wnd/CWndDC.h"
#include "room/core/RoomMessages.h"
#include "room/media/AvMedia.h"
#include "room/media/CAVToolDlg.h"
#include "room/media/CAvMikeCtrl.h"
#include "room/media/CAvPopMike.h"
#include "shell/DrawUtil.h"
#include "ui/CSkinDC.h"

namespace {
constexpr COLORREF kNumberColour = RGB(178, 113, 61);
}

BEGIN_MESSAGE_MAP(CAvPubMike, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_MESSAGE(CAVToolDlg::kCommandMessage, OnToolCommand)
ON_MESSAGE(CAvPopMike::kClosedMessage, OnPopOutClosed)
END_MESSAGE_MAP()

CAvPubMike::CAvPubMike(CAvMikeCtrl* ctrl) : m_parts(CAvMikeParts::kPublic, ctrl, this) {}

CAvPubMike::~CAvPubMike() {
  // Has to happen while this class's message map and m_parts still exist, because OnDestroy needs
  // both.
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CAvPubMike::Create(CWnd* parent) {
  // Starts with an empty rectangle; the layout follows from OnSize once the window is given a
  // size. WS_CLIPCHILDREN keeps the frame painting off the video child.
  return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 0, 0, 0},
                      parent, CAvMikeParts::kChildId);
}

int CAvPubMike::OnCreate(LPCREATESTRUCT cs) {
  // Returning -1 makes the window creation fail, so no children or timer are set up.
  if (CWnd::OnCreate(cs) == -1) return -1;
  LoadMikeSkinBitmap(u"avvideobg.bmp", m_bmpFrame);
  LoadMikeSkinBitmap(u"colorbg.bmp", m_bmpColor);
  m_fontNumber.Attach(CreateUIFont(12, FW_BOLD, 0, false));
  m_parts.CreateChildren();
  SetTimer(CAvMikeParts::kHoverTimer, CAvMikeParts::kHoverTimerMs, nullptr);
  return 0;
}

void CAvPubMike::OnDestroy() {
  KillTimer(CAvMikeParts::kHoverTimer);
  m_parts.DestroyChildren();
  CWnd::OnDestroy();
}

void CAvPubMike::SetState(int flags, int visible) {
  // A freed slot drops its number, so the next user does not start with the old one.
  if (flags == kMikeSlotFree) SetPublicValue(0);
  m_parts.ApplyState(flags, visible);
}

void CAvPubMike::SetPublicValue(int value) {
  // Only an upper limit: 12000 is stored as 9999.
  m_nPublicValue = std::min(value, kMaxPublicValue);
  // Before the window exists the value is just kept for the first paint. The invalidated band is
  // 22 pixels high and encloses m_rcNumber: at a client height of 200 it spans 178 to 200, the
  // number 181 to 197.
  if (GetSafeHwnd()) {
    CRect client;
    GetClientRect(&client);
    CRect band(0, client.bottom - 22, client.right, client.bottom);
    InvalidateRect(&band, FALSE);
  }
}

void CAvPubMike::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // Tied to the lower right corner, always 44 x 16: a 240 x 200 client gives left 162, top 181,
  // right 206, bottom 197.
  m_rcNumber = RECT{cx - 78, cy - 19, cx - 34, cy - 3};
  m_parts.OnHostSize(cx, cy);
}

void CAvPubMike::OnTimer(UINT_PTR id) {
  if (id == CAvMikeParts::kHoverTimer) {
    m_parts.OnHoverTimer();
    return;
  }
  CWnd::OnTimer(id);
}

void CAvPubMike::OnLButtonDown(UINT flags, CPoint point) {
  // The order matters: an empty slot ignores the press, m_parts gets it next, and only a result of
  // 0 lets it count as a click on the number.
  if (m_parts.has_user() && m_parts.OnButtonDown(point) == 0 && PtInRect(&m_rcNumber, point)) {
    if (HWND room = AvMedia::room_window())
      ::PostMessageW(room, WM_AV_MIKE_BUTTON, 3, reinterpret_cast<LPARAM>(m_parts.ctrl()));
  }
  CWnd::OnLButtonDown(flags, point);
}

void CAvPubMike::OnLButtonUp(UINT flags, CPoint point) {
  m_parts.OnButtonUp();
  CWnd::OnLButtonUp(flags, point);
}

void CAvPubMike::OnMouseMove(UINT flags, CPoint point) {
  m_parts.OnMouseMove(point);
  CWnd::OnMouseMove(flags, point);
}

LRESULT CAvPubMike::OnToolCommand(WPARAM command, LPARAM) {
  // The result is not used, as this window has no close handling of its own to fall back on.
  m_parts.RunToolCommand(command);
  return 0;
}

LRESULT CAvPubMike::OnPopOutClosed(WPARAM, LPARAM) {
  m_parts.OnPopOutClosed();
  return 0;
}

BOOL CAvPubMike::OnEraseBkgnd(CDC*) { return TRUE; }

void CAvPubMike::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client, m_parts.paint_buffer());
  CAvMikeCtrl* ctrl = m_parts.PaintSlotBody(&dc, static_cast<HBITMAP>(m_bmpFrame.GetSafeHandle()));
  if (!ctrl) return;
  if (HBITMAP color = static_cast<HBITMAP>(m_bmpColor.GetSafeHandle()))
    DrawBitmap(&dc, m_rcNumber.left, m_rcNumber.top, m_rcNumber.right - m_rcNumber.left,
               m_rcNumber.bottom - m_rcNumber.top, color, 0, 0);
  CString number;
  number.Format(u"%d", m_nPublicValue);
  // The insets leave 28 x 12 of the 44 x 16 field for the digits.
  RECT place{m_rcNumber.left + 16, m_rcNumber.top + 1, m_rcNumber.right, m_rcNumber.bottom - 3};
  HGDIOBJ old = dc.SelectObject(m_fontNumber.GetSafeHandle());
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kNumberColour);
  dc.DrawText(number, &place, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // Puts the previous font back so that m_fontNumber is not left selected in the DC.
  dc.SelectObject(old);
  // An empty nick is drawn as the literal text "null".
  m_parts.PaintCaption(&dc, ctrl->GetNick().IsEmpty() ? CString(u"null") : ctrl->GetNick(),
                       kMikeCaptionColour, 63);
}
