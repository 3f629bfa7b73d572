// CRoomSetupPage: the "设置" page of the room administration dialog. It names a deputy owner,
// changes the room password and name, shows the room picture and opens the upload window, and
// edits who may enter the room and four chat options.
//
// Option clicks change only the page. The room window's fields are written when a settings
// request is posted: by the page's password and name buttons, or by the dialog's OK through
// ApplyOptionsToRoom (which also clears the changed flag, so a later OK sends nothing), so
// Cancel leaves the room as it was. UI thread only.
#pragma once

#include "platform/wnd/CWnd.h"
#include "ui/CBaseRoomAdminPage.h"

class CRoomSetupPage : public CBaseRoomAdminPage {
 public:
  CRoomSetupPage();
  ~CRoomSetupPage() override;

  // Refreshes the page from the room window (options, room name, picture preview); the
  // password editor is emptied. Nothing happens without a room window.
  void LoadSettings();
  // Opens the upload address (it carries the login's session id: never logged) in the upload
  // window, shown without activation.
  void ShowUploadPage(const CString& url);

  // True after an option click that has not been applied to the room yet.
  bool OptionsChanged() const { return m_nOptionsChanged != 0; }
  // Writes the six option values into the room window's fields and clears the changed flag.
  // The caller then posts the settings request (WM_ROOM_ADMIN_REQUEST 3).
  void ApplyOptionsToRoom();

 protected:
  int m_nOptionsChanged = 0;
};
