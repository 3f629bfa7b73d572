// CExitDlg: the small skinned dialog shown when the user closes the main window. It offers two
// picture buttons, change the login or leave the program, and only reports the choice: the
// value is written through the caller's int before the dialog ends, so the caller reads it
// after DoModal whatever DoModal returned. Esc ends the dialog without writing anything.
//
// A plain CDialog on its own template (11003) that paints its own skinned frame. The int must
// outlive the dialog's modal run. UI thread only.
#pragma once

#include "platform/wnd/CDialog.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CSkinButton.h"

class CExitDlg : public CDialog {
 public:
  static constexpr UINT kTemplateId = 11003;
  static constexpr UINT kCloseId = 2301;
  static constexpr UINT kChangeLoginId = 2302;
  static constexpr UINT kExitId = 2303;
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 160;

  // What the dialog writes through the caller's int.
  enum Choice { kNoChoice = 0, kChangeLogin = 1, kExit = 2 };

  CExitDlg(int* choice, CWnd* parent);
  ~CExitDlg() override;

  BOOL OnInitDialog() override;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnDestroy();
  afx_msg void OnCloseButton();
  afx_msg void OnChangeLoginButton();
  afx_msg void OnExitButton();
  DECLARE_MESSAGE_MAP()

  void Choose(int choice, int result);

  int* m_pChoice;
  CString m_strSkinRoot;
  CString m_strCaption;
  ButtonSkin m_skinFrame;
  ButtonSkin m_skinIcon;
  CBitmapEx m_bmpFrame;
  CBitmapEx m_bmpIcon;
  CSkinButton m_btnClose;
  CSkinButton m_btnChangeLogin;
  CSkinButton m_btnExit;
};
