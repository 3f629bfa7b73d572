// CHtmlView: the class-library HTML view: a CWnd whose client area holds the browser, an
// HtmlView child window (m_wndBrowser, control id AFX_IDW_PANE_FIRST) that fills it. The
// browser's events reach virtual members a derived class overrides: OnBeforeNavigate2 (may
// cancel), OnShowContextMenu (S_OK: handled, S_FALSE: the browser's own menu, of which this
// browser has none), OnDocumentComplete. m_pBrowserApp is the browser while it exists: null
// before Create and after WM_DESTROY.
//
// Ownership: as a view of the class library, the object deletes itself when its window is
// destroyed (PostNcDestroy); a class that is a member of another object overrides that.
// UI thread only.
#pragma once

#include "platform/ctl/html/HtmlView.h"
#include "platform/wnd/CWnd.h"

constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
constexpr int OLECMDID_COPY = 12;
constexpr int OLECMDEXECOPT_DONTPROMPTUSER = 2;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);

class CHtmlView : public CWnd, private platform::ctl::HtmlViewClient {
 public:
  CHtmlView();
  ~CHtmlView() override;

  BOOL Create(LPCTSTR class_name, LPCTSTR window_name, DWORD style, const RECT& rect, CWnd* parent,
              UINT id, void* context = nullptr) override;

  // Navigation goes through OnBeforeNavigate2 like a followed link. Flags, target frame,
  // headers and post data are accepted and not used: this browser never posts forms.
  void Navigate2(LPCTSTR url, DWORD flags = 0, LPCTSTR target_frame = nullptr,
                 LPCTSTR headers = nullptr, const void* post_data = nullptr, DWORD post_length = 0);
  void Navigate(LPCTSTR url, DWORD flags = 0, LPCTSTR target_frame = nullptr,
                LPCTSTR headers = nullptr, const void* post_data = nullptr, DWORD post_length = 0) {
    Navigate2(url, flags, target_frame, headers, post_data, post_length);
  }
  void Refresh();
  CString GetLocationURL() const;
  // The browser's document: the view while the browser exists, else null.
  platform::ctl::HtmlView* GetHtmlDocument() const { return m_pBrowserApp; }
  // OLECMDID_COPY copies the selection; other commands do nothing.
  void ExecWB(int command, int option);

  // Browser events.
  virtual void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR target_frame, LPCTSTR headers,
                                 BOOL* cancel);
  virtual HRESULT OnShowContextMenu(DWORD kind, LPPOINT screen_point, void* command_target,
                                    void* reserved);
  virtual HRESULT OnGetHostInfo(void* info);
  virtual void OnDocumentComplete(LPCTSTR url);

  void PostNcDestroy() override;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnDestroy();

  HWND m_wndBrowser = nullptr;
  platform::ctl::HtmlView* m_pBrowserApp = nullptr;

  DECLARE_MESSAGE_MAP()

 private:
  bool BeforeNavigate(const CString& url) override;
  void ContextMenu(int kind, POINT screen_point) override;
  void DocumentComplete(const CString& url) override;
};
