// The lobby window's web commands: the toolbar's site pages, the signed score and options pages,
// the bank and privilege links of the pages, the zone panel's requests (zone pages, room search,
// links, the room directory) and the room's two background requests (favourites, points).
#include <cstdio>

#include "client/HostCallbacks.h"
#include "client/HostMessages.h"
#include "client/HostText.h"
#include "client/LentWindows.h"
#include "client/LobbyWebAddress.h"
#include "client/LobbyWndMessages.h"
#include "client/OptionsDialog.h"
#include "client/PageForUser.h"
#include "kycom/msg/gep_msg_records.h"
#include "lobby/CBankDlg.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/LobbyListMessages.h"
#include "lobby/LobbyWebRequests.h"
#include "shell/TextUtil.h"
#include "ui/TreeItemData.h"

namespace {

// The signed options page: built at the first request of a run and kept for the rest of it,
// whoever logs in later.
CString& SavePasswordUrl() {
  static CString url;
  return url;
}

void LogRefusedNavigation() {
  std::fprintf(stderr, "lobby: the main page was not sent to an address that is not a web page\n");
}

}  // namespace

CString CLobbyWnd::GetCommandParam(const CString& text, const CString& key) {
  return GetUrlParam(text, key);
}

CString CLobbyWnd::GetSessionIdHex() const { return SessionIdHex(m_sessionId); }

CString CLobbyWnd::PageSign() const { return PageSignOf(GetSessionIdHex(), m_loginPassword); }

CString CLobbyWnd::SignedAddress(const CString& key) const {
  return SignedPageAddress(m_settings.GetUrl(key), GetSessionIdHex(), m_loginPassword);
}

const CString& CLobbyWnd::save_password_url() { return SavePasswordUrl(); }

void CLobbyWnd::OpenPageForUser(const CString& address) {
  HWND owner = ::GetActiveWindow();
  ::OpenPageForUser(address, owner != nullptr ? owner : GetSafeHwnd());
}

void CLobbyWnd::OpenSignedPage() { OpenPageForUser(SignedAddress(u"changemoney")); }

void CLobbyWnd::OnHomeButton() { OpenPageForUser(m_settings.GetUrl(u"home")); }

void CLobbyWnd::OnProxyButton() { OpenPageForUser(m_settings.GetUrl(u"proxy")); }

void CLobbyWnd::OnScoreButton() { OpenSignedPage(); }

void CLobbyWnd::OnChargeButton() { OpenPageForUser(m_settings.GetUrl(u"bank") + m_ownUser.idText); }

void CLobbyWnd::OnHelpButton() { OpenPageForUser(m_settings.GetUrl(u"help")); }

void CLobbyWnd::OnChangeAccount() {
  // As the exit dialog's change of user: the room goes and the main window waits hidden for the
  // next login; the lobby's own windows of this user go with the login dialog's return.
  LobbyHostCallback(WM_HOST_STATUS, 0, 1);
  PostMessage(WM_LOBBY_READY, 2, 1);
}

void CLobbyWnd::OnPersonalSettings() {
  if (OptionsDialogWindow() == nullptr) return;
  // Without a session the address would carry no session and no valid sign, and it would be
  // kept for the whole run: it is built only once someone is logged in.
  CString& url = SavePasswordUrl();
  if (url.IsEmpty() && !m_sessionId.empty()) url = SignedAddress(u"savepwd");
  if (!url.IsEmpty()) m_settings.urls[u"savepwd"] = url;
  if (!m_pOptionDlg->Window().IsWindowVisible()) {
    // Shown for the window that asked (a room's 修改), not over the lobby behind it.
    ShowFor(m_pOptionDlg->Window().m_hWnd, ::GetAncestor(m_hWnd, GA_ROOT), ::GetActiveWindow());
    m_pOptionDlg->SetUserInfo(m_ownUser);
    m_pOptionDlg->SetSettings(&m_settings);
    m_pOptionDlg->ShowPage(m_pOptionDlg->page());
    m_pOptionDlg->Window().ShowWindow(SW_SHOW);
    m_pOptionDlg->Window().PostMessage(WM_SIZE, 0, 0);
  }
}

void CLobbyWnd::OnBankCommand(WPARAM index, const CString& command) {
  const bool bank = index == 16;
  const CString value = GetCommandParam(command, bank ? u"bank=" : u"privilege=");
  if (ParseLeadingInt(value.view()) != 1) return;
  CBankDlg* dialog = BankDialogWindow(bank ? 0 : 1);
  if (dialog == nullptr) return;
  dialog->Navigate(m_settings.GetUrl(bank ? u"bankcenter" : u"privilege") + u"?sessionId=" +
                   GetSessionIdHex() + u"&guid=" + EncodedGuid());
  dialog->ShowWindow(SW_SHOW);
  dialog->PostMessage(WM_SIZE, 0, 0);
}

void CLobbyWnd::NavigateMainPage(const CString& address) {
  if (m_mainPage.m_hWnd == nullptr) return;
  // The addresses come from the site (URL table, zones, links): the lobby's page shows web pages
  // only, never a local file.
  if (!IsWebAddress(address)) {
    LogRefusedNavigation();
    return;
  }
  m_mainPage.Navigate2(address);
}

LRESULT CLobbyWnd::OnLobbyList(WPARAM kind, LPARAM payload) {
  // The payload is the lobby's from the moment it was posted: freed on every way out.
  struct Freer {
    WPARAM kind;
    LPARAM payload;
    ~Freer() { FreeLobbyListPayload(kind, payload); }
  } freer{kind, payload};

  const CString session = GetSessionIdHex();
  if (session.IsEmpty()) return 0;
  switch (kind) {
    case kLobbyListZone:
      if (payload != 0)
        NavigateMainPage(
            WithSessionAndGuid(reinterpret_cast<const ZoneLink*>(payload)->address, session));
      break;
    case kLobbyListSearch:
      if (payload != 0)
        NavigateMainPage(
            RoomSearchAddress(m_settings.GetUrl(u"roomsearch"), session, HostText(payload)));
      break;
    case kLobbyListTreeLink: {
      if (payload == 0) break;
      const auto* item = reinterpret_cast<const TreeItemData*>(payload);
      if (IsConnected()) {
        const gep_msg_38 request{static_cast<uint32_t>(item->value)};
        SendRequest(38, &request);
      }
      if (item->link_kind != 0) {
        const CString address = WithSessionAndGuid(item->text3, session);
        if (item->link_kind == 3) {
          OpenPageForUser(address);
        } else {
          NavigateMainPage(address);
        }
      }
      break;
    }
    case kLobbyListLobbyPage:
      NavigateMainPage(m_settings.GetUrl(u"lobby") + session);
      break;
    default:
      break;
  }
  return 0;
}

LRESULT CLobbyWnd::OnAddFavourite(WPARAM, LPARAM) {
  m_favouriteAddress = m_settings.GetUrl(u"collectroom") + EncodeQueryValue(m_roomIdText) +
                       u"&sessionId=" + GetSessionIdHex();
  if (LobbyRequestAddress(m_favouriteAddress).IsEmpty()) return 0;
  m_workers.Open(m_hWnd);
  m_workers.StartForSession([address = m_favouriteAddress](WorkerMailbox& mailbox) {
    RunFavouriteRequest(address, mailbox);
  });
  return 0;
}

LRESULT CLobbyWnd::OnChangeScore(WPARAM, LPARAM lparam) {
  const CString amount = lparam != 0 ? CString(HostText(lparam)) : CString();
  FreeHostText(lparam);
  m_pointsAddress = m_settings.GetUrl(u"changescore") + EncodeQueryValue(m_roomIdText) +
                    u"&sessionId=" + GetSessionIdHex() + u"&score=" + EncodeQueryValue(amount);
  if (LobbyRequestAddress(m_pointsAddress).IsEmpty()) return 0;
  m_workers.Open(m_hWnd);
  m_workers.StartForSession(
      [address = m_pointsAddress](WorkerMailbox& mailbox) { RunPointsRequest(address, mailbox); });
  return 0;
}

LRESULT CLobbyWnd::OnFavouriteDone(WPARAM, LPARAM answer) {
  LobbyHostCallback(WM_HOST_FAVOURITE_ANSWER, 0, answer);
  return 0;
}

LRESULT CLobbyWnd::OnPointsDone(WPARAM score, LPARAM result) {
  LobbyHostCallback(WM_HOST_POINTS_ANSWER, score, result);
  if (result == 0) PostMessage(WM_LOBBY_REFRESH_USER, 0, 0);
  return 0;
}
