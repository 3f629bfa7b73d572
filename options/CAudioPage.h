// CAudioPage: the "语音设置" page. Input and output device combo boxes, speaker and
// microphone volume sliders with their mute checks, and the button that opens the voice test
// wizard, which the page owns. It shows what its parent sets through the setters (which post
// nothing) and reports each user change to its parent with PostMessage:
//   WM_PAGE_DEVICE (1 input / 0 output, combo index), once per new selection;
//   WM_PAGE_VOLUME (line 0 speaker / 2 microphone, position 0..100);
//   WM_PAGE_MUTE   (line 0 / 2, 1 = now muted).
// Setter sides are 0 = input (microphone), 1 = output (speaker). The wizard's device choices
// reach the parent the same way. It sits in the options dialog's page table and in the room's
// media dialog alike. UI thread only.
#pragma once

#include "options/CMediaWizardDlg.h"
#include "options/COptionPage.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CComBoxEx.h"
#include "ui/CSkinButton.h"
#include "ui/CSkinSlider.h"

// What an empty device list says beside its heading.
inline constexpr const WCHAR* kNoInputDeviceText = u"（未找到音频输入设备）";
inline constexpr const WCHAR* kNoOutputDeviceText = u"（未找到音频输出设备）";
inline constexpr COLORREF kNoDeviceColour = RGB(200, 0, 0);

class CAudioPage : public COptionPage {
 public:
  static constexpr UINT kInputId = 4501;
  static constexpr UINT kOutputId = 4502;
  static constexpr UINT kSpeakerSliderId = 4503;
  static constexpr UINT kMicSliderId = 4504;
  static constexpr UINT kWizardId = 4505;

  CAudioPage();
  ~CAudioPage() override;

  void SetDeviceSel(int side, int index);
  void SetMuteCheck(int side, int muted);
  void SetVolumePos(int side, int position);
  void AddDeviceName(int side, const CString& name);
  // Empties both device lists, the wizard's too (the system's devices changed).
  void ClearDeviceNames();

  int speaker_check() const { return m_nSpeakerCheck; }
  int mic_check() const { return m_nMicCheck; }
  CComBoxEx& combo(int side) { return side == 0 ? m_comboInput : m_comboOutput; }
  CSkinSlider& slider(int side) { return side == 0 ? m_sliderMic : m_sliderSpeaker; }
  CMediaWizardDlg& wizard() { return m_dlgWizard; }
  // The mute check's hit rectangle: side 0 microphone, 1 speaker.
  CRect CheckRect(int side) const;

 protected:
  void DrawPage(CDC& dc, const CRect& client) override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnInputChange();
  afx_msg void OnOutputChange();
  afx_msg void OnWizard();
  afx_msg LRESULT OnSliderPos(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnWizardDevice(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

 private:
  void ReportSelection(CComboBox& box, int* last, WPARAM side);

  CString m_strBase;
  int m_nSpeakerCheck = 1;
  int m_nMicCheck = 1;
  int m_nLastInput = -1;
  int m_nLastOutput = -1;
  ButtonSkin m_skin[8];
  CMediaWizardDlg m_dlgWizard;
  CComBoxEx m_comboInput;
  CComBoxEx m_comboOutput;
  CSkinSlider m_sliderSpeaker;
  CSkinSlider m_sliderMic;
  CSkinButton m_btnWizard;
  CBitmapEx m_bmpSpeaker;
  CBitmapEx m_bmpMic;
};
