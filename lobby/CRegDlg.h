// CRegDlg: the registration page of the login dialog, "注册", 470 x 385, centred on its parent.
// After a successful registration the page follows a "name=<number>&pwd=<password>&" link: the
// dialog hides and sends its parent WM_LOGIN_WITH_ACCOUNT with the new account's number (64
// bits) and a heap copy of the password (NewHostText) that lives for the call. UI thread only.
#pragma once

#include "lobby/CWebPageDlg.h"

class CRegDlg : public CWebPageDlg {
 public:
  static constexpr UINT kBrowserId = 3901;
  static constexpr int kWidth = 470;
  static constexpr int kHeight = 385;

  explicit CRegDlg(CWnd* parent);
  ~CRegDlg() override;

  // The account number and password of a registration link; false when either is missing or
  // the number is not a decimal number of at most 64 bits.
  static bool ParseRegistration(const CString& text, uint64_t& number, CString& password);

 protected:
  void PlaceWindow() override;
  void OnPageCommand(int index, const CString& text) override;
};
