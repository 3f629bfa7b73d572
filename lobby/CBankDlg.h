// CBankDlg: the bank and privilege pages of the lobby, each the size its owner asks for,
// centred on its parent and titled as the lobby names it ("银行", "我的权限"). UI thread only.
#pragma once

#include "lobby/CWebPageDlg.h"

class CBankDlg : public CWebPageDlg {
 public:
  static constexpr UINT kBrowserId = 4801;

  CBankDlg(CWnd* parent, int width, int height, const CString& caption);
  ~CBankDlg() override;

 protected:
  void PlaceWindow() override;

  int m_nWidth;
  int m_nHeight;
};
