// CSkinScrollWnd: the frame that gives a standard control (list, tree, edit) skinned scroll
// bars without changing it. SkinWndScroll puts the frame in the control's place, moves the
// control into an inner window that clips away the control's own bars, shows two
// CSkinScrollBar in their place and hooks the control's window procedure: the skin bars mirror
// the control's scroll state (following every change the control makes to it, through the
// window layer's scroll watcher) and forward the user's scroll requests to the control.
//
// Ownership: the frame is a heap object reached through the control's GWLP_USERDATA (as a
// SkinScrollFrame*, the interface UnskinWndScroll uses). UnskinWndScroll (or the control's own
// destruction) puts the control back and deletes the frame. When the frame's window goes first
// (its parent is being destroyed with everything in it), the control's hook only unhooks
// itself and the frame deletes itself when its window is gone, so nothing is destroyed or
// deleted twice. UI thread only.
#pragma once

#include "platform/wnd/CWnd.h"
#include "shell/WindowRegion.h"
#include "ui/CSkinScrollBar.h"

constexpr UINT WM_SKIN_SCROLL_LAYOUT = WM_USER + 100;  // 0x464

class CSkinScrollWnd : public CWnd, public SkinScrollFrame {
 public:
  static constexpr UINT kHorzBarId = 100;
  static constexpr UINT kVertBarId = 101;
  static constexpr UINT kLimitId = 200;

  CSkinScrollWnd();
  ~CSkinScrollWnd() override;

  // SkinScrollFrame (what UnskinWndScroll needs).
  HWND FrameWindow() const override { return m_hWnd; }
  WNDPROC PreviousWndProc() const override { return m_funOldProc; }

  // The frame of a control, or null.
  static CSkinScrollWnd* FromControl(HWND control);

  CSkinScrollBar m_sbHorz;
  CSkinScrollBar m_sbVert;
  BOOL m_bOp = FALSE;  // the frame itself is driving the control
  int m_nScrollWid = 16;
  int m_nAngleType = 0;  // 0 no corner, 1 corner square on the left, 2 on the right
  CWnd m_wndLimit;
  HWND m_hWndCtrl = nullptr;
  HBITMAP m_hBmpScroll = nullptr;
  WNDPROC m_funOldProc = nullptr;

 protected:
  friend CSkinScrollWnd* SkinWndScroll(CWnd* control, HBITMAP skin);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnLayout(WPARAM wparam, LPARAM lparam);
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

 private:
  static LRESULT HookWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void Scroll(UINT message, UINT code, UINT pos, CScrollBar* bar);
  // Copies the control's scroll state of one bar into the skin bar when it differs.
  void SyncBar(int which, bool enable_by_page);
  // The control's scroll state of one bar changed (the layer's scroll watcher).
  void FollowControl(int bar);
  void OnControlNcCalcSize(NCCALCSIZE_PARAMS* params);

  bool dying_ = false;        // the frame's window is being destroyed
  bool self_delete_ = false;  // nobody else will delete the object
};

// Wraps the control; the new frame, or null when the control, its window or the skin is
// missing (a half-made frame is removed again).
CSkinScrollWnd* SkinWndScroll(CWnd* control, HBITMAP skin);
