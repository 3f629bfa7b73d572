// CBankDlg: the bank and privilege pages of the lobby, "银行", the size its owner asks for,
// centred on its parent. UI thread only.
#pragma once

#include "lobby/CWebPageDlg.h"

class CBankDlg : public CWebPageDlg {
 public:
  static constexpr UINT kBrowserId = 4801;

  CBankDlg(CWnd* parent, int width, int height);
  ~CBankDlg() override;

 protected:
  void PlaceWindow() override;

  int m_nWidth;
  int m_nHeight;
};
