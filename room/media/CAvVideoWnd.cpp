/*
 * Provides a window whose pixels others draw, and carries messages from the media libraries over
 * to the UI thread. OnCapturedFrame takes over a heap frame, converts it to 24-bit RGB if it is
 * compressed and sends it to the room window. OnLevels and OnEncoderNotify pass their values on to
 * AvMedia and the encoder. Only the preview window runs the decoder timer.
 */
#include "room/media/CAvVideoWnd.h"

#include <memory>
#include <vector>

#include "platform/wnd/CWndDC.h"
#include "platform/wnd/input.h"
#include "room/core/RoomMessages.h"
#include "room/media/AvMedia.h"

BEGIN_MESSAGE_MAP(CAvVideoWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_MESSAGE(CAvVideoWnd::kCapturedFrameMessage, OnCapturedFrame)
ON_MESSAGE(CAvVideoWnd::kLevelsMessage, OnLevels)
ON_MESSAGE(CAvVideoWnd::kEncoderNotifyMessage, OnEncoderNotify)
END_MESSAGE_MAP()

CAvVideoWnd::CAvVideoWnd(CWnd* owner) : m_pOwner(owner) {}

CAvVideoWnd::~CAvVideoWnd() {
  // Done in this destructor so that OnDestroy of this class still runs and stops the timer.
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CAvVideoWnd::Create(CWnd* parent, UINT id, bool visible) {
  const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0);
  return CWnd::Create(nullptr, nullptr, style, CRect(0, 0, 0, 0), parent, id);
}

int CAvVideoWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // Checked once, at creation: AvMedia::preview() must already return this window when Create is
  // called, or the timer never starts.
  if (AvMedia::preview() == this) m_bTimer = SetTimer(kDecoderTimer, kDecoderTimerMs, nullptr);
  return 0;
}

void CAvVideoWnd::OnDestroy() {
  if (m_bTimer) KillTimer(kDecoderTimer);
  m_bTimer = false;
  CWnd::OnDestroy();
}

BOOL CAvVideoWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CAvVideoWnd::OnPaint() {
  // The pixels belong to whoever draws into the window; painting only validates it.
  CPaintDC dc(this);
}

void CAvVideoWnd::OnTimer(UINT_PTR id) {
  // Ticks without a decoder do nothing; the timer keeps running for a later one.
  if (id == kDecoderTimer && AvMedia::decoder() != 0) KYDEC_OnTimer(AvMedia::decoder());
}

void CAvVideoWnd::OnMouseMove(UINT, CPoint) {
  if (m_bTracking) return;
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof(track);
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = m_hWnd;
  // Tracking is one-shot: WM_MOUSELEAVE ends it, OnMouseLeave clears the flag and the next move
  // asks again. A failed request leaves the flag false, so the next move retries.
  m_bTracking = TrackMouseEvent(&track) != FALSE;
}

void CAvVideoWnd::OnMouseLeave() { m_bTracking = false; }

LRESULT CAvVideoWnd::OnCapturedFrame(WPARAM record, LPARAM) {
  // Takes ownership before any check, so the frame is freed on every return path.
  std::unique_ptr<CapturedFrame> frame(reinterpret_cast<CapturedFrame*>(record));
  const HWND room = AvMedia::room_window();
  if (!frame || room == nullptr || CapturedFrameBytes(frame->header) == 0) return 0;
  // Zero is BI_RGB, already uncompressed. The frame is sent, not posted, because pixels and header
  // die when this handler returns; the receiver must copy what it keeps.
  if (frame->header.biCompression == 0) {
    ::SendMessageW(room, WM_AV_CAPTURED_FRAME, reinterpret_cast<WPARAM>(frame->pixels.data()),
                   reinterpret_cast<LPARAM>(&frame->header));
    return 0;
  }
  // The copy keeps the width and height and describes the output, while the conversion below still
  // needs the original header to read the source.
  BITMAPINFOHEADER converted = frame->header;
  converted.biBitCount = 24;
  converted.biCompression = 0;
  const size_t bytes = KyencRgb24Bytes(converted);
  if (bytes == 0) return 0;
  converted.biSizeImage = static_cast<DWORD>(bytes);
  std::vector<BYTE> rgb(bytes);
  // A result of 0 drops the frame, so the room gets no half-converted picture.
  if (kyenc_color_convert(frame->pixels.data(), rgb.data(), &frame->header) == 0) return 0;
  ::SendMessageW(room, WM_AV_CAPTURED_FRAME, reinterpret_cast<WPARAM>(rgb.data()),
                 reinterpret_cast<LPARAM>(&converted));
  return 0;
}

LRESULT CAvVideoWnd::OnLevels(WPARAM channel, LPARAM packed) {
  AvMedia::ApplyLevels(static_cast<int>(channel), packed);
  return 0;
}

LRESULT CAvVideoWnd::OnEncoderNotify(WPARAM wparam, LPARAM lparam) {
  // Other wParam values are ignored.
  if (wparam == 0) kyenc_event(AvMedia::encoder(), 0, lparam);
  return 0;
}
