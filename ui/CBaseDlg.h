// CBaseDlg: the skinned dialog base of the lobby side (login, registration, room password,
// system message, bank, options, media wizard). Frame, site icon and caption are drawn from
// the skin; close (2900) and, in button mode 2, minimise (2901) caption buttons sit at the top
// right; a press on the bare surface drags the window. Enter and Esc keep the dialog
// behaviour (OK and Cancel). Sizing and placing are the derived dialog's.
//
// Derived dialogs set m_strCaption, draw in DrawContent, and call CBaseDlg::OnSize first from
// their own WM_SIZE handler. The skin pictures belong to the bitmap pool. UI thread only.
#pragma once

#include "platform/wnd/CDialog.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CSkinButton.h"

class CBaseDlg : public CDialog {
 public:
  static constexpr UINT kCloseId = 2900;
  static constexpr UINT kMinimizeId = 2901;

  // button_mode 1: close button only; 2: close and minimise.
  CBaseDlg(CWnd* parent, int button_mode);
  ~CBaseDlg() override;

  BOOL OnInitDialog() override;
  virtual void DrawContent(CDC* dc);
  // Sets the skin records for the button mode and loads the frame and icon through the pool;
  // true when both loaded.
  BOOL LoadFrameSkin();

  afx_msg void OnSize(UINT type, int cx, int cy);

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnCloseButton();
  afx_msg void OnMinimizeButton();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  CString m_strSkinRoot;
  int m_nButtonMode;
  CBitmapEx m_bmpIcon;
  ButtonSkin m_skinIcon;
  CString m_strCaption;
  ButtonSkin m_skinFrame;
  ButtonSkin m_skinClose;
  ButtonSkin m_skinMin;
  CBitmapEx m_bmpFrame;
  CSkinButton m_btnClose;
  CSkinButton m_btnMin;
};
