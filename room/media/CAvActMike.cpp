/*
 * Runs the acting mike's window through two looks, the full mike view and a small animated bar,
 * with m_bCollapsed choosing what the paint, mouse and timer handlers do. Work shared with the
 * other mike windows goes to m_parts, which calls back through on_expand when this window should
 * grow. Collapse, Expand and the click in OnLButtonDown change the flag, the size and the
 * animation timer together, so a new way between the looks has to do the same. Requests to show
 * the window meet the show rules in OnWindowPosChanging.
 */
#include "room/media/CAvActMike.h"

#include "platform/ctl/resource.h"
#include "platform/wnd/CWndDC.h"
#include "platform/wnd/input.h"
#include "room/media/AvMedia.h"
#include "room/media/CAVToolDlg.h"
#include "room/media/CAvMikeCtrl.h"
#include "room/media/CAvVideoWnd.h"
#include "shell/DrawUtil.h"
#include "shell/WindowRegion.h"
#include "ui/CSkinDC.h"
#include "ui/SkinPaths.h"

namespace {
constexpr UINT kAnimationMs = 300;
constexpr COLORREF kActingCaptionColour = RGB(255, 255, 255);
}  // namespace

BEGIN_MESSAGE_MAP(CAvActMike, CDialog)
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
ON_WM_MOUSELEAVE()
ON_MESSAGE(CAVToolDlg::kCommandMessage, OnToolCommand)
END_MESSAGE_MAP()

CAvActMike::CAvActMike(CAvMikeCtrl* ctrl)
    : CDialog(kTemplateId, nullptr), m_parts(CAvMikeParts::kActing, ctrl, this) {
  RegisterMikeDialogTemplates();
  // The lambda keeps a bare this; it is stored in m_parts, a member, so it goes when this object
  // does.
  m_parts.on_expand = [this] { Expand(); };
}

// Destroying the window here, not in the base destructor, lets OnDestroy run for this class while
// m_parts is still alive.
CAvActMike::~CAvActMike() {
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CAvActMike::Create(CWnd* owner) { return CDialog::Create(kTemplateId, owner); }

BOOL CAvActMike::OnInitDialog() {
  CDialog::OnInitDialog();
  m_bmpFrame.Attach(LoadBitmapW(nullptr, MAKEINTRESOURCEW(kFrameBitmapId)));
  m_bmpBar.Attach(LoadBitmapW(nullptr, MAKEINTRESOURCEW(kBarBitmapId)));
  m_gifActing.Load(GetSkinImagePath(GetSkinRootFolder(), u"ActActingNow.gif"));
  m_parts.CreateChildren();
  CRect client;
  GetClientRect(&client);
  PostMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
  ShowWindow(SW_SHOWNOACTIVATE);
  SetWindowPos(nullptr, 0, 0, kExpandedSize.cx, kExpandedSize.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // This timer runs in both looks until OnDestroy; OnTimer ignores its ticks while collapsed.
  SetTimer(CAvMikeParts::kHoverTimer, CAvMikeParts::kHoverTimerMs, nullptr);
  return TRUE;
}

void CAvActMike::OnDestroy() {
  KillTimer(CAvMikeParts::kHoverTimer);
  KillTimer(kAnimationTimer);
  m_parts.DestroyChildren();
  CDialog::OnDestroy();
}

void CAvActMike::SetState(int flags, int visible) { m_parts.ApplyState(flags, visible); }

void CAvActMike::ShowMike(int command) { m_parts.ShowHost(command); }

void CAvActMike::OnWindowPosChanging(WINDOWPOS* pos) {
  // Clearing the flag before the base class sees it keeps the window hidden even when Expand or
  // OnInitDialog calls ShowWindow; a move or resize in the same request still goes through.
  if (pos && (pos->flags & SWP_SHOWWINDOW) && HiddenByRules()) pos->flags &= ~SWP_SHOWWINDOW;
  CDialog::OnWindowPosChanging(pos);
}

void CAvActMike::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  // The toolbar is an owned window, not a child, so it would not vanish with the mike and is
  // hidden here.
  if (HiddenByRules())
    if (CAVToolDlg* toolbar = m_parts.toolbar(); toolbar && toolbar->GetSafeHwnd())
      toolbar->ShowWindow(SW_HIDE);
}

void CAvActMike::ResizeKeepingRight(SIZE size) {
  CRect window;
  GetWindowRect(&window);
  // GetWindowRect gives screen coordinates, but SetWindowPos places a child relative to its
  // parent. For a window spanning x 500 to 954, a new width of 165 gives left 954 - 165 = 789,
  // with the right edge and top unchanged.
  if (CWnd* parent = GetParent(); parent && (GetStyle() & WS_CHILD))
    parent->ScreenToClient(&window);
  SetWindowPos(nullptr, window.right - size.cx, window.top, size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAvActMike::Collapse() {
  m_bCollapsed = true;
  SetTimer(kAnimationTimer, kAnimationMs, nullptr);
  if (CWnd* source = m_parts.VideoSource(); source && source->GetSafeHwnd())
    source->ShowWindow(SW_HIDE);
  if (CAVToolDlg* toolbar = m_parts.toolbar(); toolbar && toolbar->GetSafeHwnd())
    toolbar->ShowWindow(SW_HIDE);
  ResizeKeepingRight(kCollapsedSize);
  Invalidate(FALSE);
}

void CAvActMike::Expand() {
  if (!GetSafeHwnd()) return;
  CRect window;
  GetWindowRect(&window);
  // Only the exact collapsed size is enlarged, so a window already expanded, or given another size
  // by the controller's Move, keeps it. The flag, timer and repaint are dealt with either way.
  if (window.Width() == kCollapsedSize.cx && window.Height() == kCollapsedSize.cy) {
    ResizeKeepingRight(kExpandedSize);
    ShowWindow(SW_SHOWNOACTIVATE);
  }
  // The bar's animation belongs to the collapsed look only.
  m_bCollapsed = false;
  KillTimer(kAnimationTimer);
  Invalidate(FALSE);
}

bool CAvActMike::InExpandSpot(POINT point) const {
  CRect client;
  GetClientRect(&client);
  // For the 165-pixel bar this is x 85 to 164 and y 12 to 29. The top of 12 matches where OnPaint
  // draws the bar picture, so the two must move together.
  return point.x >= client.right - 80 && point.x < client.right && point.y >= 12 && point.y < 30;
}

void CAvActMike::OnSysCommand(UINT id, LPARAM lparam) {
  // Windows uses the low four bits of the command internally, so they are masked off before
  // comparing. SC_CLOSE stops here; the default handling would go on to close the window.
  if ((id & 0xFFF0) == SC_CLOSE) {
    Collapse();
    return;
  }
  CDialog::OnSysCommand(id, lparam);
}

void CAvActMike::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  m_parts.OnHostSize(cx, cy);
}

void CAvActMike::OnTimer(UINT_PTR id) {
  if (id == CAvMikeParts::kHoverTimer) {
    if (!m_bCollapsed) m_parts.OnDraggableHoverTimer();
    return;
  }
  if (id == kAnimationTimer) {
    // KillTimer does not take back a WM_TIMER already queued, so a late tick after expanding ends
    // here.
    if (!m_bCollapsed) {
      KillTimer(kAnimationTimer);
      return;
    }
    m_gifActing.NextFrame();
    Invalidate(FALSE);
    return;
  }
  CDialog::OnTimer(id);
}

void CAvActMike::OnLButtonDown(UINT flags, CPoint point) {
  if (m_bCollapsed) {
    if (InExpandSpot(point)) {
      KillTimer(kAnimationTimer);
      // Collapse hid the video whatever the flags said; it comes back only if its off flag is
      // clear.
      if (!(m_parts.flags() & kMikeVideoOff))
        if (CWnd* source = m_parts.VideoSource(); source && source->GetSafeHwnd())
          source->ShowWindow(SW_SHOWNOACTIVATE);
      ResizeKeepingRight(kExpandedSize);
      m_bCollapsed = false;
      Invalidate(FALSE);
    } else {
      m_parts.StartHostDrag();
    }
    return;
  }
  m_parts.OnDraggableButtonDown(point);
  CDialog::OnLButtonDown(flags, point);
}

void CAvActMike::OnLButtonUp(UINT flags, CPoint point) {
  m_parts.OnButtonUp();
  CDialog::OnLButtonUp(flags, point);
}

void CAvActMike::OnMouseMove(UINT flags, CPoint point) {
  if (m_bCollapsed) {
    if (!m_bTracking) {
      // One WM_MOUSELEAVE uses up a TME_LEAVE request, so OnMouseLeave clears m_bTracking and the
      // next move over the bar asks again. A failed request leaves the flag false and is retried
      // likewise.
      TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
      m_bTracking = TrackMouseEvent(&track) != FALSE;
    }
    if (!m_bBarHover) {
      m_bBarHover = true;
      Invalidate(FALSE);
    }
  } else {
    m_parts.OnMouseMove(point);
  }
  CDialog::OnMouseMove(flags, point);
}

void CAvActMike::OnMouseLeave() {
  m_bTracking = false;
  if (m_bBarHover) {
    m_bBarHover = false;
    Invalidate(FALSE);
  }
}

LRESULT CAvActMike::OnToolCommand(WPARAM command, LPARAM) {
  // The acting mike has no pop-out: the shared steps ignore that command for it.
  if (!m_parts.RunToolCommand(command) && command == CAVToolDlg::kClose) Collapse();
  return 0;
}

BOOL CAvActMike::OnEraseBkgnd(CDC*) { return TRUE; }

void CAvActMike::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client);
  dc.FillSolidRect(&client, RGB(0, 0, 0));
  m_parts.PaintFrame(&dc, static_cast<HBITMAP>(m_bmpFrame.GetSafeHandle()), true);
  // The shape is read while the buffer holds just the black fill and the frame, so the buttons,
  // caption and outline painted later cannot alter it.
  SetWindowRegionFromBitmap(dc.m_hDC, m_hWnd);
  if (m_bCollapsed) {
    if (HBITMAP bar = static_cast<HBITMAP>(m_bmpBar.GetSafeHandle())) {
      // The picture stacks two looks, normal above hovered. A height of 36, for instance, gives
      // half = 18 and source row 0, or 18 under the mouse.
      const CSize size = GetBitmapSize(&m_bmpBar);
      const int half = size.cy / 2;
      DrawBitmapTransparent(&dc, client.right - 8 - size.cx, 12, size.cx, half, bar, 0,
                            m_bBarHover ? half : 0, kSkinKeyColor);
    }
    m_gifActing.Draw(&dc, RECT{8, 0, 72, 42});
    return;
  }
  m_parts.PaintBackground(&dc);
  m_parts.PaintButton(&dc, 0);
  if (CAvMikeCtrl* ctrl = m_parts.ctrl(); ctrl && m_parts.has_user()) {
    m_parts.PaintButton(&dc, m_parts.button_state());
    CString caption;
    caption.Format(u"%s(%s)", ctrl->GetNick().GetString(), ctrl->GetUserIdText().GetString());
    m_parts.PaintCaption(&dc, caption, kActingCaptionColour, 33);
  }
  m_parts.PaintVideoOutline(&dc);
}
