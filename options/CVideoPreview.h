// CVideoPreview: the live picture of one camera inside the video page. "Building" the preview
// opens the camera model's device; a running preview draws the device's moving test picture,
// scaled to the window, on a UI timer (about 15 frames per second). Each camera switch tears
// the old preview down first, so at most one runs. Showing the window (when enabled) starts
// the preview, hiding it stops it; a minimised top-level window pauses it.
//
// The parent (the page) hears WM_PREVIEW_STATE (0, 1) when a start failed and (0, 0) when
// showing the window started it. A camera switch is announced to the context window, when
// there is one, as WM_ROOM_SET_STRING (1, heap copy of the camera name), which the receiver
// frees. There are no driver settings dialogs: ShowPropertyPages opens nothing.
// UI thread only.
#pragma once

#include "platform/wnd/CWnd.h"
#include "ui/CBitmapEx.h"

constexpr UINT WM_PREVIEW_STATE = WM_USER + 164;  // 0x4A4

class CVideoPreview : public CWnd {
 public:
  static constexpr UINT_PTR kFrameTimerId = 1;
  static constexpr int kNoDevice = 0xFFFF;

  CVideoPreview(int started, int enabled);
  ~CVideoPreview() override;

  static int GetDeviceCount();
  // Copies the camera's name (at most 'size' units with the terminator); 0 when unreadable.
  static int GetDeviceName(int index, WCHAR* buffer, int size);

  int StartPreview(int index);
  int StartOnce(int index);
  void StopPreview();
  // 1 when the device exists; no dialog is shown, since the cameras have no driver pages.
  int ShowPropertyPages(int index);

  void SetContext(HWND context) { m_hContext = context; }
  // The picture drawn while no preview runs (owned by the page).
  void SetIdlePicture(const CBitmapEx* picture) { m_pIdle = picture; }

  int started() const { return m_bStarted; }
  int enabled() const { return m_bEnabled; }
  int state() const { return m_nState; }
  int device() const { return m_nDevice; }
  int frame() const { return m_nFrame; }
  // Starts so far (successful builds), for tests.
  int builds() const { return m_nBuilds; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnClose();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnWindowPosChanged(WINDOWPOS* pos);
  DECLARE_MESSAGE_MAP()

 private:
  // Opens the device; reports a failure to the parent. True when running.
  bool BuildGraph();
  void Run(bool run);

  int m_bStarted;
  int m_bEnabled;
  int m_nDevice = 0;
  int m_nState = 0;  // 2 running, 0 stopped
  bool m_bBuilt = false;
  int m_nFrame = 0;
  int m_nBuilds = 0;
  bool m_bNoDeviceShown = false;
  HWND m_hContext = nullptr;
  const CBitmapEx* m_pIdle = nullptr;
};
