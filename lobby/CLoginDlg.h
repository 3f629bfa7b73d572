// CLoginDlg: the skinned modeless login dialog of the lobby window. The user picks or types an
// account (the account combo), types the password and starts a lobby login, or starts a guest
// login. The dialog never talks to a server: it posts to the lobby window (the parent given to
// the constructor) and the lobby calls the operations below with the answers.
//
// Posts to the lobby window (LobbyMessages.h): WM_LOBBY_LOGIN (0, 1) when a login starts,
// WM_LOBBY_LOGIN (dialog, 0) when the dialog is closed, WM_LOBBY_GUEST_LOGIN (0, 2) for a guest
// login. Empty-field messages go to the main window as heap texts through the lobby's host
// callback.
//
// The dialog owns the remembered accounts (the account list file), its children and the
// registration page dialog. The lobby window owns the dialog and must outlive it. UI thread.
#pragma once

#include <vector>

#include "lobby/AccountList.h"
#include "lobby/CComboxList.h"
#include "lobby/CRegDlg.h"
#include "platform/ctl/CEdit.h"
#include "ui/CBaseDlg.h"
#include "ui/CBitmapEx.h"
#include "ui/CHtmlCtrl.h"
#include "ui/CHyperlinkStatic.h"
#include "ui/CSkinButton.h"

class CLoginDlg : public CBaseDlg {
 public:
  static constexpr UINT kPasswordId = 3403;
  static constexpr UINT kLoginId = 3404;
  static constexpr UINT kRegisterId = 3405;
  static constexpr UINT kGuestId = 3406;
  static constexpr UINT kBannerId = 3407;
  static constexpr UINT kComboId = 3408;
  static constexpr UINT kIntranetLoginId = 3411;
  static constexpr UINT kIntranetGuestId = 3412;
  static constexpr UINT kLinkId = 0xFFFF;
  static constexpr int kWidth = 404;
  static constexpr int kHeight = 330;

  // Client rectangles of the drawn boxes and options.
  static constexpr RECT kRememberBox = {96, 240, 186, 262};
  static constexpr RECT kAutoLoginBox = {195, 240, 285, 262};
  static constexpr RECT kNetTypeOptions[3] = {
      {96, 210, 140, 232}, {166, 210, 210, 232}, {236, 210, 280, 232}};

  // A server line: its name leads; nothing fills the list today.
  struct ServerLine {
    CString name;
  };

  explicit CLoginDlg(CWnd* lobby);
  ~CLoginDlg() override;

  // ---- Operations of the lobby window ----
  // Keeps the two addresses, points the recovery link at `pwd_url`, navigates the banner, loads
  // the remembered accounts and fills the combo; the first account and its password (when
  // remembered) are shown.
  void SetLoginInfo(const CString& reg_url, const CString& pwd_url, const CString& banner_url);
  // The site's addresses alone: the two links' targets and the banner (navigated again only
  // when its address changed). The lobby calls it again when the site's answer moves them.
  void SetSiteAddresses(const CString& reg_url, const CString& pwd_url, const CString& banner_url);
  void SetAutoLogin(int on) { m_nAutoLogin = on ? 1 : 0; }
  void SetHintText(const CString& text);
  // The combo, the password box, the login and the guest button. Enabling them also ends the
  // login attempt under way (see EndLoginAttempt).
  void EnableInput(BOOL on);
  // The attempt the dialog started has ended without an answer that enables the input again
  // (the lobby retries by itself, or the connection went): the next login action may start
  // another. Until then every way of starting a login (Return, the buttons, the registration
  // page, the automatic login) does nothing, so one attempt runs at a time.
  void EndLoginAttempt() { m_bLoginUnderWay = false; }
  bool login_under_way() const { return m_bLoginUnderWay; }
  // Enables the input and empties the password (text and box).
  void ResetPassword();
  // On: a login answer asked for another line; off also restarts the rotation.
  void SetRetryMode(int on);
  // The account and password of the last login attempt (trimmed).
  void GetCredentials(CString& account, CString& password) const;
  // After a successful login. `registered` non-zero: the account is remembered at the front of
  // the list (its password only when "记住密码" is on); zero (a guest): the fields are emptied.
  void RememberAccount(const CString& nickname, const CString& account, int head_image,
                       int registered);
  // After a password change: the remembered account takes the new password (when not empty).
  void UpdateStoredPassword(const CString& account, const CString& password);
  // Chooses the first server line whose name contains any character of `text`.
  void SelectServerLine(const CString& text);
  int retries_exhausted() const { return m_nRetriesExhausted; }

  // Replaces the list with the account list file's records / writes the list to it.
  void LoadAccounts();
  void SaveAccounts();

  // ---- State, for the lobby and for tests ----
  int auto_login() const { return m_nAutoLogin; }
  int remember_password() const { return m_nRememberPassword; }
  int net_type() const { return m_nNetType; }
  int retry_mode() const { return m_nRetryMode; }
  int retry_count() const { return m_nRetryCount; }
  const CString& hint_text() const { return m_strHint; }
  const CString& current_server_line() const { return m_strServerLine; }
  const std::vector<AccountRecord>& accounts() const { return m_accounts; }
  CString GetPasswordBoxText() const;
  CComboxList& combo() { return m_combo; }
  CRegDlg& reg_dlg() { return m_regDlg; }
  const CString& recovery_url() const { return m_strPwdUrl; }

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // Enter and Esc are handled in PreTranslateMessage; the dialog's own OK/Cancel do nothing.
  void OnOK() override {}
  void OnCancel() override {}

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnClose();
  afx_msg void OnLoginButton();
  afx_msg void OnIntranetLoginButton();
  afx_msg void OnGuestButton();
  afx_msg void OnIntranetGuestButton();
  afx_msg void OnRegisterButton();
  afx_msg LRESULT OnLinkClick(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnLoginWithAccount(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnAccountListNotify(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

  // Asks before an account is removed from the list; 1 confirms. The lobby's message box.
  virtual int AskConfirm(const CString& text);

  void LoginAction();
  void GuestAction();
  void OpenRegistrationPage();
  void ChooseAccount(const CString& account);
  void DeleteAccount(const CString& account);
  void ChooseInitialServerLine();
  void WriteServerLineName(const CString& name);
  void WriteNetType();
  // The automatic-login box set by the user: drawn again and kept at once by the lobby.
  void SetAutoLoginChoice(int on);
  HWND LobbyWindow() const;
  void LayoutChildren(bool no_guest);
  void LoadSkin();
  // A two-state picture at `x`, centred on the line of the label whose top is `label_top`.
  void DrawStrip(CDC* dc, CBitmapEx& strip, int x, int label_top, bool on);

  CWnd* m_pLobby;
  CString m_strAccount;
  CString m_strPassword;
  CString m_strRegUrl;
  CString m_strPwdUrl;
  CString m_strBannerUrl;
  CString m_strHint;
  CString m_strServerLine;
  std::vector<ServerLine> m_serverLines;
  ServerLine m_chosenLine;
  std::vector<AccountRecord> m_accounts;
  int m_nAutoLogin = 0;
  int m_nRememberPassword = 0;
  int m_nNetType = 0;
  int m_nRetryMode = 0;
  bool m_bLoginUnderWay = false;  // a login or guest login was handed to the lobby
  int m_nRetriesExhausted = 0;
  int m_nRetryCount = 0;

  CComboxList m_combo;
  CEdit m_editPassword;
  CSkinButton m_btnLogin;
  CSkinButton m_btnGuest;
  CSkinButton m_btnIntranetLogin;
  CSkinButton m_btnIntranetGuest;
  CHyperlinkStatic m_linkRegister;
  CHyperlinkStatic m_linkRecover;
  CHtmlCtrl m_banner;
  CRegDlg m_regDlg;

  CString m_strSkinFolder;
  CBitmapEx m_bmpCheck;
  CBitmapEx m_bmpOption;
  CBitmapEx m_bmpBar;
  CBitmapEx m_bmpInput;
};
