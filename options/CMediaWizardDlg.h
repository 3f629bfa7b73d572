// The voice test wizard "语言测试向导": a microphone step (choose the recording device and
// watch the level meter) and a speaker step (choose the playback device and play a test
// sound). The audio page owns it, creates it hidden and keeps its device lists equal to its
// own; device choices made here travel up to the audio page with SendMessage.
//
// The meter records only while the microphone step is on screen: hiding the wizard, leaving
// the step or closing stops it. The microphone step reports the microphone as working only
// after the meter measured a signal, and as failing when the device could not be opened.
// UI thread only.
#pragma once

#include "options/CWaveform.h"
#include "ui/ButtonSkin.h"
#include "ui/CBaseDlg.h"
#include "ui/CBitmapEx.h"
#include "ui/CComBoxEx.h"
#include "ui/CSkinButton.h"

class CMicWizardPage : public CWnd {
 public:
  static constexpr UINT kComboId = 4301;
  static constexpr UINT_PTR kResultTimerId = 300;
  static constexpr UINT kResultTimerMs = 100;
  // Result of the microphone test.
  enum Result { kWaiting = 0, kWorking = 1, kFailed = 2 };

  CMicWizardPage();
  ~CMicWizardPage() override;

  void SetMeter(BOOL on);
  CWaveform& meter() { return m_wndWaveform; }
  CComBoxEx& combo() { return m_comboDevice; }
  int result() const { return m_nResult; }
  int last_sel() const { return m_nLastSel; }
  void SetLastSel(int sel) { m_nLastSel = sel; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg void OnSelChange();
  DECLARE_MESSAGE_MAP()

 private:
  void SetResult(int result);

  CString m_strBase;
  int m_nLastSel = 0;
  int m_nResult = kWaiting;
  CComBoxEx m_comboDevice;
  CWaveform m_wndWaveform;
  ButtonSkin m_skin[4];
  CBitmapEx m_bmpBanner;
  CBitmapEx m_bmpOk;
  CBitmapEx m_bmpError;
};

class CSoundWizardPage : public CWnd {
 public:
  static constexpr UINT kComboId = 4201;
  static constexpr UINT kPlayId = 4202;

  CSoundWizardPage();
  ~CSoundWizardPage() override;

  CComBoxEx& combo() { return m_comboDevice; }
  int last_sel() const { return m_nLastSel; }
  void SetLastSel(int sel) { m_nLastSel = sel; }
  // The test sound's file: skin root, skin path, "/Sound/sound.wav".
  CString SoundPath() const;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSelChange();
  afx_msg void OnPlay();
  DECLARE_MESSAGE_MAP()

 private:
  CString m_strBase;
  int m_nLastSel = 0;
  int m_bHint = 1;
  CComBoxEx m_comboDevice;
  CSkinButton m_btnPlay;
  ButtonSkin m_skin[8];
  CBitmapEx m_bmpBanner;
  CBitmapEx m_bmpHint;
};

class CMediaWizardDlg : public CBaseDlg {
 public:
  static constexpr UINT kStepId = 4401;
  static constexpr UINT kEndId = 4402;
  static constexpr UINT kMicPageId = 4403;
  static constexpr UINT kSoundPageId = 4404;
  enum Step { kNoStep = 0, kMicStep = 1, kSoundStep = 2 };

  CMediaWizardDlg();
  ~CMediaWizardDlg() override;

  // Creates the wizard hidden, as a modeless dialog of 'parent'.
  BOOL CreateWizard(CWnd* parent);
  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;

  // side 0: microphone page, 1: speaker page.
  void AddDeviceName(int side, const CString& name);
  // Empties both device lists (the system's devices changed).
  void ClearDeviceNames();
  void SetDeviceSel(int side, int index);
  void StartMeterIfMicStep();

  int step() const { return m_nStep; }
  const CString& step_title() const { return m_strStepTitle; }
  CMicWizardPage& mic_page() { return m_pageMic; }
  CSoundWizardPage& sound_page() { return m_pageSound; }
  CSkinButton& step_button() { return m_btnStep; }
  CSkinButton& end_button() { return m_btnEnd; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnClose();
  afx_msg void OnStep();
  afx_msg void OnEnd();
  afx_msg LRESULT OnPageDevice(WPARAM wparam, LPARAM lparam);
  void OnCancel() override;
  DECLARE_MESSAGE_MAP()

 private:
  void SwitchStep();
  void Finish();

  CString m_strBase;
  CString m_strStepTitle;
  int m_nStep = kNoStep;
  ButtonSkin m_skin[4];
  CMicWizardPage m_pageMic;
  CSoundWizardPage m_pageSound;
  CSkinButton m_btnStep;
  CSkinButton m_btnEnd;
  CBitmapEx m_bmpBottom;
};
