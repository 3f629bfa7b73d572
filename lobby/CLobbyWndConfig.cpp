// The lobby's settings: loaded each time the login dialog is shown, saved when the window ends.
#include "lobby/CLobbyWnd.h"

void CLobbyWnd::LoadSaveConfig(int mode) {
  if (mode == 1) {
    LoadLobbySettings(m_settings, m_personalPath);
    // The banner's address exists only from the first load on.
    NavigateBannerOnce();
  } else {
    SaveLobbySettings(m_settings, m_personalPath);
  }
}
