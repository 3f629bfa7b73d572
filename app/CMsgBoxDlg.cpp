/*
 * Runs a skinned box either as a modal question or as a timed notice. OnInitDialog loads the
 * pictures and creates the buttons without a size; OnSize then places them to suit the kind of
 * box. Buttons, link, Escape and the notice timer all end in Close, which stops the timer and
 * hands the result to EndDialog. DrawContent paints the frame first and lays text and link over
 * it. Mouse moves record whether the link is hovered, and the cursor handler reads that state.
 */
#include "app/CMsgBoxDlg.h"

#include <iterator>

#include "client/HostMessages.h"
#include "client/HostPayloads.h"
#include "client/MainWindowHandle.h"
#include "platform/ctl/resource.h"
#include "platform/wnd/dialog.h"
#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "ui/SkinDialogActions.h"
#include "ui/SkinFrame.h"
#include "ui/SkinPaths.h"

namespace {

constexpr UINT kTitleStringId = 10050;   // "系统提示"
constexpr UINT kOkStringId = 10048;      // "确定"
constexpr UINT kCancelStringId = 10049;  // "取消"
constexpr UINT kLinkStringId = 10051;    // "快速升级"
constexpr int kDefaultWidth = 300;
constexpr int kDefaultHeight = 165;
constexpr COLORREF kLinkColour = RGB(255, 0, 0);
// The quick-upgrade page of the lobby.
constexpr WPARAM kUpgradePageKind = 1;
constexpr LPARAM kUpgradePage = 3;
// DT_NOPREFIX draws an ampersand in a message as itself instead of underlining the next letter.
constexpr UINT kTextFormat = DT_CENTER | DT_NOPREFIX;

void PostToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) {
  PostHostMessage(MainWindowHandle(), message, wparam, lparam);
}

}  // namespace

BEGIN_MESSAGE_MAP(CMsgBoxDlg, CKtvBaseDlg)
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_COMMAND(CMsgBoxDlg::kOkId, OnOkButton)
ON_COMMAND(CMsgBoxDlg::kCloseId, OnCancelButton)
ON_COMMAND(CMsgBoxDlg::kCancelId, OnCancelButton)
END_MESSAGE_MAP()

CMsgBoxDlg::CMsgBoxDlg() : CKtvBaseDlg(nullptr, kDefaultWidth, kDefaultHeight, FALSE) {}

CMsgBoxDlg::CMsgBoxDlg(const CString& text, int kind, BOOL topmost, CWnd* parent, int width,
                       int height)
    : CKtvBaseDlg(parent, width, height, FALSE),
      m_strText(text),
      m_nKind(kind),
      m_bTopmost(topmost ? 1 : 0) {}

CMsgBoxDlg::~CMsgBoxDlg() = default;

BOOL CMsgBoxDlg::OnInitDialog() {
  CKtvBaseDlg::OnInitDialog();
  m_strCaption = LoadResString(kTitleStringId);
  m_skinFrame.Set(0, 0, 6, 62, u"wndbg.bmp");
  m_skinIcon.Set(5, 5, 20, 20, u"Icon.bmp");
  LoadPoolBitmap(GetSkinImagePath(skin_root(), m_skinFrame.image[0]), m_bmpFrame);
  LoadPoolBitmap(GetSiteIconPath(skin_root(), m_skinIcon.image[0]), m_bmpIcon);

  SetWindowText(m_strCaption);

  // OK, first in the tab order, has the focus when the box comes up; Tab reaches cancel.
  const CRect none(0, 0, 0, 0);
  // Without WS_TABSTOP the close button is passed over by Tab, although it is created first.
  m_btnClose.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kCloseId);
  m_btnOk.Create(LoadResString(kOkStringId), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, kOkId);
  // With one button, cancel gets no tab stop, so Tab cannot put the focus on a button of zero
  // size.
  m_btnCancel.Create(LoadResString(kCancelStringId),
                     WS_CHILD | WS_VISIBLE | (m_nKind == kTwoButtons ? WS_TABSTOP : 0), none, this,
                     kCancelId);
  m_btnClose.SetBitmap(GetSkinImagePath(skin_root(), u"wndClose.bmp"), 4);
  m_btnOk.SetBitmap(GetSkinImagePath(skin_root(), u"btnCom.bmp"), 4);
  m_btnCancel.SetBitmap(GetSkinImagePath(skin_root(), u"btnCom.bmp"), 4);
  // Runs OnSize once all three buttons exist, since they still have empty rectangles. The
  // message's zero arguments do not matter: OnSize asks for the client rectangle itself.
  PostMessage(WM_SIZE);
  if (m_bTopmost) SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return TRUE;
}

void CMsgBoxDlg::OnSize(UINT, int, int) {
  Default();
  // WM_SIZE can arrive while the window is being created, before OnInitDialog has made the
  // buttons.
  if (m_btnOk.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  m_btnClose.MoveWindow(client.right - 50, 2, 47, 16, TRUE);
  if (m_nKind == kTwoButtons) {
    m_btnOk.MoveWindow(kTwoButtonsOkLeft, kButtonTop, kButtonWidth, kButtonHeight, TRUE);
    m_btnCancel.MoveWindow(kTwoButtonsCancelLeft, kButtonTop, kButtonWidth, kButtonHeight, TRUE);
  } else {
    m_btnOk.MoveWindow(kOneButtonLeft, kButtonTop, kButtonWidth, kButtonHeight, TRUE);
    // Still a visible child, but with nothing to show or click.
    m_btnCancel.MoveWindow(0, 0, 0, 0, TRUE);
  }
  Invalidate(FALSE);
}

RECT CMsgBoxDlg::TextArea(const RECT& client) {
  return RECT{client.left + 10, client.top + 40, client.right - 10, client.bottom - 40};
}

// For a 300 x 165 client the area runs from 40 to 125, 85 rows. A text of 45 rows starts at 40 +
// 20 = 60 and ends at 105; one of 105 rows starts at 30 and ends at 135, ten rows over on each
// side.
RECT CMsgBoxDlg::WrappedTextRect(const RECT& area, int text_height) {
  const int top = area.top + ((area.bottom - area.top) - text_height) / 2;
  return RECT{area.left, top, area.right, top + text_height};
}

void CMsgBoxDlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  const FrameLook look{&m_bmpFrame,
                       &m_skinFrame,
                       &m_bmpIcon,
                       &m_skinIcon,
                       Singleton<CFontCreator>::Instance()->GetFont(),
                       &m_strCaption};
  // The base shapes the window once the whole picture is drawn.
  PaintSkinFrame(dc, client, look, nullptr, [this, &client](CDC* surface) {
    surface->SetTextColor(RGB(0, 0, 0));
    DrawMessage(surface, client);
    if (m_bLink) DrawLink(surface, client);
  });
}

void CMsgBoxDlg::DrawMessage(CDC* dc, const RECT& client) {
  if (m_strText.IsEmpty()) return;
  RECT area = TextArea(client);
  const CSize one_line = dc->GetTextExtent(m_strText);
  if (one_line.cx <= area.right - area.left) {
    dc->DrawText(m_strText, &area, kTextFormat | DT_VCENTER | DT_SINGLELINE);
    return;
  }
  // DT_CALCRECT rewrites the rectangle it is given, so a copy is measured and the area stays
  // intact for the centring.
  RECT measured = area;
  const int height = dc->DrawText(m_strText, &measured, kTextFormat | DT_WORDBREAK | DT_CALCRECT);
  RECT placed = WrappedTextRect(area, height);
  dc->DrawText(m_strText, &placed, kTextFormat | DT_WORDBREAK);
}

void CMsgBoxDlg::DrawLink(CDC* dc, const RECT& client) {
  const CString link = LoadResString(kLinkStringId);
  const CSize size = dc->GetTextExtent(link);
  // The text is centred in the client, while clicks are tested against the fixed kLinkRect; its
  // middle, (100 + 180) / 2 = 140, is the centre of a client 280 wide.
  const int x = client.left + ((client.right - client.left) - size.cx) / 2;
  const int y = client.top + kLinkRect.top;
  dc->SetTextColor(kLinkColour);
  dc->TextOut(x, y, link);
  CPen pen(PS_SOLID, 1, kLinkColour);
  CPen* old = dc->SelectObject(&pen);
  dc->MoveTo(x, y + size.cy);
  dc->LineTo(x + size.cx, y + size.cy);
  // The pen must be out of the device context before its destructor deletes it at the end of this
  // method.
  dc->SelectObject(old);
}

void CMsgBoxDlg::ShowNotice(LPCWSTR text, UINT notify_message) {
  if (text == nullptr || text[0] == 0 || m_hWnd == nullptr) return;
  m_nTicks = 0;
  m_nNotifyMessage = notify_message;
  m_strText = text;
  Invalidate(FALSE);
  // Restarting the timer along with the count gives a replacing text its full time, not the rest
  // of the previous one's.
  KillTimer(kNoticeTimer);
  SetTimer(kNoticeTimer, kNoticeTickMs, nullptr);
  ShowWindow(SW_SHOW);
}

void CMsgBoxDlg::OnTimerHook(UINT_PTR id) {
  if (id != kNoticeTimer) return;
  // The count rises before the test: ticks 1 to 10 return here and the eleventh goes on to close.
  if (++m_nTicks <= kNoticeTicks) return;
  KillTimer(kNoticeTimer);
  m_nTicks = 0;
  // Only running out of time notifies the parent; the buttons go straight to Close. A notify
  // message of 0 means nobody is told.
  if (m_pParentWnd != nullptr && m_pParentWnd->m_hWnd != nullptr && m_nNotifyMessage != 0)
    m_pParentWnd->PostMessage(m_nNotifyMessage, 0, kNoticeClosedItself);
  // An unanswered question counts as cancelled, an unanswered one-button notice as acknowledged.
  Close(m_nKind == kTwoButtons ? kCancel : kOk);
}

// The timer goes first because a closed notice keeps its window: a tick left running would close
// it and notify the parent again.
void CMsgBoxDlg::Close(int result) {
  KillTimer(kNoticeTimer);
  EndDialog(result);
}

UINT CMsgBoxDlg::ChosenButton() const {
  const HWND focus = ::GetFocus();
  if (m_nKind == kTwoButtons && focus != nullptr && focus == m_btnCancel.m_hWnd) return kCancelId;
  return kOkId;
}

// Handles only key presses for the box or its children that the control does not want itself.
// Enter and Space are sent as button commands, so they take the same path as a click; TRUE keeps
// the key from being dispatched further.
BOOL CMsgBoxDlg::PreTranslateMessage(MSG* msg) {
  if (msg != nullptr && msg->message == WM_KEYDOWN &&
      (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd)) &&
      !platform::wnd::ControlWantsKey(*msg)) {
    const HWND focus = ::GetFocus();
    const bool on_button =
        focus != nullptr &&
        (focus == m_btnOk.m_hWnd || (m_nKind == kTwoButtons && focus == m_btnCancel.m_hWnd));
    switch (msg->wParam) {
      case VK_RETURN:
        SendMessage(WM_COMMAND, MAKEWPARAM(ChosenButton(), BN_CLICKED), 0);
        return TRUE;
      case VK_SPACE:
        // Leaves only the switch, so the key still reaches the base class and then the focused
        // button.
        if (on_button) break;  // the button presses itself
        SendMessage(WM_COMMAND, MAKEWPARAM(kOkId, BN_CLICKED), 0);
        return TRUE;
      case VK_ESCAPE:
        Close(kCancel);
        return TRUE;
      default:
        break;
    }
  }
  return CKtvBaseDlg::PreTranslateMessage(msg);
}

void CMsgBoxDlg::OnOkButton() { Close(kOk); }
void CMsgBoxDlg::OnCancelButton() { Close(kCancel); }

void CMsgBoxDlg::OnLButtonDown(UINT, CPoint point) {
  if (m_bLink && ::PtInRect(&kLinkRect, point)) {
    PostToMainWindow(WM_ROOM_OPEN_PAGE, kUpgradePageKind, kUpgradePage);
    Close(kOk);
    // Returns before the drag code, which would otherwise act on a box that has just closed.
    return;
  }
  DragByCaption(this, point);
}

void CMsgBoxDlg::OnMouseMove(UINT flags, CPoint point) {
  const int hover = m_bLink && ::PtInRect(&kLinkRect, point) ? 1 : 0;
  m_bLinkHover = hover;
  CKtvBaseDlg::OnMouseMove(flags, point);
}

BOOL CMsgBoxDlg::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  ::SetCursor(LoadCursorW(nullptr, m_bLinkHover ? IDC_HAND : IDC_ARROW));
  (void)wnd;
  (void)hit;
  (void)message;
  // TRUE ends the cursor handling here; default processing could put another cursor in place of
  // the hand.
  return TRUE;
}
