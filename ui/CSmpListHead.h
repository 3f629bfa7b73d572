// CSmpListHead: the header of a CSmpList, painted from a background picture (the middle
// column of its top-left 20 x 20 pixels stretched over the header) with centred titles and a
// grey line at each column's right edge. Its height is the list's header height; the divider
// cursor shows only when the columns may be resized. UI thread only.
#pragma once

#include <vector>

#include "platform/ctl/CHeaderCtrl.h"
#include "platform/gdi/CGdiObject.h"

class CSmpListHead : public CHeaderCtrl {
 public:
  CSmpListHead();
  ~CSmpListHead() override;

  std::vector<CString> m_titles;  // one per column
  CString m_strPicture;
  float m_fHeight = 1.0f;  // replaced by the list's header height
  BOOL m_bResizable = FALSE;

  // True when the path is not empty and the picture was loaded.
  bool LoadBackground(const CString& path);
  bool HasBackground() const { return m_background.m_hObject != nullptr; }

 protected:
  afx_msg void OnPaint();
  afx_msg LRESULT OnLayout(WPARAM wparam, LPARAM lparam);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  DECLARE_MESSAGE_MAP()

 private:
  CBitmap m_background;
};
