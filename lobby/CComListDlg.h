// CComListDlg: the borderless popup of the account combo. It holds the account list page
// inside a one-pixel border and hides itself when it loses activation (so any click outside,
// the drop button included, closes it). A notification of its page hides it and is passed on
// to its owner, the combo, with the same wParam and the same heap text; closing it hands the
// keyboard focus back to the combo when the popup had it. The page sits in a
// skinned scroll frame drawn from the skin's "scroll.bmp", so rows past the third are reached
// with a visible bar; the popup owns the frame's bitmap and unwraps the page before it goes.
// UI thread only.
#pragma once

#include "lobby/CComListPage.h"
#include "platform/wnd/CDialog.h"

class CSkinScrollWnd;

class CComListDlg : public CDialog {
 public:
  static constexpr UINT kTemplateId = 31004;
  static constexpr UINT kPageId = 31005;
  static constexpr COLORREF kBorderColour = RGB(11, 147, 209);

  CComListDlg();
  ~CComListDlg() override;

  // Creates the popup, hidden, owned by `owner` (the combo).
  BOOL CreatePopup(CWnd* owner);
  CComListPage& page() { return m_page; }
  // The scroll frame around the page, null when it could not be made.
  CSkinScrollWnd* scroll_frame() const { return m_pScrollFrame; }

  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override { Close(); }

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
  afx_msg LRESULT OnPageNotify(WPARAM wparam, LPARAM lparam);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  void ReleaseScrollFrame();
  // Hides the popup; keyboard focus inside it goes back to the owner.
  void Close();

  CWnd* m_pOwner = nullptr;
  CComListPage m_page;
  CSkinScrollWnd* m_pScrollFrame = nullptr;
};
