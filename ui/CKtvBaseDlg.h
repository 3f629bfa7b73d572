// CKtvBaseDlg: the base of the client's skinned top-level windows (main window, room host
// window, message box, status popup). A borderless dialog on the empty template 22007, sized
// in code, painted entirely by the derived class through a CSkinDC (DrawContent), shaped by the
// magenta pixels of its picture's corners, never closed by Enter or Esc, and, when built
// resizable, resized by dragging one of its eight 3-pixel border zones (a 20 ms timer follows
// the cursor while the button is held; the constructor's size is the minimum).
//
// Hooks for derived windows: DrawContent, OnTimerHook (every timer other than 10 to 17),
// OnRestored, OnMinimized. UI thread only.
#pragma once

#include "platform/wnd/CDialog.h"

class CDC;

class CKtvBaseDlg : public CDialog {
 public:
  static constexpr UINT kTemplateId = 22007;
  static constexpr UINT kAppIconId = 20001;
  static constexpr int kBorder = 3;
  static constexpr UINT kResizeTickMs = 20;

  CKtvBaseDlg(CWnd* parent, int width, int height, BOOL resizable);
  ~CKtvBaseDlg() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  virtual void DrawContent(CDC* dc);
  virtual void OnTimerHook(UINT_PTR id);
  virtual void OnRestored();
  virtual void OnMinimized();

  // The border zone under a client point: its timer id 10 to 17 (tested in that order), or 0.
  static int ZoneAt(const RECT& client, POINT point);
  // The cursor shape of a zone: 0 none, 1 NW/SE, 2 N/S, 3 NE/SW, 4 W/E.
  static int HoverForZone(int zone);
  // One resize tick: the window rectangle for the cursor at `now` when the button went down at
  // `pressed_point` over `pressed` (screen coordinates). False when the zone's bounds (minimum
  // size < span < work area size, strict) do not hold; a corner needs both of its bounds.
  static bool ComputeResize(int zone, const RECT& pressed, POINT pressed_point, POINT now,
                            SIZE minimum, SIZE work_area, RECT* result);

  const CString& skin_root() const { return m_strSkinRoot; }
  int hover_zone() const { return m_nHoverZone; }
  const RECT& initial_rect() const { return m_rcInitial; }

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  // What OnPaint does on its paint DC: draws the window's content (DrawContent) where `dirty`
  // (client coordinates) and the target's clip allow, onto `target` in client coordinates.
  void PaintArea(CDC* target, const RECT& dirty);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg void OnSysCommand(UINT id, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

  HICON m_hIcon = nullptr;
  CString m_strSkinRoot;
  RECT m_rcInitial{};
  int m_bResizable = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nHoverZone = 0;
  RECT m_rcPressed{};
  POINT m_ptPressed{};
};

// The other empty templates of the skinned dialogs (registered with 22007).
constexpr UINT kFacePickerTemplateId = 22000;
constexpr UINT kUserInfoTemplateId = 22011;
constexpr UINT kPersonalMicTemplateId = 22012;

// Registers the empty template 22007 that the skinned windows and dialogs are made from, and
// the templates above.
void RegisterSkinDialogTemplate();
