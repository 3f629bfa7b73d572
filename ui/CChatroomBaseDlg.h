// CChatroomBaseDlg: the skinned dialog base of the chat room (advice, broadcast options, points
// exchange, gift dialogs, user information, room administration...). Its fixed size is given at
// construction; initialisation places it centred. Frame, site icon and caption come from the
// skin, a close button (2300) sits at the top right, a press on the bare surface drags the
// window, Esc is swallowed (Enter still reaches the dialog).
//
// CBaseSignDlg (CBaseSignDlg.h) shares all of this with another caption font. Derived dialogs
// set m_strCaption, draw in DrawContent, call OnSize first from their WM_SIZE handler and skin
// their own buttons with LoadButtonSkin. UI thread only.
#pragma once

#include "platform/wnd/CDialog.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CSkinButton.h"

// The shared implementation of the room dialog bases; the caption font is the only difference.
class CSkinFrameDialog : public CDialog {
 public:
  static constexpr UINT kCloseId = 2300;

  ~CSkinFrameDialog() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  virtual void DrawContent(CDC* dc);

  BOOL LoadFrameSkin();
  // The button's 4-state strip: skin root + skin path + "/skin/" + the record's first name.
  void LoadButtonSkin(CSkinButton& button, const ButtonSkin& skin);

  afx_msg void OnSize(UINT type, int cx, int cy);

 protected:
  CSkinFrameDialog(CWnd* parent, int width, int height);
  // The caption font chosen at initialisation.
  virtual HFONT CaptionFont() const = 0;

  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnCloseButton();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  CString m_strSkinRoot;
  HFONT m_hCaptionFont = nullptr;
  int m_nWidth;
  int m_nHeight;
  CString m_strCaption;
  ButtonSkin m_skinFrame;
  ButtonSkin m_skinClose;
  ButtonSkin m_skinIcon;
  CBitmapEx m_bmpFrame;
  CBitmapEx m_bmpIcon;
  CSkinButton m_btnClose;
};

class CChatroomBaseDlg : public CSkinFrameDialog {
 public:
  CChatroomBaseDlg(CWnd* parent, int width, int height);

 protected:
  HFONT CaptionFont() const override;  // the shared UI font
};
