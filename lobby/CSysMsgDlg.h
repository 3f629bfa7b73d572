// CSysMsgDlg: the system message popup, "系统消息": a topmost tool window of 240 x 160 that the
// lobby places in the corner of the work area, clear of the main window's status strip. A
// "url=" link of its page (the message's details) closes the popup and opens the address in the
// user's web browser (http and https only), or says that there is no browser. UI thread only.
#pragma once

#include "lobby/CWebPageDlg.h"

class CSysMsgDlg : public CWebPageDlg {
 public:
  static constexpr UINT kBrowserId = 3803;
  static constexpr int kWidth = 240;
  static constexpr int kHeight = 160;

  explicit CSysMsgDlg(CWnd* parent);
  ~CSysMsgDlg() override;

 protected:
  void PlaceWindow() override;
  void OnPageCommand(int index, const CString& text) override;
  // The skin changed: the frame picture of the site's own look, when the skin has one.
  afx_msg LRESULT OnSkinChanged(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()
};
