// The login dialog's login action and the operations the lobby window calls: credentials,
// retries, remembered accounts and server lines.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "client/HostCallbacks.h"
#include "client/HostMessageBox.h"
#include "client/HostMessages.h"
#include "client/HostText.h"
#include "lobby/CLoginDlg.h"
#include "lobby/LobbyMessages.h"
#include "platform/base/profile.h"
#include "platform/base/tick_clock.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/FileUtil.h"
#include "ui/SkinPaths.h"

namespace {

// Carries out login attempts and keeps the remembered accounts and the server line. An attempt
// copies account and password from the controls into members, locks the input and posts to the
// lobby; EnableInput(TRUE) or EndLoginAttempt must follow before another can start. After a
// successful login RememberAccount stores the password of that attempt, so the members have to
// stay untouched in between. The account list is written to its file after each change, and the
// line name is kept in a profile file that ChooseInitialServerLine reads at the next start.
constexpr UINT kDeleteAccountString = 10092;  // "从列表中删除此帐号！"
constexpr int kConfirmKind = 2;

// The one path for reading and writing the server line name, so both sides use the same file.
CString ConfigDatPath() {
  return GetUserDataDir(GetConfigText(u"IDS_VERSION_BACKUP_PATH")) + u"config.dat";
}

// Drops the last two characters: line names differ only in a numbered suffix.
CString LineStem(const CString& name) { return name.Left(std::max(0, name.GetLength() - 2)); }

}  // namespace

void CLoginDlg::LoadAccounts() { LoadAccountList(m_accounts); }

void CLoginDlg::SaveAccounts() { SaveAccountList(m_accounts); }

void CLoginDlg::SetSiteAddresses(const CString& reg_url, const CString& pwd_url,
                                 const CString& banner_url) {
  m_strRegUrl = reg_url;
  m_strPwdUrl = pwd_url;
  m_linkRecover.SetUrl(pwd_url);
  // The registration link opens our own page dialog; it needs a target to act as a link.
  m_linkRegister.SetUrl(reg_url);
  // Without a banner window the address is not stored either, so a later call with the same
  // address still navigates.
  if (banner_url.IsEmpty() || m_banner.m_hWnd == nullptr || banner_url == m_strBannerUrl) return;
  m_strBannerUrl = banner_url;
  m_banner.Navigate2(banner_url);
}

void CLoginDlg::SetLoginInfo(const CString& reg_url, const CString& pwd_url,
                             const CString& banner_url) {
  m_strBannerUrl.Empty();  // shown again: the banner page comes afresh
  SetSiteAddresses(reg_url, pwd_url, banner_url);
  LoadAccounts();
  // The front record is the account remembered last, because RememberAccount inserts there. An
  // empty list leaves account, password and tick as they were.
  if (!m_accounts.empty()) {
    const AccountRecord& first = m_accounts.front();
    m_strAccount = GetAccountField(first.account);
    m_strPassword = GetAccountField(first.password);
    m_nRememberPassword = first.rememberPassword;
    if (m_editPassword.m_hWnd != nullptr) m_editPassword.SetWindowText(m_strPassword);
  }
  CString app_folder = GetSkinRootFolder();
  // A closing backslash is cut because the picture path below adds its own slash: a root ending in
  // "\" and head image 3 give root/skin path/imageheader/3.bmp.
  if (app_folder.Right(1) == u"\\") app_folder = app_folder.Left(app_folder.GetLength() - 1);
  const CString skin_path = Singleton<CEnvConfig>::Instance()->GetSkinPath();
  for (const AccountRecord& record : m_accounts) {
    ComboAccountItem item;
    item.nickname = GetAccountField(record.nickname);
    item.account = GetAccountField(record.account);
    item.password = GetAccountField(record.password);
    item.avatar = app_folder + u"/" + skin_path + u"/imageheader/" +
                  CString(std::to_string(record.headImage).c_str()) + u".bmp";
    m_combo.AddItem(item);
  }
  // Item 0 corresponds to the front record whose fields were filled in above.
  m_combo.SelectItem(0);
  Invalidate();
}

// The text is stored even without a window and is then painted with the first drawing. The
// rectangle covers the line drawn at (50, 130).
void CLoginDlg::SetHintText(const CString& text) {
  m_strHint = text;
  if (m_hWnd == nullptr) return;
  const CRect hint(50, 125, kWidth - 10, 148);
  InvalidateRect(&hint, FALSE);
}

// Enabling clears the under-way mark, but disabling does not set it: the two actions do that
// themselves. Controls without a window are passed over, so it can be called before the dialog is
// created.
void CLoginDlg::EnableInput(BOOL on) {
  if (on) m_bLoginUnderWay = false;
  for (CWnd* control : std::initializer_list<CWnd*>{&m_editPassword, &m_btnLogin, &m_btnGuest})
    if (control->m_hWnd != nullptr) control->EnableWindow(on);
  m_combo.EnableInput(on);
}

void CLoginDlg::ResetPassword() {
  // Without a window nothing changes, neither the kept password nor the under-way mark.
  if (m_editPassword.m_hWnd == nullptr) return;
  EnableInput(TRUE);
  m_strPassword.Empty();
  m_editPassword.SetWindowText(u"");
}

// Either value clears the exhausted mark, but only off resets the count. Switching it on again
// after a failed attempt therefore goes on with the next line and not with the first.
void CLoginDlg::SetRetryMode(int on) {
  m_nRetryMode = on;
  m_nRetriesExhausted = 0;
  if (!on) m_nRetryCount = 0;
}

void CLoginDlg::GetCredentials(CString& account, CString& password) const {
  account = m_strAccount;
  password = m_strPassword;
}

// Reads the fields afresh, trimmed, so the members hold exactly what this attempt uses. An empty
// field sends a message and returns before anything is locked, and the user can correct it at
// once.
void CLoginDlg::LoginAction() {
  if (m_bLoginUnderWay) return;
  m_strAccount = m_combo.GetText();
  m_strAccount.Trim();
  m_strPassword = GetPasswordBoxText();
  m_strPassword.Trim();
  if (m_strAccount.IsEmpty()) {
    LobbyHostCallback(WM_HOST_MESSAGE_TEXT, 0, NewHostText(CString(u"请您输入账号后再登录")));
    return;
  }
  if (m_strPassword.IsEmpty()) {
    LobbyHostCallback(WM_HOST_MESSAGE_TEXT, 0, NewHostText(CString(u"请您输入密码后再登录")));
    return;
  }
  CString attempt_line;
  if (m_nRetryMode) {
    const int candidates = static_cast<int>(m_serverLines.size());
    if (candidates > 0) {
      // The count runs on and the remainder picks the line: with 3 lines the attempts take 0, 1,
      // 2, and the third brings the count to 3, which sets m_nRetriesExhausted. With no lines and
      // a count of 0 the mark is set at once.
      m_chosenLine = m_serverLines[static_cast<size_t>(m_nRetryCount % candidates)];
      attempt_line = m_chosenLine.name;
      ++m_nRetryCount;
    }
    if (candidates == m_nRetryCount) m_nRetriesExhausted = 1;
  }
  // Outside retry mode attempt_line is empty, so the stored name is cleared;
  // ChooseInitialServerLine then starts from the first line.
  WriteServerLineName(attempt_line);
  HWND lobby = LobbyWindow();
  // Tested before the input is locked: with no lobby to answer, nothing would unlock it again.
  if (lobby == nullptr) return;
  EnableInput(FALSE);
  m_bLoginUnderWay = true;
  ::PostMessageW(lobby, WM_LOBBY_LOGIN, 0, 1);
  SetHintText(GetConfigText(u"IDS_KTVAPP_LOBBYLOGININGLOBBY"));
}

// Leaves the account and password members as they are, since a guest login needs neither. The lock
// and the under-way mark work as in LoginAction.
void CLoginDlg::GuestAction() {
  if (m_bLoginUnderWay) return;
  HWND lobby = LobbyWindow();
  if (lobby == nullptr) return;
  EnableInput(FALSE);
  m_bLoginUnderWay = true;
  ::PostMessageW(lobby, WM_LOBBY_GUEST_LOGIN, 0, 2);
}

void CLoginDlg::RememberAccount(const CString& nickname, const CString& account, int head_image,
                                int registered) {
  if (registered) {
    AccountRecord record;
    SetAccountField(record.account, account);
    SetAccountField(record.nickname, nickname);
    SetAccountField(record.password, m_strPassword);
    record.headImage = head_image;
    // An automatic login logs in with the kept password.
    record.rememberPassword = m_nAutoLogin ? 1 : m_nRememberPassword;
    // An older record of the account is removed before the new one goes to the front, so the
    // account is not listed twice. The comparison covers the whole fixed-size field or stops at
    // its terminator.
    for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it)
      if (std::strncmp(it->account, record.account, sizeof record.account) == 0) {
        m_accounts.erase(it);
        break;
      }
    m_accounts.insert(m_accounts.begin(), record);
    SaveAccounts();
  } else {
    m_combo.SetText(u"");
    if (m_editPassword.m_hWnd != nullptr) m_editPassword.SetWindowText(u"");
    m_nRememberPassword = 0;
    if (m_hWnd != nullptr) InvalidateRect(&kRememberBox, FALSE);
  }
  // Puts the chosen line back in the file, where LoginAction may have written an empty name.
  if (!m_strServerLine.IsEmpty()) WriteServerLineName(m_strServerLine);
}

// Changes the first record with this account. An empty password leaves the record alone; the list
// is saved in either case.
void CLoginDlg::UpdateStoredPassword(const CString& account, const CString& password) {
  for (AccountRecord& record : m_accounts)
    if (GetAccountField(record.account) == account) {
      if (!password.IsEmpty()) SetAccountField(record.password, password);
      break;
    }
  SaveAccounts();
}

// Takes the first line that shares a single character with the text: "AB" picks a line named "East
// B1". Without a match the earlier choice stays and is written again.
void CLoginDlg::SelectServerLine(const CString& text) {
  if (text.IsEmpty()) return;
  for (const ServerLine& line : m_serverLines) {
    bool shares_a_character = false;
    for (int i = 0; i < text.GetLength() && !shares_a_character; ++i)
      shares_a_character = line.name.Find(text[i]) >= 0;
    if (shares_a_character) {
      m_strServerLine = line.name;
      break;
    }
  }
  if (!m_strServerLine.IsEmpty()) WriteServerLineName(m_strServerLine);
}

// Spreads the load over lines with the same stem as the stored name by picking one at random.
// Lines of one stem must stand next to each other: with the first match at 2 and 3 matches, the
// index falls between 2 and 4.
void CLoginDlg::ChooseInitialServerLine() {
  if (m_serverLines.empty()) return;
  // Room for 128 characters and the terminator; a longer stored name is cut.
  WCHAR stored[129] = {};
  GetPrivateProfileStringW(u"Server", u"name", u"", stored, 129, ConfigDatPath().GetString());
  CString wanted = stored;
  if (wanted.IsEmpty()) wanted = m_serverLines.front().name;
  int count = 0;
  int first = -1;
  for (size_t i = 0; i < m_serverLines.size(); ++i)
    if (LineStem(m_serverLines[i].name) == LineStem(wanted)) {
      if (first < 0) first = static_cast<int>(i);
      ++count;
    }
  std::srand(static_cast<unsigned>(GetTickCount()));
  const int offset = count > 1 ? std::rand() % count : 0;
  const int index = first + offset;
  // Without a match first is -1 and the offset 0, so the range test fails and the first line is
  // taken.
  m_chosenLine = index >= 0 && index < static_cast<int>(m_serverLines.size())
                     ? m_serverLines[static_cast<size_t>(index)]
                     : m_serverLines.front();
}

void CLoginDlg::WriteServerLineName(const CString& name) {
  WritePrivateProfileStringW(u"Server", u"name", name.GetString(), ConfigDatPath().GetString());
}

void CLoginDlg::ChooseAccount(const CString& account) {
  if (account.IsEmpty()) return;
  // Emptied and unticked first, so an account that is not in the list doesn't keep the previous
  // one's password on show.
  if (m_editPassword.m_hWnd != nullptr) m_editPassword.SetWindowText(u"");
  m_nRememberPassword = 0;
  for (const AccountRecord& record : m_accounts)
    if (GetAccountField(record.account) == account) {
      m_strAccount = account;
      m_strPassword = GetAccountField(record.password);
      m_nRememberPassword = record.rememberPassword;
      // The password reaches the box only when the record says it is remembered. LoginAction reads
      // the box, so otherwise the user has to type it.
      if (record.rememberPassword == 1 && m_editPassword.m_hWnd != nullptr)
        m_editPassword.SetWindowText(m_strPassword);
      break;
    }
  // The automatic login stays on for the account chosen: its password is to be kept.
  if (m_nAutoLogin) m_nRememberPassword = 1;
  if (m_hWnd != nullptr) InvalidateRect(&kRememberBox, FALSE);
}

int CLoginDlg::AskConfirm(const CString& text) {
  return LobbyMessageBox(text, m_hWnd, kConfirmKind);
}

void CLoginDlg::DeleteAccount(const CString& account) {
  if (account.IsEmpty()) return;
  // Only the answer 1 goes on; any other result leaves list, file and fields as they are.
  if (AskConfirm(LoadResString(kDeleteAccountString)) != 1) return;
  // The list may have changed while the box was open: look the account up again.
  if (m_combo.GetText() == account) {
    m_combo.SetText(u"");
    if (m_editPassword.m_hWnd != nullptr) m_editPassword.SetWindowText(u"");
    m_nRememberPassword = 0;
    if (m_hWnd != nullptr) InvalidateRect(&kRememberBox, FALSE);
  }
  for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it)
    if (GetAccountField(it->account) == account) {
      m_accounts.erase(it);
      break;
    }
  // Saved before the combo is changed, and also when no record matched.
  SaveAccounts();
  ComboAccountItem item;
  // The item carries the account alone, so the combo has nothing else to find the entry by.
  item.account = account;
  m_combo.RemoveItem(item);
}
