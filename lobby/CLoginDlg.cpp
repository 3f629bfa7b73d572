// The login dialog's window: children, layout, drawing, input and the messages it handles.
// The operations of the lobby and the login action live in CLoginDlgActions.cpp.
#include "lobby/CLoginDlg.h"

#include <algorithm>

#include "client/HostText.h"
#include "client/PageForUser.h"
#include "lobby/LobbyMessages.h"
#include "platform/wnd/CWndDC.h"
#include "platform/wnd/dialog.h"
#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "shell/CRegisterKey.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/CheckPicture.h"
#include "ui/SkinPaths.h"

namespace {

// Runs the login window on screen: creates and places the child controls, paints the skinned
// strips and labels, and turns clicks, keys and messages into calls of the login, guest and
// account operations. OnInitDialog reads the saved choices from the registry and has to load the
// skin before the layout, because the layout takes its picture paths from the skin folder. The
// tick boxes and network options are no child windows: DrawContent paints them from member values,
// and OnLButtonDown tests the same rectangles, changes those values and invalidates what changed.
// Results leave the dialog as messages posted to the lobby window.
struct Label {
  UINT string_id;
  int x, y;
};
// The tops of the line of network options and of the line of check boxes.
constexpr int kNetTypeLabelTop = 215;
constexpr int kBoxLabelTop = 245;
// The positions go with the rectangles in the header: the network option labels at 121, 191 and
// 261 start 25 px right of options at 96, 166 and 236, and the two check box labels 22 px right of
// boxes at 96 and 195. Move one and the other must follow.
constexpr Label kLabels[] = {
    {10088, 50, 155},
    {10089, 51, 186},
    {10581, 51, kNetTypeLabelTop},
    {10582, 121, kNetTypeLabelTop},
    {10583, 191, kNetTypeLabelTop},
    {10584, 261, kNetTypeLabelTop},
    {10090, 118, kBoxLabelTop},
    {10091, 217, kBoxLabelTop},
};

// Right and bottom edges are outside, as usual for a RECT: for kRememberBox (96 to 186) x = 185
// hits and x = 186 does not.
bool InRect(const RECT& r, CPoint p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

BEGIN_MESSAGE_MAP(CLoginDlg, CBaseDlg)
ON_WM_LBUTTONDOWN()
ON_WM_CLOSE()
ON_COMMAND(CLoginDlg::kLoginId, OnLoginButton)
ON_COMMAND(CLoginDlg::kIntranetLoginId, OnIntranetLoginButton)
ON_COMMAND(CLoginDlg::kGuestId, OnGuestButton)
ON_COMMAND(CLoginDlg::kIntranetGuestId, OnIntranetGuestButton)
ON_COMMAND(CLoginDlg::kRegisterId, OnRegisterButton)
ON_MESSAGE(WM_HYPERLINK_CLICK, OnLinkClick)
ON_MESSAGE(WM_LOGIN_WITH_ACCOUNT, OnLoginWithAccount)
ON_MESSAGE(WM_ACCOUNT_LIST_NOTIFY, OnAccountListNotify)
END_MESSAGE_MAP()

CLoginDlg::CLoginDlg(CWnd* lobby) : CBaseDlg(lobby, 2), m_pLobby(lobby), m_regDlg(this) {
  // Loaded here and not in OnInitDialog, so a hint set before the window exists is kept when the
  // window is created.
  m_strHint = LoadResString(10084);
}

CLoginDlg::~CLoginDlg() = default;

// The handle is tested anew at each use. Callers get null when the lobby has no live window and
// then post nothing.
HWND CLoginDlg::LobbyWindow() const {
  if (m_pLobby == nullptr || m_pLobby->m_hWnd == nullptr || !::IsWindow(m_pLobby->m_hWnd))
    return nullptr;
  return m_pLobby->m_hWnd;
}

BOOL CLoginDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  m_strCaption = LoadResString(10087);
  // Must come before LayoutChildren, which builds the button picture paths from m_strSkinFolder.
  LoadSkin();

  // One open key serves all three values read below. If it can't be opened, guest login stays on,
  // the intranet buttons stay hidden and the network type stays 0.
  CRegisterKey key;
  const bool key_open =
      key.Create(HKEY_CURRENT_USER, GetConfigText(u"IDS_CONFIG_APPROOT"), KEY_ALL_ACCESS) == 0;
  DWORD no_guest = 0;
  // Only a stored value of exactly 1 removes the guest login; a missing value leaves it available.
  const bool guest_off = key_open && key.ReadDword(u"NoGuestLogin", no_guest) == 0 && no_guest == 1;

  // The buttons are created with an empty rectangle and get their real place in LayoutChildren.
  const CRect none(0, 0, 0, 0);
  m_combo.CreateCombo(CRect(100, 150, 285, 174), this, kComboId);
  m_editPassword.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL,
                        CRect(103, 185, 282, 203), this, kPasswordId);
  m_btnLogin.Create(u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, kLoginId);
  m_btnGuest.Create(u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, kGuestId);
  m_btnIntranetLogin.Create(u"登", WS_CHILD, none, this, kIntranetLoginId);
  m_btnIntranetGuest.Create(u"游", WS_CHILD, none, this, kIntranetGuestId);
  m_linkRegister.Create(LoadResString(10085), WS_CHILD | WS_VISIBLE | SS_NOTIFY,
                        CRect(293, 155, 353, 175), this, kLinkId);
  // Both links carry the same control id, so OnLinkClick tells them apart by window handle.
  m_linkRecover.Create(LoadResString(10086), WS_CHILD | WS_VISIBLE | SS_NOTIFY,
                       CRect(293, 185, 353, 205), this, kLinkId);
  for (CHyperlinkStatic* link : {&m_linkRegister, &m_linkRecover}) {
    link->SetBaseFont(Singleton<CFontCreator>::Instance()->GetFont());
    link->SetText(link == &m_linkRegister ? LoadResString(10085) : LoadResString(10086));
  }
  m_banner.CreateControl(CRect(2, 32, 402, 117), this, kBannerId);
  m_regDlg.Create(CKtvBaseDlg::kTemplateId, this);
  m_combo.edit().SetFocus();

  DWORD intra = 0;
  if (key_open && key.ReadDword(u"intra", intra) == 0 && intra == 1) {
    m_btnIntranetLogin.ShowWindow(SW_SHOW);
    m_btnIntranetGuest.ShowWindow(SW_SHOW);
  }
  DWORD net_type = 0;
  // A missing value is written as 0, the default. A stored 1 or 2 is taken over; anything else
  // leaves m_nNetType at 0, so it always indexes one of the three options.
  if (!key_open || key.ReadDword(u"nettype", net_type) != 0) {
    if (key_open) key.WriteDword(u"nettype", 0);
  } else if (net_type == 1 || net_type == 2) {
    m_nNetType = static_cast<int>(net_type);
  }

  ChooseInitialServerLine();

  // The password box takes the dialog's own font, or the shared one when the dialog reports none.
  if (HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)))
    m_editPassword.SetFont(CFont::FromHandle(font));
  else
    m_editPassword.SetFont(CFont::FromHandle(Singleton<CFontCreator>::Instance()->GetFont()));
  ModifyStyle(0, WS_MINIMIZEBOX | WS_SYSMENU);
  SetWindowText(m_strCaption);
  // The final size is set before the layout and the centring, since both depend on it:
  // LayoutChildren reads the client rectangle for the intranet buttons.
  SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  LayoutChildren(guest_off);
  CenterWindow();
  return FALSE;  // the focus is set above
}

// Without guest login the login button moves to the middle (165 to 246 of 404 px) and the guest
// button shrinks to nothing. With it the two stand side by side, at 100 to 181 and 204 to 285.
void CLoginDlg::LayoutChildren(bool no_guest) {
  if (no_guest) {
    m_btnLogin.MoveWindow(165, 270, 81, 30, TRUE);
    m_btnGuest.MoveWindow(0, 0, 0, 0, TRUE);
  } else {
    m_btnLogin.MoveWindow(100, 270, 81, 30, TRUE);
    m_btnGuest.MoveWindow(204, 270, 81, 30, TRUE);
    m_btnGuest.SetBitmap(m_strSkinFolder + u"btnNoRegLogin.bmp", 4);
  }
  m_btnLogin.SetBitmap(m_strSkinFolder + u"btnRegLogin.bmp", 4);
  // The intranet buttons keep the zero size of their layout record: reachable by command only.
  CRect client;
  GetClientRect(&client);
  m_btnIntranetLogin.MoveWindow(client.right - 24, 0, 0, 0, TRUE);
  m_btnIntranetGuest.MoveWindow(client.right, 0, 0, 0, TRUE);
}

void CLoginDlg::LoadSkin() {
  m_strSkinFolder = GetSkinImagePath(m_strSkinRoot, u"");
  LoadPoolBitmap(m_strSkinFolder + u"checkMulti.bmp", m_bmpCheck);
  LoadPoolBitmap(m_strSkinFolder + u"checkFlower.bmp", m_bmpOption);
  LoadPoolBitmap(m_strSkinFolder + u"loginBar.bmp", m_bmpBar);
  LoadPoolBitmap(m_strSkinFolder + u"logininput.bmp", m_bmpInput);
}

void CLoginDlg::DrawStrip(CDC* dc, CBitmapEx& strip, int x, int label_top, bool on) {
  // Two states side by side, off then on, centred on the label's line.
  DrawCheckPicture(dc, strip, x, label_top - kCheckLabelDrop, on);
}

// Paints from members only, so a change shows once its rectangle is invalidated. The frame and the
// bar are left out when their bitmap has no handle.
void CLoginDlg::DrawContent(CDC* dc) {
  dc->SetBkMode(TRANSPARENT);
  HFONT font = Singleton<CFontCreator>::Instance()->GetFont();
  HGDIOBJ old_font = font != nullptr ? ::SelectObject(dc->m_hDC, font) : nullptr;
  dc->SetTextColor(RGB(0, 0, 0));

  dc->TextOut(50, 130, m_strHint.GetString(), m_strHint.GetLength());
  for (const Label& label : kLabels) {
    const CString text = LoadResString(label.string_id);
    dc->TextOut(label.x, label.y, text.GetString(), text.GetLength());
  }

  // The password box's frame: 3 px left of and 5 px above the edit, 6 px wider.
  if (const HBITMAP input = static_cast<HBITMAP>(m_bmpInput.GetSafeHandle())) {
    const CSize size = GetBitmapSize(&m_bmpInput);
    // The frame is drawn in three parts: two end caps as they are and a stretched middle. A
    // picture 20 px wide gives caps of 9 px and a 2 px middle, stretched to 185 - 18 = 167 px. The
    // lower limit of 1 keeps a very narrow picture from giving a zero or negative width.
    const int cap = std::max<int>(1, size.cx / 2 - 1);
    const CRect frame(100, 180, 100 + 179 + 6, 180 + size.cy);
    DrawBitmap(dc, frame.left, frame.top, cap, size.cy, input, 0, 0);
    StretchDrawBitmap(dc, frame.left + cap, frame.top, frame.Width() - 2 * cap, size.cy, input, cap,
                      0, std::max<int>(1, size.cx - 2 * cap), size.cy);
    DrawBitmap(dc, frame.right - cap, frame.top, cap, size.cy, input, size.cx - cap, 0);
  }
  // The option's index is also its value in m_nNetType and in the registry.
  for (int i = 0; i < 3; ++i)
    DrawStrip(dc, m_bmpOption, kNetTypeOptions[i].left, kNetTypeLabelTop, m_nNetType == i);
  DrawStrip(dc, m_bmpCheck, kRememberBox.left, kBoxLabelTop, m_nRememberPassword != 0);
  DrawStrip(dc, m_bmpCheck, kAutoLoginBox.left, kBoxLabelTop, m_nAutoLogin != 0);
  if (const HBITMAP bar = static_cast<HBITMAP>(m_bmpBar.GetSafeHandle())) {
    const CSize size = GetBitmapSize(&m_bmpBar);
    DrawBitmap(dc, 2, 118, size.cx, size.cy, bar, 0, 0);
  }
  // The old font goes back before the device context is used further, so the shared font isn't
  // left selected in it.
  if (old_font != nullptr) ::SelectObject(dc->m_hDC, old_font);
}

BOOL CLoginDlg::PreTranslateMessage(MSG* msg) {
  // Only keys meant for this window or its children count, and a key the focused control wants for
  // itself goes on to the base class.
  if (msg != nullptr && msg->message == WM_KEYDOWN &&
      (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd)) &&
      !platform::wnd::ControlWantsKey(*msg)) {
    if (msg->wParam == VK_RETURN) {
      // Return does the same as the login button, including the flag.
      SetServerAddrFlag(1);
      LoginAction();
      return TRUE;
    }
    if (msg->wParam == VK_ESCAPE) return TRUE;  // the dialog stays open
  }
  return CBaseDlg::PreTranslateMessage(msg);
}

void CLoginDlg::OnLButtonDown(UINT flags, CPoint point) {
  // An automatic login needs the password kept: ticking it ticks "remember the password",
  // and unticking that unticks the automatic login.
  if (InRect(kAutoLoginBox, point)) {
    SetAutoLoginChoice(m_nAutoLogin ? 0 : 1);
    // SetAutoLoginChoice has already changed m_nAutoLogin, so this tests the new state.
    if (m_nAutoLogin && !m_nRememberPassword) {
      m_nRememberPassword = 1;
      InvalidateRect(&kRememberBox, FALSE);
    }
  } else if (InRect(kRememberBox, point)) {
    m_nRememberPassword = m_nRememberPassword ? 0 : 1;
    InvalidateRect(&kRememberBox, FALSE);
    if (!m_nRememberPassword && m_nAutoLogin) SetAutoLoginChoice(0);
  }
  for (int i = 0; i < 3; ++i)
    if (InRect(kNetTypeOptions[i], point)) {
      m_nNetType = i;
      // One rectangle from the first option to the last (96 to 280) is redrawn, so the mark also
      // goes from the option that was chosen before.
      const CRect options(kNetTypeOptions[0].left, kNetTypeOptions[0].top, kNetTypeOptions[2].right,
                          kNetTypeOptions[2].bottom);
      InvalidateRect(&options, FALSE);
    }
  // Runs for each left click that reaches the dialog, whether or not it hit an option.
  WriteNetType();
  CBaseDlg::OnLButtonDown(flags, point);
}

// For a choice made by the user. SetAutoLogin, which the lobby calls, only stores the value: it
// neither redraws nor posts back.
void CLoginDlg::SetAutoLoginChoice(int on) {
  m_nAutoLogin = on;
  InvalidateRect(&kAutoLoginBox, FALSE);
  // Kept at once: a program that is stopped before the next login keeps the choice too.
  if (HWND lobby = LobbyWindow())
    ::PostMessageW(lobby, WM_LOBBY_AUTO_LOGIN, static_cast<WPARAM>(m_nAutoLogin), 0);
}

void CLoginDlg::WriteNetType() {
  CRegisterKey key;
  if (key.Create(HKEY_CURRENT_USER, GetConfigText(u"IDS_CONFIG_APPROOT"), KEY_ALL_ACCESS) == 0)
    key.WriteDword(u"nettype", static_cast<DWORD>(m_nNetType));
}

void CLoginDlg::OnClose() {
  // The same message with (0, 1) starts a login; here the dialog's handle and a zero tell the
  // lobby that the dialog was closed. It is posted, so the lobby handles it after this handler has
  // gone on to hide the window.
  if (HWND lobby = LobbyWindow())
    ::PostMessageW(lobby, WM_LOBBY_LOGIN, reinterpret_cast<WPARAM>(m_hWnd), 0);
  EndDialog(IDCANCEL);
  ShowWindow(SW_HIDE);
}

void CLoginDlg::OnLoginButton() {
  // Set before the action, which takes no argument for it. The four button handlers differ only in
  // this flag and in the action called.
  SetServerAddrFlag(1);
  LoginAction();
}

void CLoginDlg::OnIntranetLoginButton() {
  SetServerAddrFlag(0);
  LoginAction();
}

void CLoginDlg::OnGuestButton() {
  SetServerAddrFlag(1);
  GuestAction();
}

void CLoginDlg::OnIntranetGuestButton() {
  SetServerAddrFlag(0);
  GuestAction();
}

void CLoginDlg::OnRegisterButton() { OpenRegistrationPage(); }

// Navigates at each opening, so an address changed by SetSiteAddresses is used the next time. The
// page is shown without being activated.
void CLoginDlg::OpenRegistrationPage() {
  m_regDlg.Navigate(m_strRegUrl);
  m_regDlg.ShowWindow(SW_SHOWNOACTIVATE);
  m_regDlg.PostMessage(WM_SIZE);
}

LRESULT CLoginDlg::OnLinkClick(WPARAM wparam, LPARAM lparam) {
  // Taken whichever link was clicked, although the registration link goes by m_strRegUrl instead.
  const CString target = TakeHyperlinkTarget(lparam);
  const HWND link = reinterpret_cast<HWND>(wparam);
  if (link == m_linkRegister.m_hWnd) {
    OpenRegistrationPage();
  } else if (link == m_linkRecover.m_hWnd) {
    // The recovery address comes from the site: only a web address reaches the browser.
    OpenPageForUser(target, m_hWnd);
  }
  return 0;
}

// The account arrives as a number and the password as text. Both are put into the controls because
// LoginAction reads them back from there; while another attempt is under way the fields change but
// no login starts.
LRESULT CLoginDlg::OnLoginWithAccount(WPARAM wparam, LPARAM lparam) {
  // The login action takes the account from the combo, so the new number goes there.
  const CString number = CString(std::to_string(static_cast<uint64_t>(wparam)).c_str());
  m_strAccount = number;
  m_combo.SetText(number);
  m_editPassword.SetWindowText(HostText(lparam));
  SetServerAddrFlag(1);
  LoginAction();
  return 0;
}

LRESULT CLoginDlg::OnAccountListNotify(WPARAM wparam, LPARAM lparam) {
  const CString account = HostText(lparam);
  // The text was copied above, so it is freed before either action; DeleteAccount may wait long in
  // its question box. A wparam other than 0 and 1 only frees the text.
  FreeHostText(lparam);
  if (wparam == 1)
    ChooseAccount(account);
  else if (wparam == 0)
    DeleteAccount(account);
  return 0;
}

// Gives an empty text while the password box has no window.
CString CLoginDlg::GetPasswordBoxText() const {
  CString text;
  if (m_editPassword.m_hWnd != nullptr) m_editPassword.GetWindowText(text);
  return text;
}
