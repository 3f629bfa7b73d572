#include "ui/CKtvBaseDlg.h"

#include "platform/ctl/resource.h"
#include "platform/wnd/CWndDC.h"
#include "platform/wnd/dialog.h"
#include "shell/CFontCreator.h"
#include "shell/WindowRegion.h"
#include "ui/CSkinDC.h"
#include "ui/SkinPaths.h"

namespace {

constexpr int kFirstZone = 10;
constexpr int kLastZone = 17;

// Which edges a zone moves.
struct ZoneEdges {
  bool left, top, right, bottom;
  int hover;
};
constexpr ZoneEdges kZones[8] = {
    {true, true, false, false, 1},    // 10 top-left
    {false, true, false, false, 2},   // 11 top
    {false, true, true, false, 3},    // 12 top-right
    {true, false, false, false, 4},   // 13 left
    {false, false, true, false, 4},   // 14 right
    {true, false, false, true, 3},    // 15 bottom-left
    {false, false, false, true, 2},   // 16 bottom
    {false, false, true, true, 1},    // 17 bottom-right
};

LPCWSTR CursorForHover(int hover) {
  switch (hover) {
    case 1:
      return IDC_SIZENWSE;
    case 2:
      return IDC_SIZENS;
    case 3:
      return IDC_SIZENESW;
    case 4:
      return IDC_SIZEWE;
    default:
      return IDC_ARROW;
  }
}

}  // namespace

void RegisterSkinDialogTemplate() {
  static const bool registered = [] {
    DialogTemplate tmpl;  // WS_POPUP | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS, 316 x 183
    RegisterDialogTemplate(CKtvBaseDlg::kTemplateId, tmpl);
    // The room's own empty templates: the emoticon picker, the user-information and seal
    // dialogs, and the private-mike viewers. Their windows size themselves in code too.
    for (UINT id : {kFacePickerTemplateId, kUserInfoTemplateId, kPersonalMicTemplateId})
      RegisterDialogTemplate(id, tmpl);
    return true;
  }();
  (void)registered;
}

BEGIN_MESSAGE_MAP(CKtvBaseDlg, CDialog)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_SETCURSOR()
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CKtvBaseDlg::CKtvBaseDlg(CWnd* parent, int width, int height, BOOL resizable)
    : CDialog(kTemplateId, parent),
      m_bResizable(resizable ? 1 : 0),
      m_nWidth(width),
      m_nHeight(height) {
  RegisterSkinDialogTemplate();
}

CKtvBaseDlg::~CKtvBaseDlg() = default;

BOOL CKtvBaseDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(kAppIconId));
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  m_strSkinRoot = GetSkinRootFolder();
  MoveWindow(0, 0, m_nWidth, m_nHeight, TRUE);
  CenterWindow();
  GetWindowRect(&m_rcInitial);
  return TRUE;
}

BOOL CKtvBaseDlg::PreTranslateMessage(MSG* msg) {
  // Enter and Esc never end these windows; a control that asks for them (an open list) gets them.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE) &&
      !platform::wnd::ControlWantsKey(*msg))
    return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

void CKtvBaseDlg::DrawContent(CDC*) {}
void CKtvBaseDlg::OnTimerHook(UINT_PTR) {}
void CKtvBaseDlg::OnRestored() {}
void CKtvBaseDlg::OnMinimized() {}

int CKtvBaseDlg::ZoneAt(const RECT& c, POINT p) {
  const RECT zones[8] = {
      {c.left, c.top, c.left + kBorder, c.top + kBorder},
      {c.left + kBorder, c.top, c.right - kBorder, c.top + kBorder},
      {c.right - kBorder, c.top, c.right, c.top + kBorder},
      {c.left, c.top + kBorder, c.left + kBorder, c.bottom - kBorder},
      {c.right - kBorder, c.top + kBorder, c.right, c.bottom - kBorder},
      {c.left, c.bottom - kBorder, c.left + kBorder, c.bottom},
      {c.left + kBorder, c.bottom - kBorder, c.right - kBorder, c.bottom},
      {c.right - kBorder, c.bottom - kBorder, c.right, c.bottom},
  };
  for (int i = 0; i < 8; ++i)
    if (::PtInRect(&zones[i], p)) return kFirstZone + i;
  return 0;
}

int CKtvBaseDlg::HoverForZone(int zone) {
  return zone >= kFirstZone && zone <= kLastZone ? kZones[zone - kFirstZone].hover : 0;
}

bool CKtvBaseDlg::ComputeResize(int zone, const RECT& pressed, POINT pressed_point, POINT now,
                                SIZE minimum, SIZE work_area, RECT* result) {
  if (zone < kFirstZone || zone > kLastZone || result == nullptr) return false;
  const ZoneEdges& edges = kZones[zone - kFirstZone];
  const int dx = now.x - pressed_point.x;
  const int dy = now.y - pressed_point.y;
  const auto within = [](int span, int low, int high) { return low < span && span < high; };
  RECT r = pressed;
  if (edges.left) {
    if (!within(pressed.right - now.x, minimum.cx, work_area.cx)) return false;
    r.left = pressed.left + dx;
  }
  if (edges.right) {
    if (!within(now.x - pressed.left, minimum.cx, work_area.cx)) return false;
    r.right = pressed.right + dx;
  }
  if (edges.top) {
    if (!within(pressed.bottom - now.y, minimum.cy, work_area.cy)) return false;
    r.top = pressed.top + dy;
  }
  if (edges.bottom) {
    if (!within(now.y - pressed.top, minimum.cy, work_area.cy)) return false;
    r.bottom = pressed.bottom + dy;
  }
  *result = r;
  return true;
}

BOOL CKtvBaseDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CKtvBaseDlg::OnPaint() {
  CPaintDC dc(this);
  PaintArea(&dc, dc.m_ps.rcPaint);
}

void CKtvBaseDlg::PaintArea(CDC* target, const RECT& dirty) {
  CRect client;
  GetClientRect(&client);
  // Only what needs painting is drawn, into a buffer only that large: an animated icon or a
  // status text repaints a small rectangle several times a second, and drawing (or clearing a
  // buffer for) the whole window for it costs a busy machine most of its time. The window's
  // shape is read from the picture only when all of it is drawn.
  const bool whole = dirty.left <= client.left && dirty.top <= client.top &&
                     dirty.right >= client.right && dirty.bottom >= client.bottom;
  CSkinDC skin(target, client,
               whole ? CSkinDC::Extent::kWholeRect : CSkinDC::Extent::kTargetClipOnly);
  if (!whole) skin.IntersectClipRect(dirty.left, dirty.top, dirty.right, dirty.bottom);
  HGDIOBJ old_font = skin.SelectObject(Singleton<CFontCreator>::Instance()->GetFont());
  skin.SetBkMode(TRANSPARENT);
  skin.SetTextColor(RGB(0, 0, 0));
  DrawContent(&skin);
  skin.SelectObject(old_font);
  if (whole) SetWindowRegionFromBitmap(skin.m_hDC, m_hWnd);
}

void CKtvBaseDlg::OnLButtonDown(UINT, CPoint point) {
  if (!m_bResizable) return;
  GetCursorPos(&m_ptPressed);
  GetWindowRect(&m_rcPressed);
  CRect client;
  GetClientRect(&client);
  const int zone = ZoneAt(client, point);
  if (zone == 0) return;
  SetCapture();
  SetTimer(static_cast<UINT_PTR>(zone), kResizeTickMs, nullptr);
}

void CKtvBaseDlg::OnLButtonUp(UINT, CPoint) {
  if (m_bResizable) {
    ReleaseCapture();
    for (int zone = kFirstZone; zone <= kLastZone; ++zone) KillTimer(static_cast<UINT_PTR>(zone));
  }
  Default();
}

void CKtvBaseDlg::OnMouseMove(UINT, CPoint point) {
  if (m_bResizable) {
    CRect client;
    GetClientRect(&client);
    m_nHoverZone = HoverForZone(ZoneAt(client, point));
  }
  Default();
}

BOOL CKtvBaseDlg::OnSetCursor(CWnd*, UINT, UINT) {
  if (!m_bResizable) return static_cast<BOOL>(Default());
  ::SetCursor(LoadCursorW(nullptr, CursorForHover(m_nHoverZone)));
  return TRUE;
}

void CKtvBaseDlg::OnTimer(UINT_PTR id) {
  if (id >= kFirstZone && id <= kLastZone) {
    POINT now{};
    GetCursorPos(&now);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT next{};
    if (ComputeResize(static_cast<int>(id), m_rcPressed, m_ptPressed, now,
                      SIZE{m_nWidth, m_nHeight},
                      SIZE{work.right - work.left, work.bottom - work.top}, &next)) {
      MoveWindow(next.left, next.top, next.right - next.left, next.bottom - next.top, TRUE);
    }
  } else {
    OnTimerHook(id);
  }
  Default();
}

void CKtvBaseDlg::OnDestroy() { Default(); }

void CKtvBaseDlg::OnSysCommand(UINT id, LPARAM) {
  if (id == SC_MINIMIZE) {
    OnMinimized();
  } else if (id == SC_RESTORE) {
    ShowWindow(SW_RESTORE);
    OnRestored();
  }
  Default();
}
