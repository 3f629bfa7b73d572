// COptionDlg: the options dialog of the lobby. For now it only holds what the lobby hands it
// (a copy of the own user record for its pages to edit, a pointer to the lobby's settings record
// and the page to show) and stays hidden; its pages come with the options work.
//
// Ownership: created and owned by the lobby window, whose settings record outlives it.
// UI thread only.
#pragma once

#include "app/LobbySettings.h"
#include "app/RoomUser.h"
#include "platform/wnd/CDialog.h"

class COptionDlg : public CDialog {
 public:
  COptionDlg();
  ~COptionDlg() override;

  // Creates the (hidden) dialog window as a child of `parent`.
  BOOL CreateHidden(CWnd* parent);

  // The pages edit this copy; the lobby reads it back when the settings are applied.
  void SetUserInfo(const RoomUser& user) { m_user = user; }
  RoomUser& user_info() { return m_user; }
  void SetSettings(LobbySettings* settings) { m_pSettings = settings; }
  LobbySettings* settings() const { return m_pSettings; }
  void ShowPage(int page) { m_nPage = page; }
  int page() const { return m_nPage; }
  // Starts the virtual-camera tool of a video device. The video page that owns the tool list
  // comes with the options work; until then the dialog records the request.
  void LaunchVideoTool(const CString& device) { m_lastVideoTool = device; }
  const CString& last_video_tool() const { return m_lastVideoTool; }

 private:
  RoomUser m_user;
  LobbySettings* m_pSettings = nullptr;
  int m_nPage = 0;
  CString m_lastVideoTool;
};
