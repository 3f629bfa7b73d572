// CBaseRoomAdminPage: the plain white child window the pages of the room administration dialog
// (bulletin, keyword, setup, welcome) derive from. It paints white through a CSkinDC with the
// shared UI font selected and calls DrawContent; it keeps the skin root folder for the pages'
// pictures. UI thread only.
#pragma once

#include "platform/wnd/CWnd.h"

class CBaseRoomAdminPage : public CWnd {
 public:
  CBaseRoomAdminPage();
  ~CBaseRoomAdminPage() override;

  virtual void DrawContent(CDC* dc);
  const CString& skin_root() const { return m_strSkinRoot; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  CString m_strSkinRoot;
};
