// CAvPriMike: the window of one of the room's ten private mike slots, a modeless pop-up dialog
// owned by the room. It shows the slot as the public mike window does (without the number),
// keeps the visibility given with the last state change and the last show command, can be
// dragged by its frame and closed (which asks the room to end the mike or stop watching it).
//
// Ownership: created by the slot's controller (CAvMikeCtrl::CreateWindows), which deletes it;
// the controller outlives it. UI thread only.
#pragma once

#include "platform/wnd/CDialog.h"
#include "room/media/CAvMikeParts.h"
#include "ui/CBitmapEx.h"

class CAvMikeCtrl;

class CAvPriMike : public CDialog {
 public:
  static constexpr UINT kTemplateId = 2000;
  // Added to the flag word by the close command: the viewer closed this mike window.
  static constexpr int kClosedByViewer = 0x100;

  explicit CAvPriMike(CAvMikeCtrl* ctrl);
  ~CAvPriMike() override;

  // The modeless dialog owned by `owner` (the room window).
  BOOL Create(CWnd* owner);
  BOOL OnInitDialog() override;

  // The state change (flags -1: the slot became free) with the slot's visibility to the user.
  void SetState(int flags, int visible);
  int GetState() const { return m_parts.flags(); }
  int visible() const { return m_parts.visible(); }
  // Show command 4 (show without activating) or 0 (hide), kept for the show rules.
  void ShowMike(int command);
  int show_command() const { return m_parts.show_command(); }
  void SetLevels(const int* levels) { m_parts.SetLevels(levels); }
  // The close command (toolbar button 5 or the system close).
  void CloseMike();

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
  afx_msg LRESULT OnToolCommand(WPARAM command, LPARAM toolbar);
  afx_msg LRESULT OnPopOutClosed(WPARAM, LPARAM);
  void OnOK() override {}
  void OnCancel() override {}
  DECLARE_MESSAGE_MAP()

 private:
  bool HiddenByRules() const { return m_parts.HiddenByRules(); }

  CAvMikeParts m_parts;
  CBitmapEx m_bmpFrame;
};
