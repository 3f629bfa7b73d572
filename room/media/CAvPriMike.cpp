/*
 * Handles the window messages of a private mike slot and hands most of them to m_parts, adding the
 * dialog's life cycle, its show rules and its closing. OnInitDialog builds the children and starts
 * the hover timer, and OnDestroy undoes both. OnWindowPosChanging and OnShowWindow keep the
 * window, its toolbar and its video in line with HiddenByRules. The toolbar's close command and
 * the system close both end in CloseMike, which hides the window but does not destroy it.
 */
#include "room/media/CAvPriMike.h"

#include "platform/wnd/CWndDC.h"
#include "room/core/RoomMessages.h"
#include "room/media/AvMedia.h"
#include "room/media/CAVToolDlg.h"
#include "room/media/CAvMikeCtrl.h"
#include "room/media/CAvPopMike.h"
#include "room/media/CAvVideoWnd.h"
#include "shell/DrawUtil.h"
#include "ui/CSkinDC.h"

BEGIN_MESSAGE_MAP(CAvPriMike, CDialog)
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_SHOWWINDOW()
ON_WM_WINDOWPOSCHANGING()
ON_WM_SYSCOMMAND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_MESSAGE(CAVToolDlg::kCommandMessage, OnToolCommand)
ON_MESSAGE(CAvPopMike::kClosedMessage, OnPopOutClosed)
END_MESSAGE_MAP()

CAvPriMike::CAvPriMike(CAvMikeCtrl* ctrl)
    : CDialog(kTemplateId, nullptr), m_parts(CAvMikeParts::kPrivate, ctrl, this) {
  // Runs here so that it is done before Create asks for kTemplateId.
  RegisterMikeDialogTemplates();
}

CAvPriMike::~CAvPriMike() {
  // Destroyed here, not in a base destructor: this class's message map and m_parts still exist, so
  // OnDestroy runs and can use them.
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CAvPriMike::Create(CWnd* owner) { return CDialog::Create(kTemplateId, owner); }

BOOL CAvPriMike::OnInitDialog() {
  CDialog::OnInitDialog();
  LoadMikeSkinBitmap(u"avvideobg.bmp", m_bmpFrame);
  m_parts.CreateChildren();
  CRect client;
  GetClientRect(&client);
  // Posted, not sent, so that OnSize lays out the children after this handler has returned, when
  // they all exist.
  PostMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
  ShowWindow(SW_SHOWNOACTIVATE);
  SetTimer(CAvMikeParts::kHoverTimer, CAvMikeParts::kHoverTimerMs, nullptr);
  return TRUE;
}

void CAvPriMike::OnDestroy() {
  KillTimer(CAvMikeParts::kHoverTimer);
  m_parts.DestroyChildren();
  CDialog::OnDestroy();
}

void CAvPriMike::SetState(int flags, int visible) { m_parts.ApplyState(flags, visible); }

void CAvPriMike::ShowMike(int command) { m_parts.ShowHost(command); }

// Windows reads the structure back after this message, so clearing the flag cancels the show while
// a move or resize in the same call still goes through.
void CAvPriMike::OnWindowPosChanging(WINDOWPOS* pos) {
  // A free slot, or one the room hid, is never shown.
  if (pos && (pos->flags & SWP_SHOWWINDOW) && HiddenByRules()) pos->flags &= ~SWP_SHOWWINDOW;
  CDialog::OnWindowPosChanging(pos);
}

void CAvPriMike::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  // The toolbar is hidden by its own call, and the early return keeps the video from being shown
  // in a slot that must stay hidden.
  if (HiddenByRules()) {
    if (CAVToolDlg* toolbar = m_parts.toolbar(); toolbar && toolbar->GetSafeHwnd())
      toolbar->ShowWindow(SW_HIDE);
    return;
  }
  CAvVideoWnd* video = m_parts.video();
  if (show && m_parts.video_shown() && m_parts.show_command() == SW_SHOWNOACTIVATE && video &&
      video->GetSafeHwnd())
    video->ShowWindow(SW_SHOWNOACTIVATE);
}

void CAvPriMike::CloseMike() {
  int flags = m_parts.flags();
  // On the user's own mike the skip flag is cleared, on a watched one it is set. Either way both
  // closed bits go and 0x100 is added, so a watched mike with kMikeVideoClosed ends with
  // kMikeSkipVideoAudio and kClosedByViewer, its other bits unchanged.
  if (flags & kMikeOwn)
    flags &= ~kMikeSkipVideoAudio;
  else
    flags |= kMikeSkipVideoAudio;
  flags &= ~(kMikeVideoClosed | kMikeAudioClosed);
  if (HWND room = AvMedia::room_window())
    ::PostMessageW(room, WM_AV_PRIVATE_MIKE, reinterpret_cast<WPARAM>(m_parts.ctrl()), 3);
  m_parts.set_flags(flags | kClosedByViewer);
  // Queued to this window itself, so OnPopOutClosed runs from the message loop and not in the
  // middle of this method.
  PostMessage(CAvPopMike::kClosedMessage, 0, 0);
  if (CAVToolDlg* toolbar = m_parts.toolbar(); toolbar && toolbar->GetSafeHwnd())
    toolbar->ShowWindow(SW_HIDE);
  // The controller does the hiding when there is one; ShowMike is the fallback without it.
  if (CAvMikeCtrl* ctrl = m_parts.ctrl())
    ctrl->Show(false);
  else
    ShowMike(SW_HIDE);
  m_parts.ReleasePopOut();
}

void CAvPriMike::OnSysCommand(UINT id, LPARAM lparam) {
  // The system uses the low four bits of the id itself, so they are masked off: 0xF063 still
  // counts as SC_CLOSE (0xF060). Returning without the base call prevents the default close.
  if ((id & 0xFFF0) == SC_CLOSE) {
    CloseMike();
    return;
  }
  CDialog::OnSysCommand(id, lparam);
}

void CAvPriMike::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  m_parts.OnHostSize(cx, cy);
}

void CAvPriMike::OnTimer(UINT_PTR id) {
  if (id == CAvMikeParts::kHoverTimer) {
    m_parts.OnDraggableHoverTimer();
    return;
  }
  CDialog::OnTimer(id);
}

void CAvPriMike::OnLButtonDown(UINT flags, CPoint point) {
  m_parts.OnDraggableButtonDown(point);
  CDialog::OnLButtonDown(flags, point);
}

void CAvPriMike::OnLButtonUp(UINT flags, CPoint point) {
  m_parts.OnButtonUp();
  CDialog::OnLButtonUp(flags, point);
}

void CAvPriMike::OnMouseMove(UINT flags, CPoint point) {
  m_parts.OnMouseMove(point);
  CDialog::OnMouseMove(flags, point);
}

LRESULT CAvPriMike::OnToolCommand(WPARAM command, LPARAM) {
  // m_parts gets each command first; CloseMike runs only for a kClose that it did not handle.
  if (!m_parts.RunToolCommand(command) && command == CAVToolDlg::kClose) CloseMike();
  return 0;
}

LRESULT CAvPriMike::OnPopOutClosed(WPARAM, LPARAM) {
  m_parts.OnPopOutClosed();
  return 0;
}

// TRUE tells Windows the background is done, which avoids flicker before the buffered OnPaint.
BOOL CAvPriMike::OnEraseBkgnd(CDC*) { return TRUE; }

void CAvPriMike::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client, m_parts.paint_buffer());
  CAvMikeCtrl* ctrl = m_parts.PaintSlotBody(&dc, static_cast<HBITMAP>(m_bmpFrame.GetSafeHandle()));
  // Without a controller to name there is no caption. Otherwise id text 10023 and nick Anna give
  // "10023(Anna)".
  if (!ctrl) return;
  CString caption;
  caption.Format(u"%s(%s)", ctrl->GetUserIdText().GetString(), ctrl->GetNick().GetString());
  m_parts.PaintCaption(&dc, caption, kMikeCaptionColour, 33);
}
