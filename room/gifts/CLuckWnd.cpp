/*
 * Queues payout messages, draws the current one as a single line of text and lets two small
 * buttons page through the rest. A new message passes through AddLuckMessage, which moves the
 * current index to the end of the queue, shows the window and restarts the hide timer; the
 * painting and tooltip code then read the entry at that index. The hide and shake timers both
 * arrive in OnTimer and share no state with each other. While the queue is not empty the index
 * must stay between 0 and its size minus one, because the text methods use it unchecked.
 */
#include "room/gifts/CLuckWnd.h"

#include <algorithm>

#include "platform/wnd/CWndDC.h"
#include "shell/BitmapPool.h"
#include "shell/DrawUtil.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/CSkinDC.h"
#include "ui/SkinDialogActions.h"
#include "ui/SkinPaths.h"

BEGIN_MESSAGE_MAP(CLuckWnd, CChatroomBaseDlg)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_DESTROY()
ON_COMMAND(CLuckWnd::kUpId, OnUp)
ON_COMMAND(CLuckWnd::kDownId, OnDown)
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kBackground = RGB(34, 238, 142);
constexpr COLORREF kLeadColour = RGB(255, 0, 0);
constexpr COLORREF kBodyColour = RGB(118, 83, 0);
constexpr int kTextX = 10;
constexpr int kTextY = 5;
constexpr int kLeadCharWidth = 13;
constexpr int kTipCharWidth = 10;
constexpr int kWhoShown = 5;
constexpr int kButtonWidth = 14;
constexpr int kButtonHeight = 13;

// Gives 0 x 0 for a null or unreadable bitmap, which OnPaint uses to skip the background image.
CSize SizeOf(HBITMAP bitmap) {
  BITMAP info{};
  if (bitmap == nullptr || ::GetObjectW(bitmap, sizeof(info), &info) == 0) return CSize(0, 0);
  return CSize(info.bmWidth, info.bmHeight);
}

// One static point serves every instance of the window. It starts at (-1, -1), outside the client
// area, so the first real move differs from it and is relayed.
CPoint& LastRelayedPoint() {
  static CPoint point(-1, -1);
  return point;
}

}  // namespace

CLuckWnd::CLuckWnd() : CChatroomBaseDlg(nullptr, kWidth, kHeight) {}

// Frees the font only if OnDestroy has not done so already; OnDestroy nulls the handle to prevent
// a second delete.
CLuckWnd::~CLuckWnd() {
  if (m_hFont != nullptr) ::DeleteObject(m_hFont);
}

BOOL CLuckWnd::Create(CWnd* parent) { return CDialog::Create(CKtvBaseDlg::kTemplateId, parent); }

// Each entry is a displacement from the resting place, not from the previous step, so the steps
// cannot add up to a drift. The count is 4 + 3 * 7 + 3 = 28, and the last entry is {0, 0}.
const std::vector<POINT>& CLuckWnd::ShakeOffsets() {
  static const std::vector<POINT> offsets = [] {
    std::vector<POINT> v = {{-1, -1}, {-2, -1}, {-2, -1}, {0, 0}};
    for (int i = 0; i < 3; ++i)
      v.insert(v.end(), {{3, 0}, {3, 0}, {3, 0}, {-2, -1}, {-3, -1}, {-2, -1}, {0, 0}});
    v.insert(v.end(), {{2, 0}, {2, 0}, {0, 0}});
    return v;
  }();
  return offsets;
}

BOOL CLuckWnd::OnInitDialog() {
  // The strip has no frame, caption or close button: the dialog base's own set-up is skipped.
  CDialog::OnInitDialog();
  // Shown over the room without taking its keyboard; its buttons only scroll.
  ModifyStyleEx(0, WS_EX_NOACTIVATE);
  // Both roots are set by hand because the base set-up that is bypassed above cannot be relied on
  // here; the image paths below need m_strBaseDir.
  m_strBaseDir = GetSkinRootFolder();
  m_strSkinRoot = m_strBaseDir;
  LoadPoolBitmap(GetSkinImagePath(m_strBaseDir, u"luck.bmp"), m_bmpBack);
  if (m_toolTip.Create(this)) {
    // The tool starts with no text; OnMouseMove supplies it according to the pointer position.
    m_toolTip.AddTool(this, u"");
    m_toolTip.Activate(TRUE);
    m_toolTip.SetMaxTipWidth(200);
  }
  m_hFont = CreateUIFont(14, 400, 0, false);
  // The buttons start with an empty rectangle and get their real place in OnSize.
  const CRect none(0, 0, 0, 0);
  m_btnUp.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kUpId);
  m_btnDown.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kDownId);
  m_btnUp.SetBitmap(GetSkinImagePath(m_strBaseDir, u"up.bmp"), 4);
  m_btnDown.SetBitmap(GetSkinImagePath(m_strBaseDir, u"dw.bmp"), 4);
  return TRUE;
}

void CLuckWnd::AddLuckMessage(LuckMessage message) {
  // Read before the move below, after which the message must not be used.
  const bool shake = message.bigWin != 0;
  m_entries.push_back(std::move(message));
  if (m_entries.size() > kMaxEntries) m_entries.pop_front();
  // Set after the trim, so the index is right in both cases: with 1000 entries kept, the newest is
  // at 999 even though the oldest was just dropped.
  m_nCurrent = static_cast<int>(m_entries.size()) - 1;
  m_bEnabled = 1;
  // Without a window the message is still stored and enabled, so ShowIfAny can show it later.
  if (m_hWnd == nullptr) return;
  ShowWindow(SW_SHOWNA);
  KillTimer(kHideTimer);
  SetTimer(kHideTimer, kHideMs, nullptr);
  // A step other than 0 means the window is displaced at this moment; starting again would record
  // that displaced position as the resting place.
  if (shake && m_nShakeStep == 0) {
    KillTimer(kShakeTimer);
    StartShake();
  }
  Invalidate(FALSE);
}

int CLuckWnd::ShowIfAny(int allowed) {
  if (m_hWnd == nullptr) return 1;
  if (m_entries.empty()) {
    ShowWindow(SW_HIDE);
    return 1;
  }
  ShowWindow(allowed != 0 && m_bEnabled != 0 ? SW_SHOW : SW_HIDE);
  return 1;
}

// Shared tail of both paging buttons: a click counts as interest and gives the strip another full
// hide period.
void CLuckWnd::PageClicked() {
  m_bEnabled = 1;
  KillTimer(kHideTimer);
  SetTimer(kHideTimer, kHideMs, nullptr);
  Invalidate(FALSE);
}

void CLuckWnd::OnUp() {
  if (m_nCurrent > 0) --m_nCurrent;
  PageClicked();
}

void CLuckWnd::OnDown() {
  if (m_nCurrent < static_cast<int>(m_entries.size()) - 1) ++m_nCurrent;
  PageClicked();
}

void CLuckWnd::StartShake() {
  CRect client;
  GetClientRect(&client);
  ClientToScreen(&client);
  m_rcScreen = client;
  // The client origin is later passed to SetWindowPos as the window position, which relies on the
  // strip having no frame.
  m_ptRest = POINT{client.left, client.top};
  m_nShakeStep = 0;
  SetTimer(kShakeTimer, kShakeStartMs, nullptr);
  Invalidate(FALSE);
}

// Timer driven, one displacement per call: the timer is stopped and set again with the shorter
// interval until the list is used up. The call after the last entry restores the resting position
// and sets the step to 0, which allows the next shake.
void CLuckWnd::ShakeStep() {
  KillTimer(kShakeTimer);
  const std::vector<POINT>& offsets = ShakeOffsets();
  const UINT flags = SWP_NOSIZE | SWP_NOACTIVATE;
  if (m_nShakeStep < static_cast<int>(offsets.size())) {
    const POINT& d = offsets[static_cast<size_t>(m_nShakeStep)];
    // The x displacement is subtracted and the y displacement added: {3, 0} moves the strip 3
    // pixels left, {-2, -1} moves it 2 right and 1 up.
    SetWindowPos(&CWnd::wndTop, m_ptRest.x - d.x, m_ptRest.y + d.y, 0, 0, flags);
    ++m_nShakeStep;
    SetTimer(kShakeTimer, kShakeStepMs, nullptr);
    return;
  }
  SetWindowPos(&CWnd::wndTop, m_ptRest.x, m_ptRest.y, 0, 0, flags);
  m_nShakeStep = 0;
}

void CLuckWnd::OnTimer(UINT_PTR id) {
  if (id == kHideTimer) {
    // Cleared so that ShowIfAny keeps the strip hidden until another message arrives.
    m_bEnabled = 0;
    ShowWindow(SW_HIDE);
    KillTimer(kHideTimer);
  } else if (id == kShakeTimer) {
    ShakeStep();
  }
}

// The number is the position in the queue, not a running total. For the first entry with who
// "abcdefg(12)" the result is "1. abcde...".
CString CLuckWnd::LeadText() const {
  if (m_entries.empty()) return CString();
  const LuckMessage& e = m_entries[static_cast<size_t>(m_nCurrent)];
  const CString who = e.who.GetLength() > kWhoShown ? e.who.Left(kWhoShown) + u"..." : e.who;
  CString text;
  text.Format(u"%d. %s", m_nCurrent + 1, who.GetString());
  return text;
}

CString CLuckWnd::BodyText() const {
  if (m_entries.empty()) return CString();
  const LuckMessage& e = m_entries[static_cast<size_t>(m_nCurrent)];
  CString text;
  text.Format(u"送出%s后行得到%s倍奖金共计%s币!", e.propName.GetString(), e.rate.GetString(),
              e.coin.GetString());
  return text;
}

// The width is estimated at 10 pixels a character from the uncut name plus the bracket. For
// "nick(12)" that is 9 characters, so x up to 100 gives the text and 101 gives an empty string.
CString CLuckWnd::TooltipTextAt(int x) const {
  if (m_entries.empty()) return CString();
  const CString text = m_entries[static_cast<size_t>(m_nCurrent)].who + u"(";
  if (x > kTipCharWidth * text.GetLength() + kTextX) return CString();
  return text;
}

void CLuckWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC skin(&dc, client);
  skin.FillSolidRect(&client, kBackground);
  const HBITMAP back = static_cast<HBITMAP>(m_bmpBack.GetSafeHandle());
  const CSize size = SizeOf(back);
  if (back != nullptr && size.cx > 0) {
    // The image is drawn in three parts: left half, one column stretched over the middle, right
    // half. With an image 101 wide and a client 520 wide, the left part takes 50, the middle 419,
    // and the right 51 starting at 469.
    const int half = size.cx / 2;
    DrawBitmap(skin.m_hDC, 0, 0, half, size.cy, back, 0, 0);
    const int middle = client.Width() - size.cx;
    if (middle > 0)
      StretchDrawBitmap(skin.m_hDC, half, 0, middle, size.cy, back, half, 0, 1, size.cy);
    DrawBitmap(skin.m_hDC, client.Width() - (size.cx - half), 0, size.cx - half, size.cy, back,
               half, 0);
  }
  if (m_entries.empty()) return;
  HGDIOBJ old_font = m_hFont != nullptr ? skin.SelectObject(m_hFont) : nullptr;
  skin.SetBkMode(TRANSPARENT);
  const CString lead = LeadText();
  skin.SetTextColor(kLeadColour);
  skin.TextOut(kTextX, kTextY, lead);
  skin.SetTextColor(kBodyColour);
  // The body starts at an estimated 13 pixels per lead character: a lead of 11 characters puts it
  // at x = 10 + 143 = 153.
  skin.TextOut(kTextX + kLeadCharWidth * lead.GetLength(), kTextY, BodyText());
  if (old_font != nullptr) skin.SelectObject(old_font);
}

void CLuckWnd::OnSize(UINT, int, int) {
  Default();
  CRect client;
  GetClientRect(&client);
  // The strip the room places is lower than two whole buttons: each keeps to its own half, so
  // they neither overlap nor reach past the bottom edge.
  const int down_top = client.Height() / 2 + 1;
  const int up_height = std::clamp(down_top - 1, 0, kButtonHeight);
  const int down_height = std::clamp(client.Height() - down_top, 0, kButtonHeight);
  if (m_btnUp.m_hWnd != nullptr)
    m_btnUp.MoveWindow(client.Width() - kButtonWidth, 1, kButtonWidth, up_height, TRUE);
  if (m_btnDown.m_hWnd != nullptr)
    m_btnDown.MoveWindow(client.Width() - kButtonWidth, down_top, kButtonWidth, down_height, TRUE);
}

// Builds the message by hand because the tooltip control must be shown the mouse messages of its
// tool window to time its tip.
void CLuckWnd::Relay(UINT message, UINT flags, CPoint point) {
  if (m_toolTip.m_hWnd == nullptr) return;
  MSG msg{};
  msg.hwnd = m_hWnd;
  msg.message = message;
  msg.wParam = flags;
  msg.lParam = MAKELPARAM(point.x, point.y);
  msg.pt = POINT{point.x, point.y};
  m_toolTip.RelayEvent(&msg);
}

void CLuckWnd::OnLButtonDown(UINT flags, CPoint point) {
  Relay(WM_LBUTTONDOWN, flags, point);
  // The tip is emptied before the drag; the next mouse move fills it again.
  if (m_toolTip.m_hWnd != nullptr) m_toolTip.UpdateTipText(u"", this);
  DragByCaption(this, point);
}

void CLuckWnd::OnMouseMove(UINT flags, CPoint point) {
  // Windows can send WM_MOUSEMOVE without any movement, so a repeated point is not relayed. The
  // text below is still refreshed, since the current message may have changed under a resting
  // pointer.
  if (point != LastRelayedPoint()) {
    Relay(WM_MOUSEMOVE, flags, point);
    LastRelayedPoint() = point;
  }
  if (m_toolTip.m_hWnd != nullptr && !m_entries.empty())
    m_toolTip.UpdateTipText(TooltipTextAt(point.x).GetString(), this);
}

void CLuckWnd::OnDestroy() {
  CChatroomBaseDlg::OnDestroy();
  if (m_toolTip.m_hWnd != nullptr) m_toolTip.DestroyWindow();
  if (m_hFont != nullptr) {
    ::DeleteObject(m_hFont);
    m_hFont = nullptr;
  }
}
