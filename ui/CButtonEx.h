// CButtonEx: a button that knows whether the mouse is over it (hover, cleared by a 50 ms
// check of the cursor, so leaving onto another window is noticed without further mouse
// messages) and whether the left button is held on it, counts a double click as a second
// click, and relays mouse messages to an optional tooltip. Every change of hover, held or
// enabled state repaints it (RedrawButton). All drawing goes through DrawItem (the button is
// made owner-draw). UI thread only.
#pragma once

#include "platform/ctl/CButton.h"
#include "platform/ctl/CToolTipCtrl.h"

class CButtonEx : public CButton {
 public:
  CButtonEx();
  ~CButtonEx() override;

  // Stores the text; the first call creates the tooltip (TTS_ALWAYSTIP) with the whole button
  // as its tool. Later calls only change the stored text, which the tip takes on the next
  // entry. Null counts as empty.
  void SetToolTipText(LPCTSTR text);
  // 3 disabled, 2 pressed (capture and focus), 1 under the cursor, 0 normal.
  int GetDrawState();
  virtual void RedrawButton();

  BOOL PreTranslateMessage(MSG* msg) override;
  void PreSubclassWindow() override;

  bool IsHover() const { return m_bHover != 0; }
  bool IsHeld() const { return m_bHeld != 0; }
  CToolTipCtrl& ToolTip() { return m_ToolTip; }

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnEnable(BOOL enable);
  afx_msg void OnKillFocus(CWnd* next);
  afx_msg LRESULT OnMouseLeave(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

  bool CursorIsOverMe() const;
  static void LeaveCheck(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

  int m_bHover = 0;
  int m_bHeld = 0;
  CString m_strToolTip;
  CToolTipCtrl m_ToolTip;
};
