// CWebPageDlg: a skinned dialog (CBaseDlg frame) showing one page of the site in an embedded
// HTML view. The view fills the client area less a fixed layout element; the page's command
// links (WM_HTML_COMMAND) reach OnPageCommand with their text, which this class frees after
// the call. CBankDlg, CSysMsgDlg and CRegDlg differ in size, caption, placing and commands.
//
// The dialog is a member (or heap child) of its owner window; create it with
// Create(CKtvBaseDlg::kTemplateId, parent). UI thread only.
#pragma once

#include "ui/CBaseDlg.h"
#include "ui/CHtmlCtrl.h"

class CWebPageDlg : public CBaseDlg {
 public:
  // Where the view sits: x and y from the client's top-left, margins from its right and bottom.
  struct Element {
    int x, y, right, bottom;
  };

  CWebPageDlg(CWnd* parent, UINT browser_id, Element element, const CString& caption);
  ~CWebPageDlg() override;

  // Navigates the view when the address is not empty and the view exists; otherwise nothing.
  void Navigate(const CString& address);

  BOOL OnInitDialog() override;
  CHtmlCtrl& html() { return m_html; }
  // The view's rectangle for a client rectangle.
  RECT BrowserRect(const RECT& client) const;

 protected:
  // Sizes and places the window after creation.
  virtual void PlaceWindow() = 0;
  // A command link of the page: `index` the command word (HtmlCommandWord), `text` its text.
  virtual void OnPageCommand(int index, const CString& text);

  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg LRESULT OnHtmlCommand(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

  // Centres the window, `width` x `height`, on its parent (on the screen without one).
  void CentreOnParent(int width, int height);

  UINT m_nBrowserId;
  Element m_element;
  CHtmlCtrl m_html;
};

// The text of `text` between `key` and the first "&" after it. False when the key or the "&"
// is missing.
bool CutPageValue(const CString& text, const CString& key, CString& value);
