// CAvActMike: the window of the room's acting mike, a modeless pop-up dialog owned by the room
// and shaped by its painted frame. It shows the slot as the other mike windows do, without a
// pop-out; instead of closing it collapses into a small animated bar (165 x 42, right edge
// kept) and expands again (454 x 361) from the bar's expand spot or when video starts.
//
// Ownership: created by the slot's controller (CAvMikeCtrl::CreateWindows), which deletes it;
// the controller outlives it. UI thread only.
#pragma once

#include "platform/gdi/CGdiObject.h"
#include "platform/wnd/CDialog.h"
#include "room/media/CAvMikeParts.h"
#include "shell/CGifImage.h"

class CAvMikeCtrl;

class CAvActMike : public CDialog {
 public:
  static constexpr UINT kTemplateId = 2000;
  static constexpr UINT kFrameBitmapId = 2003;
  static constexpr UINT kBarBitmapId = 2004;
  static constexpr UINT kAnimationTimer = 102;
  static constexpr SIZE kExpandedSize{454, 361};
  static constexpr SIZE kCollapsedSize{165, 42};

  explicit CAvActMike(CAvMikeCtrl* ctrl);
  ~CAvActMike() override;

  // The modeless dialog owned by `owner` (the room window).
  BOOL Create(CWnd* owner);
  BOOL OnInitDialog() override;

  // The state change (flags -1: the slot became free); `visible` is not used.
  void SetState(int flags, int visible = 1);
  int GetState() const { return m_parts.flags(); }
  // Show command 4 (show without activating) or 0 (hide), kept for the show rules.
  void ShowMike(int command);
  int show_command() const { return m_parts.show_command(); }
  void SetLevels(const int* levels) { m_parts.SetLevels(levels); }
  void Collapse();
  // Expands when the window is exactly the collapsed size.
  void Expand();
  bool collapsed() const { return m_bCollapsed; }

  CAvMikeParts& parts() { return m_parts; }

 protected:
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnWindowPosChanging(WINDOWPOS* pos);
  afx_msg void OnSysCommand(UINT id, LPARAM lparam);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg LRESULT OnToolCommand(WPARAM command, LPARAM toolbar);
  void OnOK() override {}
  void OnCancel() override {}
  DECLARE_MESSAGE_MAP()

 private:
  bool HiddenByRules() const { return m_parts.HiddenByRules(); }
  // Resizes the window keeping its right edge.
  void ResizeKeepingRight(SIZE size);
  bool InExpandSpot(POINT point) const;

  CAvMikeParts m_parts;
  bool m_bCollapsed = false;
  bool m_bBarHover = false;
  bool m_bTracking = false;
  CBitmap m_bmpFrame;
  CBitmap m_bmpBar;
  CGifImage m_gifActing;
};
