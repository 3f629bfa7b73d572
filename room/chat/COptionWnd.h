// COptionWnd: the narrow strip under the user's own video: the microphone button (take or
// leave a mike, 1401), the private-mike viewers button (1403), an empty button (1408), the
// speaker and microphone checks and their volume sliders (1406, 1407).
//
// The strip keeps no audio state of its own beyond what it shows: every user action is POSTED
// to the current room window (g_CurrentRoomWnd) and to no other window; with no room window it
// is dropped. The room window passes the mixer's values back with WM_ROOM_FORWARD_MEDIA
// (kind 1 microphone volume, 2 speaker volume, 3 microphone muted, 4 speaker muted; values
// above 100 are dropped). The sliders keep the last values they showed across a resize.
// Owned by the room window as a child; UI thread only.
#pragma once

#include "platform/wnd/CWnd.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CSkinButton.h"
#include "ui/CSkinSlider.h"

class COptionWnd : public CWnd {
 public:
  static constexpr UINT kMicButtonId = 1401;
  static constexpr UINT kOwnerMenuId = 1402;
  static constexpr UINT kPrivateMikeId = 1403;
  static constexpr UINT kPageOneId = 1404;
  static constexpr UINT kMediaDlgId = 1405;
  static constexpr UINT kSpeakerSliderId = 1406;
  static constexpr UINT kMicSliderId = 1407;
  static constexpr UINT kPageTwoId = 1408;

  COptionWnd();
  ~COptionWnd() override;

  // Creates the strip as a visible child of `parent` with an empty rectangle.
  BOOL Create(CWnd* parent, UINT id);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // Enables or disables one control: kind 0 the microphone button, 2 the private-mike button,
  // 4 and 5 the speaker slider, 6 the microphone slider; other kinds do nothing.
  void ShowPart(int kind, bool enable);
  // Non-zero: the "take a mike" picture; 0: the "leave the mike" picture. Repaints the button.
  void SetMicButton(int take);

  // 1 = the line is on, 0 = muted.
  int mic_check() const { return m_nMicCheck; }
  int speaker_check() const { return m_nSoundCheck; }
  const CString& mic_button_picture() const { return m_strMicPicture; }
  CSkinButton& button(UINT id);
  CSkinSlider& slider(UINT id) { return id == kMicSliderId ? m_sliderMic : m_sliderSound; }
  // Hit rectangles of the two checks (the left cell of each picture).
  CRect MicCheckRect() const;
  CRect SpeakerCheckRect() const;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg LRESULT OnSliderPos(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnForwardMedia(WPARAM wparam, LPARAM lparam);
  afx_msg void OnCommandRange(UINT id);
  DECLARE_MESSAGE_MAP()

 private:
  enum Record {
    kBack,
    kMicButton,
    kTakeMike,
    kLeaveMike,
    kPrivateMike,
    kPageTwo,
    kSpeakerSlider,
    kMicSlider,
    kMicCheck,
    kSpeakerCheck,
    kRecordCount
  };

  void FillRecords();
  void PlaceSlider(CSkinSlider& slider, Record record, int value);
  static void PostToRoom(UINT message, WPARAM wparam, LPARAM lparam);
  CString SkinPicture(Record record, int which = 0) const;
  CRect CheckRect(Record record) const;

  CString m_strBase;
  int m_nMicCheck = 1;
  int m_nSoundCheck = 1;
  ButtonSkin m_skin[kRecordCount];
  CSkinButton m_btnMic;
  CSkinButton m_btnPrivateMike;
  CSkinButton m_btnPageTwo;
  CSkinSlider m_sliderSound;
  CSkinSlider m_sliderMic;
  CBitmapEx m_bmpBack;
  CBitmapEx m_bmpMicCheck;
  CBitmapEx m_bmpSoundCheck;
  CString m_strMicPicture;
  // The last volumes shown, put back after every layout (the slider keeps only pixels).
  int m_nSoundVolume = 0;
  int m_nMicVolume = 0;
};
