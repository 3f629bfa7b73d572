// CUserInfoDlg: the user information dialog (300 x 345, template 22011): a frame around an
// embedded web view (4801) in which the room opens a user's page of the site. Only web
// addresses (http, https) are opened. The room window creates it hidden and destroys it with
// itself. UI thread only.
#pragma once

#include "ui/CChatroomBaseDlg.h"
#include "ui/CHtmlCtrl.h"

class CUserInfoDlg : public CChatroomBaseDlg {
 public:
  static constexpr int kWidth = 300;
  static constexpr int kHeight = 345;
  static constexpr UINT kViewId = 4801;

  CUserInfoDlg();
  ~CUserInfoDlg() override;

  // Makes the dialog, hidden, with `parent` (the room window) as owner.
  BOOL Create(CWnd* parent);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // Opens the page in the view; nothing before the view exists or for an address that is
  // not http or https.
  void Navigate(const CString& url);
  CHtmlCtrl& view() { return m_view; }

  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  CHtmlCtrl m_view;
  CRect m_margins;  // left, top, right, bottom distances from the client edges
};
