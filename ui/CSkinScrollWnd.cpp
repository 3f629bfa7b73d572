/*
 * Wraps a control in a frame window with two skinned scroll bars and keeps both sides in step.
 * SkinWndScroll builds the frame, moves the control into its inner window and replaces the
 * control's window procedure. From then on HookWndProc lets the control handle each message first
 * and then updates the bars or their placement, while requests from the bars travel through Scroll
 * to the control. The control's user data holds the link to the frame, and m_bOp marks the times
 * when the frame itself drives the control, so that its own actions are not handled twice.
 */
#include "ui/CSkinScrollWnd.h"

#include <algorithm>

#include "platform/ctl/controls.h"
#include "platform/ctl/scroll.h"
#include "platform/wnd/CWndDC.h"

namespace {
constexpr DWORD kLeftScrollBar = 0x00004000;  // WS_EX_LEFTSCROLLBAR
}  // namespace

BEGIN_MESSAGE_MAP(CSkinScrollWnd, CWnd)
ON_WM_SIZE()
ON_WM_VSCROLL()
ON_WM_HSCROLL()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(WM_SKIN_SCROLL_LAYOUT, OnLayout)
END_MESSAGE_MAP()

CSkinScrollWnd::CSkinScrollWnd() = default;
CSkinScrollWnd::~CSkinScrollWnd() = default;

CSkinScrollWnd* CSkinScrollWnd::FromControl(HWND control) {
  if (!control || !::IsWindow(control)) return nullptr;
  // The pointer is read back as the same base type that SkinWndScroll stored, since a cast
  // straight to the derived class could give a different address. The control's user data is
  // therefore taken up by the frame.
  auto* frame = reinterpret_cast<SkinScrollFrame*>(::GetWindowLongPtrW(control, GWLP_USERDATA));
  return frame ? static_cast<CSkinScrollWnd*>(frame) : nullptr;
}

// Returns nullptr and changes nothing for a missing window or bitmap, a picture too narrow for 9
// columns, or a control whose user data is already set. The skin handle is shared with both bars
// and not copied, so it must outlive them.
CSkinScrollWnd* SkinWndScroll(CWnd* control, HBITMAP skin) {
  if (!control || !control->m_hWnd || !::IsWindow(control->m_hWnd) || !skin) return nullptr;
  BITMAP bm{};
  if (!::GetObjectW(skin, sizeof(bm), &bm) || bm.bmWidth < 9) return nullptr;
  HWND hwnd = control->m_hWnd;
  if (CSkinScrollWnd::FromControl(hwnd)) return nullptr;  // already wrapped

  auto* frame = new CSkinScrollWnd;
  frame->m_hBmpScroll = skin;
  frame->m_nScrollWid = bm.bmWidth / 9;
  CWnd* parent = control->GetParent();
  CRect rc;
  control->GetWindowRect(&rc);
  if (parent) parent->ScreenToClient(&rc);
  const UINT id = static_cast<UINT>(control->GetDlgCtrlID());
  const DWORD style = control->GetStyle();
  const DWORD ex_style = control->GetExStyle();
  DWORD frame_style = WS_CHILD | 0x100;
  if (style & WS_VISIBLE) frame_style |= WS_VISIBLE;
  const DWORD frame_ex = (ex_style & WS_EX_TOOLWINDOW) ? (WS_EX_TOPMOST | WS_EX_TOOLWINDOW) : 0;
  // The border moves from the control to the frame, and the rectangle shrinks by both border
  // widths. The client edge below is treated the same way.
  if (style & WS_BORDER) {
    frame_style |= WS_BORDER;
    control->ModifyStyle(WS_BORDER, 0, SWP_FRAMECHANGED);
    rc.right -= 2 * ::GetSystemMetrics(SM_CXBORDER);
    rc.bottom -= 2 * ::GetSystemMetrics(SM_CYBORDER);
  }
  DWORD frame_ex_all = frame_ex;
  if (ex_style & WS_EX_CLIENTEDGE) {
    frame_ex_all |= WS_EX_CLIENTEDGE;
    control->ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_FRAMECHANGED);
    rc.right -= 2 * ::GetSystemMetrics(SM_CXEDGE);
    rc.bottom -= 2 * ::GetSystemMetrics(SM_CYEDGE);
  }
  platform::ctl::RegisterStaticClass();
  const CRect none(0, 0, 0, 0);
  // The chain stops at the first failure, and the children come after the frame because they need
  // it as parent. The bars start hidden and empty; OnControlNcCalcSize places and shows them.
  bool ok = frame->CreateEx(frame_ex_all, CWnd::DefaultClassName(), u"SkinScrollBarFrame",
                            frame_style, rc, parent, id) &&
            frame->m_wndLimit.Create(WC_STATICW, nullptr, WS_CHILD | WS_VISIBLE, none, frame,
                                     CSkinScrollWnd::kLimitId) &&
            frame->m_sbHorz.Create(WS_CHILD, none, frame, CSkinScrollWnd::kHorzBarId) &&
            frame->m_sbVert.Create(WS_CHILD | SBS_VERT, none, frame, CSkinScrollWnd::kVertBarId);
  if (!ok) {
    // The frame's own window (if any) goes with the object.
    delete frame;
    return nullptr;
  }
  frame->m_sbHorz.SetBitmap(skin);
  frame->m_sbVert.SetBitmap(skin);
  frame->m_hWndCtrl = hwnd;
  ::SetParent(hwnd, frame->m_wndLimit.m_hWnd);
  ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(static_cast<SkinScrollFrame*>(frame)));
  // The user data has to be in place before the procedure is replaced: without it HookWndProc
  // finds no frame and passes messages to DefWindowProcW instead of the control's own procedure.
  frame->m_funOldProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
      hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CSkinScrollWnd::HookWndProc)));
  // The control is then sized to fill the frame with SWP_FRAMECHANGED, which makes it recalculate
  // its client area; the hook is installed by now and lays out the bars from that.
  CRect client;
  frame->GetClientRect(&client);
  frame->m_wndLimit.MoveWindow(0, 0, client.Width(), client.Height(), FALSE);
  ::SetWindowPos(hwnd, nullptr, 0, 0, client.Width(), client.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // The bars follow the control's scroll state as it changes.
  platform::ctl::WatchScrollState(hwnd, [hwnd](int bar) {
    // The frame is looked up anew at each call rather than captured, because it may be gone while
    // the control lives on.
    if (CSkinScrollWnd* skinned = CSkinScrollWnd::FromControl(hwnd)) skinned->FollowControl(bar);
  });
  return frame;
}

LRESULT CSkinScrollWnd::HookWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  CSkinScrollWnd* frame = FromControl(hwnd);
  if (!frame) return ::DefWindowProcW(hwnd, message, wparam, lparam);
  // The old procedure goes first, so the code below sees the client rectangle and scroll state the
  // control has settled on.
  const LRESULT result = ::CallWindowProcW(frame->m_funOldProc, hwnd, message, wparam, lparam);
  frame = FromControl(hwnd);  // the control's own handling may have unskinned it
  if (!frame || frame->m_bOp) return result;
  switch (message) {
    case WM_DESTROY:
      // A parent gets WM_DESTROY before its children, so this flag is already set when the frame
      // is being destroyed and the control goes with it.
      if (frame->dying_) {
        // The frame is going down with its parent: unhook only; the frame deletes itself when
        // its window is gone.
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(frame->m_funOldProc));
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        frame->m_hWndCtrl = nullptr;
        frame->self_delete_ = true;
      } else {
        UnskinWndScroll(hwnd);
      }
      break;
    case WM_ERASEBKGND:
      frame->SyncBar(SB_VERT, true);
      frame->SyncBar(SB_HORZ, true);
      break;
    case WM_NCCALCSIZE:
      // Only with a nonzero wparam does lparam point to an NCCALCSIZE_PARAMS.
      if (wparam) frame->OnControlNcCalcSize(reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam));
      break;
    default:
      break;
  }
  return result;
}

void CSkinScrollWnd::SyncBar(int which, bool enable_by_page) {
  if (!m_hWndCtrl) return;
  const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(m_hWndCtrl, GWL_STYLE));
  if (!(style & (which == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) return;
  CSkinScrollBar& bar = which == SB_VERT ? m_sbVert : m_sbHorz;
  // During a drag the bar follows the mouse, so the control's position must not be pushed into it.
  if (!bar.m_hWnd || bar.IsDragging()) return;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  if (!::GetScrollInfo(m_hWndCtrl, which, &info)) return;
  const SCROLLINFO& mine = bar.Info();
  // Unchanged values are skipped, which spares the bar a repaint.
  if (info.nMin != mine.nMin || info.nMax != mine.nMax || info.nPos != mine.nPos ||
      info.nPage != mine.nPage) {
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    bar.SetScrollInfo(&info, TRUE);
    // With range 0 to 99, a page of 100 disables the bar because everything fits; a page of 20
    // enables it.
    if (enable_by_page) bar.EnableWindow(info.nMax >= static_cast<int>(info.nPage));
  }
}

// Runs after the control has computed its new client rectangle, and cuts the strips for the skin
// bars from it. With 16-pixel cells and a right-hand bar, a client 200 wide becomes 184.
void CSkinScrollWnd::OnControlNcCalcSize(NCCALCSIZE_PARAMS* params) {
  if (!params) return;
  const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(m_hWndCtrl, GWL_STYLE));
  const DWORD ex = static_cast<DWORD>(::GetWindowLongPtrW(m_hWndCtrl, GWL_EXSTYLE));
  const bool left = (ex & kLeftScrollBar) != 0;
  const bool vert = (style & WS_VSCROLL) != 0;
  const bool horz = (style & WS_HSCROLL) != 0;
  const int w = m_nScrollWid;
  // The window layer reserves no room for system bars (their width is 0 here), so giving the
  // skin bar its room takes w off the control's client area, where Windows would narrow its
  // own b-wide bar down to w.
  const int b = 0;
  RECT& rc = params->rgrc[0];
  if (vert) {
    if (left)
      rc.left -= b - w;
    else
      rc.right += b - w;
  }
  if (horz) rc.bottom += b - w;
  // Place the skin bars in frame coordinates (the control sits at the inner window's origin).
  RECT client = rc;
  POINT origin{0, 0};
  ::MapWindowPoints(::GetParent(m_hWndCtrl), m_hWnd, &origin, 1);
  ::OffsetRect(&client, origin.x, origin.y);
  if (vert) {
    const int x = left ? client.left - w : client.right;
    m_sbVert.SetWindowPos(nullptr, x, 0, w, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (horz) {
    const int x = left ? client.left : 0;
    m_sbHorz.SetWindowPos(nullptr, x, client.bottom,
                          std::max(0, static_cast<int>(client.right) - x), w,
                          SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Both bars are hidden first, so one whose style the control has dropped disappears.
  m_sbVert.ShowWindow(SW_HIDE);
  m_sbHorz.ShowWindow(SW_HIDE);
  if (vert) m_sbVert.ShowWindow(SW_SHOW);
  if (horz) m_sbHorz.ShowWindow(SW_SHOW);
  m_nAngleType = (vert && horz) ? (left ? 1 : 2) : 0;
  // Posted, not called, so that the control is moved only after its size calculation has finished.
  PostMessage(WM_SKIN_SCROLL_LAYOUT, vert ? 1 : 0, left ? 1 : 0);
}

LRESULT CSkinScrollWnd::OnLayout(WPARAM wparam, LPARAM lparam) {
  if (!m_hWndCtrl || !::IsWindow(m_hWndCtrl)) return 0;
  // While this is set, the hook passes on messages caused by the moves below without acting on
  // them, so they cannot start another layout.
  m_bOp = TRUE;
  CRect rc;
  GetClientRect(&rc);
  const int w = m_nScrollWid;
  int control_x = 0;
  if (m_sbHorz.IsWindowVisible()) rc.bottom -= w;
  if (wparam) {
    if (lparam) {
      rc.left += w;
      // The inner window starts one cell to the right and the control moves back by the same
      // amount. Its reserved strip is thus clipped away, and its client area begins at the inner
      // window's left edge.
      control_x = -w;
    } else {
      rc.right -= w;
    }
  }
  m_wndLimit.MoveWindow(rc.left, rc.top, std::max(0, rc.Width()), std::max(0, rc.Height()), TRUE);
  ::SetWindowPos(m_hWndCtrl, nullptr, control_x, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_bOp = FALSE;
  Invalidate(FALSE);
  return 0;
}

void CSkinScrollWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // The inner window does not exist yet when a size message arrives during the frame's creation.
  if (cx && cy && m_wndLimit.m_hWnd) m_wndLimit.MoveWindow(0, 0, cx, cy, TRUE);
}

// The control gets a zero lParam, as if its own window bar had sent the request. Afterwards its
// resulting state is copied to the skin bar, except while tracking, when the thumb belongs to the
// mouse. A null bar means there is nothing to update.
void CSkinScrollWnd::Scroll(UINT message, UINT code, UINT pos, CScrollBar* bar) {
  if (!m_hWndCtrl) return;
  m_bOp = TRUE;
  ::SendMessageW(m_hWndCtrl, message, MAKEWPARAM(static_cast<int>(code), static_cast<int>(pos)), 0);
  m_bOp = FALSE;
  if (code == SB_THUMBTRACK || !bar) return;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  if (::GetScrollInfo(m_hWndCtrl, message == WM_VSCROLL ? SB_VERT : SB_HORZ, &info))
    bar->SetScrollInfo(&info, TRUE);
}

void CSkinScrollWnd::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  // The bar passed in shows only that a bar sent the message; the frame's own member is the one
  // updated.
  Scroll(WM_VSCROLL, code, pos, bar ? &m_sbVert : nullptr);
}
void CSkinScrollWnd::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  Scroll(WM_HSCROLL, code, pos, bar ? &m_sbHorz : nullptr);
}

void CSkinScrollWnd::OnTimer(UINT_PTR id) { CWnd::OnTimer(id); }

void CSkinScrollWnd::FollowControl(int bar) {
  // While the frame drives the control it brings the bar up to date itself afterwards.
  if (!m_hWndCtrl || m_bOp) return;
  SyncBar(bar, false);
}

void CSkinScrollWnd::OnPaint() {
  CPaintDC dc(this);
  if (m_nAngleType == 0 || !m_hBmpScroll) return;
  CRect rc;
  GetClientRect(&rc);
  const int w = m_nScrollWid;
  CDC skin;
  skin.CreateCompatibleDC(&dc);
  HGDIOBJ old = skin.SelectObject(static_cast<HGDIOBJ>(m_hBmpScroll));
  // Type 2 puts the corner square at the lower right from row 0, type 1 at the lower left from row
  // 1. With 16-pixel cells they are read from (128, 0) and (128, 16).
  const int x = m_nAngleType == 2 ? rc.right - w : 0;
  const int row = m_nAngleType == 2 ? 0 : 1;
  dc.BitBlt(x, rc.bottom - w, w, w, &skin, 8 * w, row * w, SRCCOPY);
  skin.SelectObject(old);
}

void CSkinScrollWnd::OnDestroy() {
  // Set before the children are destroyed, so that HookWndProc only unhooks when the control's own
  // WM_DESTROY comes.
  dying_ = true;
  CWnd::OnDestroy();
}

void CSkinScrollWnd::PostNcDestroy() {
  // The flag is set only when the control went down with the frame. Nothing may touch the object
  // after this.
  if (self_delete_) delete this;
}
