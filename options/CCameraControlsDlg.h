// CCameraControlsDlg: the camera's own picture settings ("画质调节"), as its driver offers them
// (brightness, contrast, saturation, automatic white balance...): a slider per number and a
// check box per on/off setting. A change goes to the camera at once, so the preview shows it;
// "取消" puts back the values the dialog found, "恢复默认" the driver's defaults.
//
// A camera that offers no settings, or is gone, gets a message box instead. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ctl/CButton.h"
#include "platform/ctl/CSliderCtrl.h"
#include "platform/ctl/CStatic.h"
#include "platform/media/v4l2_cameras.h"
#include "platform/wnd/CDialog.h"

class CCameraControlsDlg : public CDialog {
 public:
  static constexpr UINT kTemplateId = 31020;
  static constexpr UINT kFirstControlId = 31100;
  static constexpr UINT kDefaultsId = 31021;
  static constexpr int kWidth = 360;
  static constexpr int kRowHeight = 30;

  // Shows the settings of the camera whose device file is `path`, modally. False (after telling
  // the user) when the camera offers none; an empty `path` is a camera without a device file
  // (the generated test camera), which has none.
  static bool ShowFor(CWnd* owner, const std::string& path, const CString& camera_name);

  CCameraControlsDlg(CWnd* owner, std::string path, CString camera_name,
                     std::vector<platform::media::V4l2Control> controls);
  ~CCameraControlsDlg() override;

  BOOL OnInitDialog() override;
  void OnCancel() override;

  size_t control_count() const { return m_controls.size(); }
  CSliderCtrl* slider(size_t index) { return m_rows[index].slider.get(); }
  CButton* check(size_t index) { return m_rows[index].check.get(); }

 protected:
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnCheck(UINT id);
  afx_msg void OnDefaults();
  DECLARE_MESSAGE_MAP()

 private:
  struct Row {
    std::unique_ptr<CStatic> label;
    std::unique_ptr<CSliderCtrl> slider;
    std::unique_ptr<CButton> check;
  };
  void Send(size_t index, int32_t value);
  void Show(size_t index, int32_t value);

  std::string m_path;
  CString m_strCamera;
  std::vector<platform::media::V4l2Control> m_controls;  // values as found
  std::vector<Row> m_rows;
  CButton m_btnOk, m_btnCancel, m_btnDefaults;
};
