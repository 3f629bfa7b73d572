// CHeaderDlg: the avatar picker, a borderless popup of the options dialog with three tabs
// ("男性", "女性", "生肖": avatar groups 1, 2, 3 of the lobby's avatar table) over a grid of
// pictures. A chosen avatar number is passed on to the notify window (the options dialog) as
// WM_ITEM_CHOSEN. The picker hides itself when it loses activation or an avatar is chosen.
//
// Created hidden with the options dialog as its parent and lives as long as it. UI thread only.
#pragma once

#include "options/CHeaderPage.h"
#include "platform/wnd/CDialog.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CSkinButton.h"

class CHeaderDlg : public CDialog {
 public:
  static constexpr UINT kTemplateId = 31002;
  static constexpr UINT kGridId = 3701;
  static constexpr UINT kMaleTabId = 3702;
  static constexpr UINT kFemaleTabId = 3703;
  static constexpr UINT kZodiacTabId = 3704;

  CHeaderDlg();
  ~CHeaderDlg() override;

  // Creates the hidden popup with the options dialog as parent.
  BOOL CreatePicker(CWnd* parent);
  void SetNotifyWindow(HWND notify) { m_hNotify = notify; }
  // Fills the grid with the avatars of one group; nothing without the lobby's table or when
  // the table has no such group.
  void ShowGroup(int group);
  // Releases the three tabs, presses `button` when `pressed` is 1, and skins it from the record.
  void SetTabState(CSkinButton& button, const ButtonSkin& record, int pressed);

  CHeaderPage& grid() { return m_grid; }
  int current_group() const { return m_nGroup; }

  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override { ShowWindow(SW_HIDE); }

 protected:
  afx_msg void OnTab(UINT id);
  afx_msg LRESULT OnItemChosen(WPARAM wparam, LPARAM lparam);
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  void ReleaseScrollSkin();

  CString m_strSkinRoot;
  HWND m_hNotify = nullptr;
  ButtonSkin m_skin[6];
  CHeaderPage m_grid;
  CSkinButton m_tabs[3];
  CBitmapEx m_bmpBack;
  CBitmapEx m_bmpSeparator;
  int m_nGroup = 0;
  HBITMAP m_hScrollSkin = nullptr;  // owned
};
