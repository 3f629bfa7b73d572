// Finding the lobby servers: the site query, the server configuration (129), the probes that
// say which servers answer, and the choice of the login session's list.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "kycom/kyudp.h"
#include "kycom/msg/gep_msg_records.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/CLoginDlg.h"
#include "lobby/ServerList.h"
#include "platform/base/codepage.h"
#include "platform/base/tick_clock.h"
#include "shell/CEnvConfig.h"

namespace {

bool SameServer(const ServerEntry& a, const ServerEntry& b) {
  return a.port == b.port && a.host == b.host;
}

// The site query goes to the hosts the environment names (whoever starts the client against a
// particular site), else to those of the site's configuration.
void ChooseQueryHosts() {
  const char* env_hosts = std::getenv("PLINOVO_SITE_QUERY_HOSTS");
  std::string hosts = env_hosts != nullptr ? env_hosts : "";
  if (hosts.empty())
    hosts = platform::Utf16ToUtf8(Singleton<CEnvConfig>::Instance()->GetSiteQueryHosts().view());
  const char* env_port = std::getenv("PLINOVO_SITE_QUERY_PORT");
  const long parsed = env_port != nullptr ? std::strtol(env_port, nullptr, 10) : 0;
  uint16_t port = parsed > 0 && parsed < 65536 ? static_cast<uint16_t>(parsed) : 0;
  if (port == 0) port = Singleton<CEnvConfig>::Instance()->GetSiteQueryPort();
  kyudp_set_query_hosts(hosts.empty() ? nullptr : hosts.c_str(), port);
}

bool Contains(const std::vector<ServerEntry>& list, const ServerEntry& entry) {
  return std::any_of(list.begin(), list.end(),
                     [&](const ServerEntry& e) { return SameServer(e, entry); });
}

}  // namespace

void CLobbyWnd::StartSiteQuery() {
  m_pSiteQuery.reset();  // an earlier query is released (its thread joined) first
  ChooseQueryHosts();
  m_pSiteQuery = std::make_unique<KyComSession>(m_hWnd, CString());
  m_siteQueryAskedTick = GetTickCount();
}

bool CLobbyWnd::SiteQueryMayAnswer() const {
  return m_pSiteQuery != nullptr && GetTickCount() - m_siteQueryAskedTick < kLobbySiteQueryDelayMs;
}

KyComSession* CLobbyWnd::FindLiveSession(LPARAM lparam) const {
  const auto* wanted = reinterpret_cast<const KyComSession*>(lparam);
  if (wanted == nullptr) return nullptr;
  if (m_pSiteQuery.get() == wanted) return m_pSiteQuery.get();
  if (m_pLoginSession.get() == wanted) return m_pLoginSession.get();
  for (const auto& probe : m_probes)
    if (probe.get() == wanted) return probe.get();
  return nullptr;
}

bool CLobbyWnd::IsProbe(const KyComSession* session) const {
  return session != nullptr &&
         std::any_of(m_probes.begin(), m_probes.end(),
                     [&](const std::unique_ptr<KyComSession>& p) { return p.get() == session; });
}

void CLobbyWnd::OnServerConfig(KyComSession* session, const gep_msg_129* config) {
  const bool from_site = session != nullptr && session == m_pSiteQuery.get();
  if (config != nullptr) {
    for (const gep_site_record& site : config->sites) {
      for (const gep_site_item& item : site.items) {
        if (item.key == 1) {
          m_settings.netInterface = CString(item.value);
          // The web addresses follow the site's domain at once, the login dialog's links too
          // when it was shown before the answer came.
          BuildDefaultUrls(m_settings, m_personalPath);
          if (m_pLoginDlg != nullptr && m_pLoginDlg->m_hWnd != nullptr)
            m_pLoginDlg->SetSiteAddresses(m_settings.GetUrl(u"reg"), m_settings.GetUrl(u"pwd"),
                                          m_settings.bannerUrl);
        } else if (item.key == 11) {
          m_servers.clear();
          ParseItemList(m_servers, CString(item.value));
        }
      }
    }
    uint32_t net_type = 0;
    if (ReadNetType(net_type) && net_type != 0) {
      m_preferredLine = static_cast<int32_t>(net_type);
    } else if (!config->servers.empty()) {
      const int32_t id = config->servers.front().id;
      m_preferredLine = id != 0 ? id : 1;
    }
  }
  if (m_pLoginSession) m_pLoginSession->set_preferred_id(m_preferredLine);

  // Probes: one per configured server, at most ten. A slot's earlier probe is closed first, so
  // a server that pushes its configuration again never adds threads; a server that already
  // answered is not probed again.
  for (int slot = 0; slot < kMaxProbes; ++slot) {
    if (m_probes[slot]) {
      m_probes[slot]->Close();
      m_probes[slot].reset();
    }
    m_probeLists[slot].clear();
    if (static_cast<size_t>(slot) >= m_servers.size()) continue;
    const ServerEntry& server = m_servers[static_cast<size_t>(slot)];
    if (Contains(m_answeringServers, server)) continue;
    m_probeLists[slot].push_back(server);
    m_probes[slot] = std::make_unique<KyComSession>(m_hWnd, CString(), m_probeLists[slot], 0);
    m_probes[slot]->Connect();
  }

  if (from_site) {
    MoveLoginToSiteServers();
    // The site's answer is in: its query has done its work.
    m_pSiteQuery.reset();
  }
}

void CLobbyWnd::MoveLoginToSiteServers() {
  if (!m_pLoginSession || !m_sessionId.empty() || m_servers.empty()) return;
  const std::vector<ServerEntry> held = m_pLoginSession->servers();
  const bool same = held.size() == m_servers.size() &&
                    std::all_of(held.begin(), held.end(),
                                [&](const ServerEntry& e) { return Contains(m_servers, e); });
  if (same) return;
  // Only an attempt under way starts again; a login the site refused waits for the user.
  const bool attempting = m_pLoginSession->active();
  m_pLoginSession->Close();
  // The first attempt goes in the order the site gave; the saved list is sorted.
  m_pLoginSession->SetServers(m_servers);
  m_pLoginSession->set_index(0);
  SaveServerAddrs();
  if (!attempting) return;
  ConnectLogin(m_link.relogin());
  // The user's attempt goes on on the site's servers.
  m_link.ResumeUserLogin();
}

void CLobbyWnd::OnProbeAnswer(KyComSession* probe) {
  if (probe == nullptr) return;
  // The answer is all a probe is for: its connection is closed, so the site holds only the login
  // connection for the rest of the session. The session object stays in its slot (records it
  // posted before the close are stale by its generation) until the servers are probed again.
  probe->Close();
  if (probe->server_count() == 0) return;
  const ServerEntry server = probe->servers().front();
  if (!Contains(m_answeringServers, server)) m_answeringServers.push_back(server);
}

void CLobbyWnd::ReadServerAddrs(CString& text) { ::ReadServerAddrs(text); }

void CLobbyWnd::SaveServerAddrs() { ::SaveServerAddrs(m_servers, m_preferredLine); }

void CLobbyWnd::ConnectLoginSession(const CString& account) {
  if (m_pLoginSession) {
    m_pLoginSession->set_name(account);
    if (static_cast<size_t>(m_pLoginSession->index()) >= m_pLoginSession->server_count()) {
      m_pLoginSession->SetServers(m_servers);
      m_pLoginSession->set_index(0);
    }
  } else {
    if (!m_answeringServers.empty()) {
      m_servers = m_answeringServers;
    } else if (m_servers.empty()) {
      CString text;
      ReadServerAddrs(text);
      ParseServerAddrs(m_servers, text);
    }
    // The session copies the list before it is sorted: the first attempt goes in the order
    // the servers were found.
    m_pLoginSession = std::make_unique<KyComSession>(m_hWnd, account, m_servers, m_preferredLine);
  }
  SaveServerAddrs();
  ConnectLogin(false);
  // Neither the site's answer nor an earlier run gave a server: the site's answer, while it may
  // still come, starts the attempt; past that nothing will answer this login, and the user is
  // told at once, as when the query's time runs out while the login waits.
  if (m_pLoginSession->server_count() == 0) {
    if (SiteQueryMayAnswer()) {
      m_pLoginSession->set_active(true);
      AwaitSiteForLogin();
    } else {
      TellSiteUnreachable();
    }
  }
}

void CLobbyWnd::ConnectLogin(bool relogin) {
  m_pLoginSession->Connect();
  m_link.Begin(m_pLoginSession->generation(), relogin, GetTickCount());
}

void CLobbyWnd::CloseSessions() {
  m_link.EndUserLogin();
  m_pSiteQuery.reset();
  for (auto& probe : m_probes) {
    if (probe) probe->Close();
    probe.reset();
  }
  if (m_pLoginSession) m_pLoginSession->Close();
  m_pLoginSession.reset();
}
