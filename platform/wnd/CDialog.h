// CDialog: dialogs without dialog resources. The client builds every control in code, so a
// "template" is only the dialog window's style and size (registered per id with
// RegisterDialogTemplate; an id nobody registered gets an empty popup of 316 x 183 dialog
// units, the size the skinned dialogs replace at initialisation anyway).
//
// Create makes a modeless dialog; DoModal disables the owner, runs a nested message loop
// until EndDialog and returns its value, then destroys the window (the object stays). Enter
// and Esc reach OnOK / OnCancel through IsDialogMessage in PreTranslateMessage.
// UI thread only.
#pragma once

#include "platform/wnd/CWnd.h"

struct DialogTemplate {
  DWORD style = WS_POPUP | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS;
  DWORD ex_style = 0;
  int x = 0;  // dialog units, relative to the owner's client area as on Windows
  int y = 0;
  int cx = 316;
  int cy = 183;
  CString caption;
};

void RegisterDialogTemplate(UINT id, const DialogTemplate& tmpl);
// Dialog units to pixels for the dialog font (MS Shell Dlg 8: base units 6 x 13).
BOOL MapDialogRect(HWND dialog, RECT* rect);

class CDialog : public CWnd {
 public:
  CDialog();
  explicit CDialog(UINT template_id, CWnd* parent = nullptr);
  ~CDialog() override;

  BOOL Create(UINT template_id, CWnd* parent = nullptr);
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  BOOL PreTranslateMessage(MSG* msg) override;

  void SetDefID(UINT id);
  DWORD GetDefID();
  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd* control);

  UINT m_nIDHelp = 0;
  UINT m_nIDTemplate = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  afx_msg LRESULT HandleInitDialog(WPARAM, LPARAM);
  BOOL CreateDialogWindow(HWND owner);
  DECLARE_MESSAGE_MAP()

  INT_PTR m_nModalResult = -1;
  bool m_bModal = false;
  bool m_bEnded = false;
};
