// The lobby's settings: loaded each time the login dialog is shown, saved as soon as one of
// them changes and again when the window ends.
#include "lobby/CLobbyWnd.h"

void CLobbyWnd::LoadSaveConfig(int mode) {
  if (mode == 1) {
    LoadLobbySettings(m_settings, m_personalPath);
    m_savedValues = SavedValuesOf(m_settings);
    // The banner's address exists only from the first load on.
    NavigateBannerOnce();
  } else {
    if (SaveLobbySettings(m_settings, m_personalPath)) m_savedValues = SavedValuesOf(m_settings);
  }
}

void CLobbyWnd::SaveChangedSettings() {
  if (SavedValuesOf(m_settings) == m_savedValues) return;
  LoadSaveConfig(0);
}

LRESULT CLobbyWnd::OnAutoLoginBox(WPARAM on, LPARAM) {
  m_settings.autoLogin = on != 0 ? 1 : 0;
  SaveChangedSettings();
  return 0;
}
