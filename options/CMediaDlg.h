// CMediaDlg: the room's "高级设置" dialog (400 x 390): tabs "混音", "语音" and "视频" over the
// mixer page (4106), the voice page (4107) and the video page (4108). It is also the room's
// mixer controller: it owns the room's CAudioConfig, fills the pages from the sound card's
// mixers when it is created, and carries out the page messages (WM_PAGE_VOLUME lines 0-4,
// WM_PAGE_MUTE, WM_PAGE_DEVICE, WM_PAGE_BOOST, WM_PAGE_RECORD_SOURCE) from its pages and,
// through the room window, from the option strip; when the machine's devices arrive after it
// was made (WM_PAGE_DEVICES_CHANGED) it fills the pages again and tells the room window the
// master and microphone volumes as below. Each handler returns its result code
// (0 done, 12 no such line, 87 no such device side). Volume changes of the master (line 0) and
// the playback microphone (line 2) are POSTED back to the room window that owns it as
// WM_ROOM_FORWARD_MEDIA (2, v) and (1, v), so the option strip follows them.
//
// The mixer handling works while the dialog is hidden. OK, Cancel and Close only hide the
// dialog (changes took effect at once) and bring it back to the first tab. The room window
// creates it hidden and destroys it with itself; the mixers are closed with the dialog
// object. UI thread only.
#pragma once

#include "client/RoomMediaDialog.h"
#include "options/AudioLineTable.h"
#include "options/CAudioPage.h"
#include "options/CSoundPage.h"
#include "options/CVideoPage.h"
#include "shell/CAudioConfig.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CSkinButton.h"

class CMediaDlg : public CChatroomBaseDlg, public IRoomMediaDialog {
 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 390;
  static constexpr UINT kMixerTabId = 4101;
  static constexpr UINT kVoiceTabId = 4102;
  static constexpr UINT kVideoTabId = 4103;
  static constexpr UINT kOkId = 4104;
  static constexpr UINT kCancelId = 4105;
  static constexpr UINT kMixerPageId = 4106;
  static constexpr UINT kVoicePageId = 4107;
  static constexpr UINT kVideoPageId = 4108;

  CMediaDlg();
  ~CMediaDlg() override;

  // Makes the dialog, hidden, on the empty skinned template with `parent` as owner.
  BOOL Create(CWnd* room) override;
  bool HasWindow() const override { return m_hWnd != nullptr; }
  CWnd& Window() override { return *this; }

  // Kind 1 the playback microphone line, 2 the playback destination; other kinds 0.
  int GetVolume(int kind) override;
  // Kind 1 the playback microphone line, 2 the playback destination; other kinds 1.
  int GetMute(int kind) override;
  // Mutes (1) or unmutes (0) the microphone on the playback and the recording mixer; 1.
  int SetDeviceState(int muted) override;

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;
  void OnOK() override;
  void OnCancel() override;

  // 1 mixer, 2 voice, 3 video.
  int current_tab() const { return m_nCurTab; }
  int multiplexer() const { return m_lineTable.multiplexer(); }
  CSoundPage& sound_page() { return m_soundPage; }
  CAudioPage& audio_page() { return m_audioPage; }
  CVideoPage& video_page() { return m_videoPage; }
  CAudioConfig& audio_config() { return m_audioConfig; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnClose();
  afx_msg void OnTab(UINT id);
  afx_msg void OnOkButton();
  afx_msg void OnCancelButton();
  DECLARE_MESSAGE_MAP()

 private:
  enum Record { kTab1, kTab2, kTab3, kOk, kCancel, kPages, kTopBand, kBottomBand, kRecordCount };

  void FillRecords();
  void ShowTab(int tab);
  void DrawBand(CDC* dc, const CBitmapEx& band, const ButtonSkin& record, int client_width);
  CString SkinPicture(const CString& name) const;

  CWnd* m_pRoomWnd = nullptr;  // the owner, told of volume changes
  int m_nCurTab = 0;
  CSoundPage m_soundPage;
  CAudioPage m_audioPage;
  CVideoPage m_videoPage;
  CAudioConfig m_audioConfig;
  AudioLineTable m_lineTable;
  ButtonSkin m_skin[kRecordCount];
  CSkinButton m_btnTab[3];
  CSkinButton m_btnOk;
  CSkinButton m_btnCancel;
  CBitmapEx m_bmpTop;
  CBitmapEx m_bmpBottom;
};

// Installs CMediaDlg as the room's media dialog (SetRoomMediaDialogFactory).
void RegisterRoomMediaDialog();
