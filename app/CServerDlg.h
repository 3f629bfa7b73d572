// CServerDlg: the status popup that tells the user the client is logging in to the lobby,
// entering a room or updating room resources. The main window owns it, sets its text and shows
// it. Each SetText starts a new period of eleven one-second ticks; when nothing hides the popup
// within it, the popup hides itself and reports WM_HOST_STATUS_TIMEOUT (0, mode) to the main
// window (nothing when there is none). WM_HOST_STATUS_TIMEOUT posted to the popup hides it
// without a report. The background picture is this window's own copy. UI thread only.
#pragma once

#include "platform/base/CString.h"
#include "platform/gdi/CGdiObject.h"
#include "ui/CKtvBaseDlg.h"

class CServerDlg : public CKtvBaseDlg {
 public:
  static constexpr int kWidth = 266;
  static constexpr int kHeight = 87;
  static constexpr UINT_PTR kTimeoutTimer = 20;
  static constexpr UINT kTickMs = 1000;
  static constexpr int kTicks = 10;  // the popup gives up on the tick after these
  static constexpr POINT kTextOrigin = {80, 35};
  // What the popup is waiting for, reported with the time-out.
  static constexpr int kLobbyLogin = 1;
  static constexpr int kRoomEntry = 2;
  static constexpr int kRoomResources = 3;

  explicit CServerDlg(CWnd* parent = nullptr);
  ~CServerDlg() override;

  // Stores the text and mode and restarts the eleven-second period; does not show the popup.
  void SetText(LPCWSTR text, int mode);

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;
  void OnTimerHook(UINT_PTR id) override;

  const CString& text() const { return m_strText; }
  int mode() const { return m_nMode; }
  int ticks() const { return m_nTicks; }
  bool has_picture() { return Picture().m_hObject != nullptr; }

 protected:
  afx_msg LRESULT OnHide(WPARAM, LPARAM);
  afx_msg LRESULT OnSkinChanged(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

  // The popup is made, hidden, with the main window; its picture (a JPEG) is read when first
  // drawn, so the picture decoders need not start before the main window is painted.
  void LoadPicture(const CString& path);
  CBitmap& Picture();

  CBitmap m_bmpBack;
  CString m_strPicture;  // still to be read into m_bmpBack
  CString m_strText;
  int m_nMode = 0;
  int m_nTicks = 0;
};
