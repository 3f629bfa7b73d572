// CVideoPage: the "视频设置" page. The camera list (in the camera model's order, so a combo
// index is a device index), a live preview of the chosen camera, the quality button and the
// automatic / manual choice, stored in "config.dat" [Device] "AutoDev" and "camera". In
// automatic mode the default camera is used: the first known virtual camera that is present,
// else camera 0. The page also keeps the list of known virtual-camera programs.
//
// Keys that change together are saved in one atomic replace ("camera" and "AutoDev" when
// switching to manual mode); a save that fails leaves the page as it was, so nothing shows as
// chosen that was not stored. UI thread only.
#pragma once

#include "options/CVideoPreview.h"
#include "options/CVirtualCamList.h"
#include "options/COptionPage.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CComBoxEx.h"
#include "ui/CSkinButton.h"

class CVideoPage : public COptionPage {
 public:
  static constexpr UINT kComboId = 4601;
  static constexpr UINT kQualityId = 4602;
  static constexpr UINT kPreviewId = 4603;

  CVideoPage();
  ~CVideoPage() override;

  void SetPreviewContext(CWnd* window);
  void LoadDeviceConfig();
  // Inside the options dialog: the lobby window becomes the preview's context, then the
  // stored choice is applied.
  void Refresh() override;

  int auto_mode() const { return m_bAuto; }
  int default_camera() const { return m_nDefaultCamera; }
  int failure() const { return m_bFailure; }
  CComBoxEx& combo() { return m_comboCamera; }
  CVideoPreview& preview() { return m_wndPreview; }
  CVirtualCamList& virtual_cams() { return m_camList; }
  CRect ManualRect() const;

 protected:
  void DrawPage(CDC& dc, const CRect& client) override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnCameraChange();
  afx_msg void OnQuality();
  afx_msg LRESULT OnPreviewState(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

 private:
  CString m_strBase;
  CString m_strFailure;
  int m_bFailure = 0;
  int m_bAuto = 1;
  int m_nDefaultCamera = 0;
  ButtonSkin m_skin[6];
  CVirtualCamList m_camList;
  CVideoPreview m_wndPreview{0, 0};
  CComBoxEx m_comboCamera;
  CSkinButton m_btnQuality;
  CBitmapEx m_bmpNoVideo;
  CBitmapEx m_bmpCheck;
};
