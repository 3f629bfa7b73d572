/*
 * Opens one camera and paints its picture on a timer, or paints a generated test picture when the
 * device has no file path. Starting leads to BuildGraph, which opens the device and turns the
 * timer on; OnTimer then fetches and converts a frame, and OnPaint draws the latest one.
 * StopPreview ends the timer and drops the camera and its frame. Three states are kept apart:
 * m_nState says whether frames are running, m_bBuilt whether a device is set up, and m_bStarted
 * whether a start counts as made, so a minimised preview can be built without running.
 */
#include "options/CVideoPreview.h"

#include <algorithm>
#include <string>

#include "client/HostMessages.h"
#include "client/HostText.h"
#include "options/CCameraControlsDlg.h"
#include "platform/base/codepage.h"
#include "platform/ctl/message_box.h"
#include "platform/media/video_devices.h"
#include "platform/wnd/CWndDC.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "ui/CSkinDC.h"

BEGIN_MESSAGE_MAP(CVideoPreview, CWnd)
ON_WM_CREATE()
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_WINDOWPOSCHANGED()
END_MESSAGE_MAP()

CVideoPreview::CVideoPreview(int started, int enabled) : m_bStarted(started), m_bEnabled(enabled) {}

CVideoPreview::~CVideoPreview() = default;

int CVideoPreview::GetDeviceCount() { return platform::media::VideoDeviceCount(); }

// A longer name is cut to size - 1 units. On failure the buffer is not touched, so callers that
// use it regardless clear it first.
int CVideoPreview::GetDeviceName(int index, WCHAR* buffer, int size) {
  std::u16string name;
  if (buffer == nullptr || size <= 0 || !platform::media::VideoDeviceName(index, &name)) return 0;
  const size_t length = std::min<size_t>(name.size(), static_cast<size_t>(size) - 1);
  std::copy_n(name.begin(), length, buffer);
  buffer[length] = 0;
  return 1;
}

// Works on m_nDevice, which must be set before. A device with a path is opened and read frame by
// frame. One without a path is only probed and leaves m_camera empty, which OnTimer and OnPaint
// take as the sign to show the generated picture.
bool CVideoPreview::BuildGraph() {
  auto report_failure = [this] {
    // SendMessage returns only after the parent has handled it, so the page knows of the failure
    // before the caller goes on to clean up.
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_PREVIEW_STATE, 0, 1);
  };
  if (GetDeviceCount() == 0) {
    // Once per window life; a page that keeps retrying would otherwise stack boxes.
    if (!m_bNoDeviceShown) {
      // Set before the box opens, because the box runs its own message loop and another start
      // could arrive during it.
      m_bNoDeviceShown = true;
      MessageBoxW(m_hWnd, u"没发现任何视频设备\r\n请确认视频设备已正确连接",
                  LoadResString(10050).GetString(), MB_OK | MB_ICONINFORMATION);
    }
    report_failure();
    return false;
  }
  std::string path;
  if (platform::media::VideoDevicePath(m_nDevice, &path)) {
    platform::media::VideoOpenResult why = platform::media::VideoOpenResult::kFails;
    m_camera = platform::media::CurrentV4l2()->Open(path, platform::media::kVideoFrameWidth,
                                                    platform::media::kVideoFrameHeight, &why);
    // Drops the rows of an earlier camera, so OnPaint shows black until the first new frame is in.
    m_rows.clear();
    if (!m_camera) {
      report_failure();
      return false;
    }
  } else if (platform::media::ProbeVideoDevice(m_nDevice) !=
             platform::media::VideoOpenResult::kOk) {
    report_failure();
    return false;
  }
  m_bBuilt = true;
  ++m_nBuilds;
  Run(true);
  return true;
}

void CVideoPreview::Run(bool run) {
  // Asking for the present state does nothing, so the timer is not set a second time. Without a
  // window only m_nState changes.
  if (run == (m_nState == 2)) return;
  m_nState = run ? 2 : 0;
  if (m_hWnd == nullptr) return;
  if (run)
    SetTimer(kFrameTimerId, platform::media::kVideoFrameMs, nullptr);
  else
    KillTimer(kFrameTimerId);
  Invalidate();
}

// May be called when nothing runs. The timer stops first, then the camera and its last frame go.
void CVideoPreview::StopPreview() {
  Run(false);
  m_bBuilt = false;
  m_camera.reset();
  m_rows.clear();
}

int CVideoPreview::StartPreview(int index) {
  // Checked before anything is stopped, so a bad index leaves the running preview as it is.
  if (index < 0 || index >= GetDeviceCount()) return 0;
  // Kept even when the start fails, so a later start by showing the window tries this device.
  m_nDevice = index;
  StopPreview();
  if (!BuildGraph()) {
    StopPreview();
    return 0;
  }
  WCHAR name[260] = {};
  // The context window belongs to someone else and may be gone by now, hence the IsWindow test.
  if (m_hContext != nullptr && ::IsWindow(m_hContext) && GetDeviceName(index, name, 260)) {
    platform::wnd::PostRecordMessage(m_hContext, WM_ROOM_SET_STRING, 1, NewHostText(CString(name)),
                                     &FreeQueuedHostText);
  }
  m_bStarted = 1;
  return 1;
}

// Counts as started even when kNoDevice was given or the camera failed, so repeated calls do not
// try again until hiding or closing the window clears the mark. It also sets m_bEnabled, which
// lets later showings start the preview themselves.
int CVideoPreview::StartOnce(int index) {
  if (m_bStarted) return 1;
  if (index != kNoDevice) StartPreview(index);
  m_bStarted = 1;
  m_bEnabled = 1;
  return 1;
}

int CVideoPreview::ShowPropertyPages(int index) {
  if (index < 0 || index >= GetDeviceCount()) return 0;
  // A machine camera's own settings; a generated camera (no device file) has none, and the
  // user is told so rather than left with a button that does nothing.
  std::string path;
  if (!platform::media::VideoDevicePath(index, &path)) path.clear();
  WCHAR name[260] = {};
  if (GetDeviceName(index, name, 260))
    CCameraControlsDlg::ShowFor(GetParent() ? GetParent() : this, path, CString(name));
  return 1;
}

int CVideoPreview::OnCreate(LPCREATESTRUCT) {
  if (m_bStarted) {
    // A failed start does not stop the window from being created; it stays and shows the idle
    // picture.
    if (!BuildGraph()) StopPreview();
    return 0;
  }
  return static_cast<int>(Default());
}

void CVideoPreview::OnShowWindow(BOOL show, UINT) {
  Default();
  // Showing starts the preview only when it is enabled and not yet started. Hiding, or showing
  // while disabled, falls through to the stop below.
  if (show && m_bEnabled) {
    if (m_bStarted) return;
    if (BuildGraph()) {
      if (CWnd* parent = GetParent()) parent->SendMessage(WM_PREVIEW_STATE, 0, 0);
      m_bStarted = 1;
    } else {
      StopPreview();
    }
    return;
  }
  StopPreview();
  m_bStarted = 0;
}

void CVideoPreview::OnSize(UINT, int, int) {
  Default();
  Invalidate();
}

void CVideoPreview::OnClose() {
  StopPreview();
  m_bStarted = 0;
  Default();
}

void CVideoPreview::OnWindowPosChanged(WINDOWPOS*) {
  Default();
  if (!m_bBuilt) return;
  CWnd* top = GetTopLevelParent();
  // Only the timer stops while the top-level window is minimised. The camera stays open, so
  // restoring resumes without another build.
  Run(!(top != nullptr && top->IsIconic()));
}

void CVideoPreview::OnTimer(UINT_PTR id) {
  if (id != kFrameTimerId || m_nState != 2) return;
  if (m_camera) {
    int width = 0, height = 0;
    bool gone = false;
    if (!m_camera->Read(&m_captured, &width, &height, 0, &gone)) {
      // No frame yet but the device is still there: keep the last picture and wait for the next
      // tick.
      if (!gone) return;
      StopPreview();
      if (CWnd* parent = GetParent()) parent->SendMessage(WM_PREVIEW_STATE, 0, 1);
      return;
    }
    // The rows and their width and height are replaced together, since OnPaint describes the rows
    // to GDI with these sizes.
    platform::media::Yuy2ToBgrRows(m_captured, width, height, &m_rows);
    m_nFrameWidth = width;
    m_nFrameHeight = height;
  }
  ++m_nFrame;
  Invalidate();
}

// OnPaint fills the whole client area itself, so erasing before it would only add flicker.
BOOL CVideoPreview::OnEraseBkgnd(CDC*) { return TRUE; }

void CVideoPreview::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client);
  dc.FillSolidRect(&client, RGB(0, 0, 0));
  if (m_nState != 2) {
    if (m_pIdle != nullptr && m_pIdle->GetSafeHandle() != nullptr) {
      const CSize size = GetBitmapSize(m_pIdle);
      StretchDrawBitmap(dc.m_hDC, 0, 0, client.Width(), client.Height(),
                        static_cast<HBITMAP>(m_pIdle->GetSafeHandle()), 0, 0, size.cx, size.cy);
    }
    return;
  }
  if (m_camera) {
    if (m_rows.empty()) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = m_nFrameWidth;
    info.bmiHeader.biHeight = -m_nFrameHeight;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    // GDI expects 24-bit rows in blue, green, red order, padded to four bytes; a row of 320 pixels
    // takes 960 bytes and needs no padding.
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(dc.m_hDC, 0, 0, client.Width(), client.Height(), 0, 0, m_nFrameWidth,
                  m_nFrameHeight, m_rows.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    return;
  }
  // The device's test picture, scaled from its 320 × 240 frame to the window.
  const int width = client.Width();
  for (int bar = 0; bar < 8; ++bar) {
    const unsigned rgb = platform::media::VideoBarColour(bar, m_nFrame);
    // Multiplying before dividing makes each bar end where the next begins. A width of 100 gives
    // the edges 0, 12, 25, 37 and so on to 100, with no gap from rounding.
    const CRect r(bar * width / 8, 0, (bar + 1) * width / 8, client.Height() * 3 / 4);
    dc.FillSolidRect(&r, RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  }
  WCHAR name[260] = {};
  GetDeviceName(m_nDevice, name, 260);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(255, 255, 255));
  // The text goes in the lower quarter, below the bars: in a client area 166 high the bars end at
  // 124 and the text starts at 128.
  dc.TextOut(6, client.Height() * 3 / 4 + 4, CString(name));
  const std::u16string counter = u"#" + platform::Utf8ToUtf16(std::to_string(m_nFrame));
  dc.TextOut(width - 60, client.Height() * 3 / 4 + 4, CString(counter.c_str()));
}
