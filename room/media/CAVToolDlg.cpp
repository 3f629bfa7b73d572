/*
 * Shows a translucent strip of mike buttons over a video and reports clicks to the owner window.
 * Layout turns the kind and the width into button rectangles, and hit testing, painting and tips
 * all work from those. SetFlags stores the mike state that decides which cells are drawn, which
 * tip shows and whether a click counts. The strip changes no state on a click: it posts
 * kCommandMessage with the command and its own pointer.
 */
#include "room/media/CAVToolDlg.h"

#include "platform/ctl/resource.h"
#include "platform/wnd/CWndDC.h"
#include "platform/wnd/input.h"
#include "platform/wnd/layered_window.h"
#include "room/media/CAvMikeCtrl.h"
#include "room/media/CAvMikeParts.h"
#include "shell/DrawUtil.h"
#include "ui/CSkinDC.h"

namespace {

// The strip bitmap holds its button cells side by side; DrawCell divides the bitmap's width by
// this number.
constexpr int kStripCells = 10;

// Where each command's button starts per kind (x of the left edge; -1: no such button; the
// close button is placed from the right edge instead).
struct ButtonPlace {
  int command;
  int x[3];  // public, private, acting
  int cell;
};
// Buttons stand 21 pixels apart. The acting strip has no pop-out button, so its others each move
// one step left. The cells given for video and audio are not read, because ButtonCells works
// theirs out from the flags.
constexpr ButtonPlace kPlaces[] = {
    {CAVToolDlg::kPopOut, {3, 3, -1}, 6},
    {CAVToolDlg::kVideo, {24, 24, 3}, 0},
    {CAVToolDlg::kAudio, {45, 45, 24}, 3},
    {CAVToolDlg::kSnapshot, {66, 66, 45}, 8},
};
constexpr int kCloseCell = 9;
// How opaque the strip shows over the video, of 255.
constexpr BYTE kStripAlpha = 200;

const WCHAR* const kTipPopOut = u"弹出视频窗口";
// The names tell the present state and the texts offer the opposite action: kTipVideoOn reads
// "turn video off".
const WCHAR* const kTipVideoOn = u"关闭视频";
const WCHAR* const kTipVideoOff = u"打开视频";
const WCHAR* const kTipAudioOn = u"关闭音频";
const WCHAR* const kTipAudioOff = u"打开音频";
const WCHAR* const kTipSnapshot = u"拍照";
const WCHAR* const kTipClose = u"关闭";

}  // namespace

// Shared by all strips, unlike m_nHover, which belongs to one.
int CAVToolDlg::s_nLastHover = 0;

BEGIN_MESSAGE_MAP(CAVToolDlg, CDialog)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CAVToolDlg::CAVToolDlg(int kind, CWnd* owner)
    : CDialog(kTemplateId, owner), m_nKind(kind), m_pOwner(owner) {
  RegisterMikeDialogTemplates();
}

// The windows are destroyed here, while the members their messages use still exist.
CAVToolDlg::~CAVToolDlg() {
  if (m_tooltip.GetSafeHwnd()) m_tooltip.DestroyWindow();
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CAVToolDlg::Create() { return CDialog::Create(kTemplateId, m_pOwner); }

BOOL CAVToolDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_bmpStrip.Attach(LoadBitmapW(nullptr, MAKEINTRESOURCEW(kStripBitmapId)));
  if (m_tooltip.Create(this)) {
    // Added with an empty text; OnMouseMove puts in the text of the hovered button.
    m_tooltip.AddTool(this, u"");
    m_tooltip.Activate(TRUE);
    m_tooltip.SetMaxTipWidth(200);
  }
  // The strip floats over the video translucent; where the window system cannot make it so,
  // it stays opaque and works the same.
  // Its buttons are clicked, never typed at: the room keeps the keyboard when it shows.
  ModifyStyleEx(0, WS_EX_LAYERED | WS_EX_NOACTIVATE);
  // The layered style must be set before this call can work. m_nOpacity records the outcome: 200
  // when translucent, 255 when opaque.
  m_nOpacity = ::SetLayeredWindowAttributes(m_hWnd, 0, kStripAlpha, LWA_ALPHA) ? kStripAlpha : 255;
  CRect client;
  GetClientRect(&client);
  Layout(client.Width());
  return TRUE;
}

// All rectangles are cleared first, so a button this kind lacks stays empty and is neither hit nor
// drawn. The close button follows the right edge: at width 100 it spans 79 to 97.
void CAVToolDlg::Layout(int width) {
  m_rcButtons = {};
  const int column = m_nKind - 1;
  if (column < 0 || column > 2) return;
  for (const ButtonPlace& place : kPlaces) {
    const int x = place.x[column];
    if (x >= 0) m_rcButtons[place.command] = RECT{x, 0, x + kButtonSize, kButtonSize};
  }
  if (m_nKind != kPublic) m_rcButtons[kClose] = RECT{width - 21, 0, width - 3, kButtonSize};
}

void CAVToolDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  Layout(cx);
}

// Without kMikeKeepSwitch the switch bits are derived from the off bits: video off clears
// kMikeVideoSwitch, video on sets it. With it, the caller's switch bits stand, so a half can be
// off and still have its switch bit set.
void CAVToolDlg::SetFlags(int flags) {
  if (!(flags & kMikeKeepSwitch)) {
    flags &= ~(kMikeVideoSwitch | kMikeAudioSwitch);
    if (!(flags & kMikeVideoOff)) flags |= kMikeVideoSwitch;
    if (!(flags & kMikeAudioOff)) flags |= kMikeAudioSwitch;
  }
  m_nFlags = flags;
  if (GetSafeHwnd()) Invalidate(FALSE);
}

RECT CAVToolDlg::ButtonRect(int command) const {
  return command >= kPopOut && command <= kClose ? m_rcButtons[command] : RECT{};
}

// Lists the cells to draw on top of each other, with -1 for none. Audio that is off gives 3, 4, 5
// on the own mike, but only 3, 4 on another mike whose switch bit is clear.
std::array<int, 3> CAVToolDlg::ButtonCells(int command) const {
  std::array<int, 3> cells{-1, -1, -1};
  const RECT rect = ButtonRect(command);
  if (rect.right <= rect.left) return cells;
  const bool own = (m_nFlags & kMikeOwn) != 0;
  switch (command) {
    case kVideo:
    case kAudio: {
      const int base = command == kVideo ? 0 : 3;
      const int off_bit = command == kVideo ? kMikeVideoOff : kMikeAudioOff;
      const int switch_bit = command == kVideo ? kMikeVideoSwitch : kMikeAudioSwitch;
      cells[0] = base;
      if (m_nFlags & off_bit) {
        cells[1] = base + 1;
        if ((m_nFlags & switch_bit) || own) cells[2] = base + 2;
      }
      break;
    }
    case kClose:
      cells[0] = kCloseCell;
      break;
    default:
      for (const ButtonPlace& place : kPlaces)
        if (place.command == command) cells[0] = place.cell;
  }
  return cells;
}

// Relies on the commands from kPopOut to kClose being consecutive, as m_rcButtons is indexed by
// them.
int CAVToolDlg::CommandAt(POINT point) const {
  for (int command = kPopOut; command <= kClose; ++command)
    if (PtInRect(&m_rcButtons[command], point)) return command;
  return kNone;
}

// For video and audio this must match ButtonCells: a half that is off takes clicks exactly when
// its third cell is drawn.
bool CAVToolDlg::Reacts(int command) const {
  const bool own = (m_nFlags & kMikeOwn) != 0;
  if (command == kVideo) return !(m_nFlags & kMikeVideoOff) || own || (m_nFlags & kMikeVideoSwitch);
  if (command == kAudio) return !(m_nFlags & kMikeAudioOff) || own || (m_nFlags & kMikeAudioSwitch);
  return command != kNone;
}

CString CAVToolDlg::ToolTipText(int command) const {
  switch (command) {
    case kPopOut:
      return kTipPopOut;
    case kVideo:
      return (m_nFlags & kMikeVideoOff) ? kTipVideoOff : kTipVideoOn;
    case kAudio:
      return (m_nFlags & kMikeAudioOff) ? kTipAudioOff : kTipAudioOn;
    case kSnapshot:
      return kTipSnapshot;
    case kClose:
      return kTipClose;
  }
  return CString();
}

void CAVToolDlg::OnLButtonDown(UINT flags, CPoint point) {
  const int command = CommandAt(point);
  if (command == kNone) {
    CDialog::OnLButtonDown(flags, point);
    return;
  }
  // A button that does not react swallows the click instead of passing it to the dialog.
  if (!Reacts(command)) return;
  // Posted, not sent, so the owner acts after this handler has returned; the strip must still
  // exist when the message is handled.
  if (m_pOwner && m_pOwner->GetSafeHwnd())
    m_pOwner->PostMessage(kCommandMessage, static_cast<WPARAM>(command),
                          reinterpret_cast<LPARAM>(this));
}

void CAVToolDlg::OnMouseMove(UINT flags, CPoint point) {
  m_nHover = CommandAt(point);
  const CString tip = ToolTipText(m_nHover);
  if (m_tooltip.GetSafeHwnd() && tip != m_strTip) {
    if (const MSG* current = GetCurrentMessage()) {
      // RelayEvent gets a copy because the current message is const.
      MSG relayed = *current;
      m_tooltip.Update();
      m_tooltip.RelayEvent(&relayed);
    }
    m_tooltip.UpdateTipText(tip, this);
    m_strTip = tip;
  }
  if (m_nHover != s_nLastHover) {
    s_nLastHover = m_nHover;
    Invalidate(FALSE);
  }
  // Windows reports a leave once per request, so OnMouseLeave clears m_bTracking and the next move
  // asks again.
  if (!m_bTracking) {
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
    m_bTracking = TrackMouseEvent(&track) != FALSE;
  }
  CDialog::OnMouseMove(flags, point);
}

void CAVToolDlg::OnMouseLeave() {
  m_bTracking = false;
  POINT cursor{};
  GetCursorPos(&cursor);
  CRect window;
  GetWindowRect(&window);
  // A leave message that arrives with the cursor still inside the window rectangle keeps the
  // hover.
  if (!window.PtInRect(cursor)) {
    // Nothing is under the mouse any more: the repaint drops the hovered look.
    m_nHover = kNone;
    s_nLastHover = kNone;
    Invalidate(FALSE);
  }
}

// Erasing is skipped because OnPaint covers the whole client area.
BOOL CAVToolDlg::OnEraseBkgnd(CDC*) { return TRUE; }

// The hovered look is the bitmap's second row, kButtonSize down. In a bitmap 180 pixels wide a
// cell is 18 wide, so cell 4 starts at x = 72.
void CAVToolDlg::DrawCell(CDC* dc, int cell, const RECT& at, bool hovered) const {
  DrawBitmapTransparent(dc, at.left, at.top, kButtonSize, kButtonSize,
                        static_cast<HBITMAP>(m_bmpStrip.GetSafeHandle()),
                        cell * (GetBitmapSize(&m_bmpStrip).cx / kStripCells),
                        hovered ? kButtonSize : 0, kSkinKeyColor);
}

void CAVToolDlg::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client);
  if (!m_bmpStrip.GetSafeHandle()) {
    dc.FillSolidRect(&client, RGB(200, 223, 240));
    return;
  }
  // The background is the single bitmap pixel at (1, 1), stretched over the client area.
  StretchDrawBitmap(&dc, 0, 0, client.Width(), client.Height(),
                    static_cast<HBITMAP>(m_bmpStrip.GetSafeHandle()), 1, 1, 1, 1);
  // Cells are drawn in list order, so a state mark lands on top of its base picture.
  for (int command = kPopOut; command <= kClose; ++command)
    for (int cell : ButtonCells(command))
      if (cell >= 0) DrawCell(&dc, cell, m_rcButtons[command], command == m_nHover);
}
