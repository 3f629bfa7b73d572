// The lobby window's zone panel: its creation and the zones the lobby reads through it.
#include "lobby/CLobbyWnd.h"

void CLobbyWnd::CreateZonePanel() {
  if (m_pListWnd) return;
  auto panel = std::make_unique<CLobbyListWnd>();
  if (!panel->Create(this, kLobbyPanelId)) return;
  m_pListWnd = std::move(panel);
}

const LobbyZones& CLobbyWnd::zones() const {
  static const LobbyZones kNoZones;
  return m_pListWnd ? m_pListWnd->zones() : kNoZones;
}
