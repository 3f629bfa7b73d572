// CAvVideoWnd: a plain child window that something else draws into. Every mike window has one
// as the window the decoder paints the slot's video into; the media engine has one more, the
// preview window, which shows the own camera (the capture library draws into it), receives
// the capture library's notifications and turns a captured frame into a snapshot.
//
// The window paints nothing of its own. The preview window's snapshot request is set on the UI
// thread and taken (read and cleared at once) by the capture library's frame callback on the
// capture thread, hence atomic. UI thread only otherwise.
#pragma once

#include <atomic>

#include "platform/wnd/CWnd.h"

class CAvVideoWnd : public CWnd {
 public:
  static constexpr UINT kChildId = 1000;
  // A captured frame for a snapshot: wParam a heap CapturedFrame the window frees.
  static constexpr UINT kCapturedFrameMessage = 0x465;
  // The level cells of a block of sound: wParam the decoder channel, lParam nine packed levels
  // (PackMikeLevels).
  static constexpr UINT kLevelsMessage = 0x469;
  // The capture library's notifications (wParam 0).
  static constexpr UINT kEncoderNotifyMessage = 1219;
  // The preview window's housekeeping timer: KYDEC_OnTimer every 5 seconds.
  static constexpr UINT_PTR kDecoderTimer = 101;
  static constexpr UINT kDecoderTimerMs = 5000;

  explicit CAvVideoWnd(CWnd* owner = nullptr);
  ~CAvVideoWnd() override;

  // An empty child of `parent`, visible unless `visible` is false.
  BOOL Create(CWnd* parent, UINT id = kChildId, bool visible = true);

  CWnd* owner() const { return m_pOwner; }
  // The next captured frame becomes a snapshot file.
  void RequestSnapshot() { m_snapshotRequest.store(true); }
  // Reads and clears the request (any thread).
  bool TakeSnapshotRequest() { return m_snapshotRequest.exchange(false); }
  bool snapshot_requested() const { return m_snapshotRequest.load(); }
  bool tracking_leave() const { return m_bTracking; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg LRESULT OnCapturedFrame(WPARAM record, LPARAM);
  afx_msg LRESULT OnLevels(WPARAM channel, LPARAM packed);
  afx_msg LRESULT OnEncoderNotify(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

 private:
  CWnd* m_pOwner;
  bool m_bTracking = false;
  bool m_bTimer = false;
  std::atomic<bool> m_snapshotRequest{false};
};
