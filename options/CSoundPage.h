// CSoundPage: the "混音设置" page. Recording source combo box, five volume sliders over the
// mixer's lines and the microphone boost check. It shows what its parent sets (setters post
// nothing) and reports each user change to its parent with PostMessage:
//   WM_PAGE_VOLUME (line, position): 4101 line 0 master, 4102 line 4 wave, 4103 line 2
//     playback microphone, 4104 line 3 recording source, 4105 line 1 recording microphone;
//   WM_PAGE_RECORD_SOURCE (1, selection), once per new selection;
//   WM_PAGE_BOOST (0, new state).
// SetSliderPos numbers the sliders 1 master, 2 playback microphone, 3 wave, 4 recording
// source, 5 recording microphone. UI thread only.
#pragma once

#include "options/COptionPage.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CComBoxEx.h"
#include "ui/CSkinSlider.h"

class CSoundPage : public COptionPage {
 public:
  static constexpr UINT kFirstSliderId = 4101;  // to 4105
  static constexpr UINT kSourceId = 4106;

  CSoundPage();
  ~CSoundPage() override;

  void SetSliderPos(int index, int position);
  int AddRecordSource(const CString& name);
  // Empties the source list (the system's mixers changed).
  void ClearRecordSources();
  bool SetRecordSourceSel(int index);
  int GetRecordSourceSel() const;
  void SetBoostCheck(int on, int repaint);

  int boost() const { return m_nBoost; }
  CSkinSlider& slider_by_id(UINT id) { return m_slider[id - kFirstSliderId]; }
  CComBoxEx& source_combo() { return m_comboSource; }
  CRect BoostRect() const;
  // The audio line each slider reports, by control id.
  static int LineOfSlider(UINT id);

 protected:
  void DrawPage(CDC& dc, const CRect& client) override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnSourceChange();
  afx_msg LRESULT OnSliderPos(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

 private:
  CString m_strBase;
  int m_nBoost = 0;
  int m_nLastSource = -1;
  ButtonSkin m_skin[15];
  CSkinSlider m_slider[5];
  CComBoxEx m_comboSource;
  CBitmapEx m_bmpBoost;
  CBitmapEx m_bmpSpeaker;
  CBitmapEx m_bmpMusic;
  CBitmapEx m_bmpMic;
};
