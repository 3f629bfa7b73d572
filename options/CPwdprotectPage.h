// CPwdprotectPage: page 8 of the options dialog ("密码保护"): a text about the site's password
// protection and a link to the site's page for it (the lobby's "savepwd" address). The link
// opens only web addresses (http and https) in the browser. UI thread only.
#pragma once

#include "options/COptionPage.h"
#include "ui/ButtonSkin.h"
#include "ui/CHyperlinkStatic.h"

class CPwdprotectPage : public COptionPage {
 public:
  static constexpr UINT kLinkId = 65535;

  CPwdprotectPage();
  ~CPwdprotectPage() override;

  // The link's target becomes the lobby's "savepwd" address unless that is empty.
  void Refresh() override;
  int Apply() override { return 1; }

  CHyperlinkStatic& link() { return m_link; }

 protected:
  void DrawPage(CDC& dc, const CRect& client) override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg LRESULT OnLinkClick(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

  CHyperlinkStatic m_link;
  ButtonSkin m_text;
  ButtonSkin m_linkRecord;
};
