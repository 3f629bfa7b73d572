// CRoomWelcomePage: the "迎宾" page of the room administration dialog: the room's welcome text
// with its font and colour, edited while the page's own check box "迎宾设置" is on, stored in
// the room window's welcome field in the chat text format. UI thread only.
#pragma once

#include "ui/CBaseRoomAdminPage.h"

class CRoomWelcomePage : public CBaseRoomAdminPage {
 public:
  CRoomWelcomePage();
  ~CRoomWelcomePage() override;

  // Shows the room window's stored welcome text, with its font and colour, in the editor.
  void LoadWelcome();
  // 0 when the check box is off (nothing stored). Otherwise stores the editor's text, encoded
  // with the page's font and colour, as the room window's welcome text and returns 1.
  int SaveWelcome();

  bool WelcomeEnabled() const { return m_nWelcomeEnabled != 0; }

 protected:
  int m_nWelcomeEnabled = 0;
};
