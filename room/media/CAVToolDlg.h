// CAVToolDlg: the translucent strip of buttons shown over the top of a mike window's video
// while the mouse is over it. It does nothing itself: a click on a button posts
// kCommandMessage (wParam the command number, lParam the toolbar) to its owner, the mike
// window, which decides what the command does. Which buttons exist depends on the kind of
// the owner (public, private, acting); what the video and audio buttons look like and whether
// they react depends on the copy of the mike flag word the owner hands over with SetFlags.
//
// Ownership: the mike window owns the object and creates the window (a modeless dialog owned
// by the mike window) from its own creation. UI thread only.
#pragma once

#include <array>

#include "platform/ctl/CToolTipCtrl.h"
#include "platform/wnd/CDialog.h"
#include "ui/CBitmapEx.h"

class CAVToolDlg : public CDialog {
 public:
  static constexpr UINT kTemplateId = 2001;
  // Posted to the owner: wParam the command (kPopOut .. kClose), lParam the CAVToolDlg*.
  static constexpr UINT kCommandMessage = 0x464;
  // The strip of ten 18 x 18 cells (upper half normal, lower half hovered).
  static constexpr UINT kStripBitmapId = 2007;
  static constexpr int kButtonSize = 18;

  enum Kind { kPublic = 1, kPrivate = 2, kActing = 3 };
  enum Command { kNone = 0, kPopOut = 1, kVideo = 2, kAudio = 3, kSnapshot = 4, kClose = 5 };

  CAVToolDlg(int kind, CWnd* owner);
  ~CAVToolDlg() override;

  // Creates the (hidden) window from template 2001, owned by the owner given at construction.
  BOOL Create();
  BOOL OnInitDialog() override;

  // Stores the flags. Unless they hold MIKE_KEEP_SWITCH the two switch bits are derived: each
  // is set while its half is on and cleared otherwise. Repaints the strip.
  void SetFlags(int flags);
  int GetFlags() const { return m_nFlags; }
  int kind() const { return m_nKind; }

  // The rectangle of a command's button in client coordinates (empty when the kind has no
  // such button) and the strip cells drawn for it, bottom first (-1 for none).
  RECT ButtonRect(int command) const;
  std::array<int, 3> ButtonCells(int command) const;
  // The command whose button holds the point, kNone elsewhere.
  int CommandAt(POINT point) const;
  // Whether a click on the command's button is passed on with the current flags.
  bool Reacts(int command) const;
  // The tooltip text of the command's button with the current flags.
  CString ToolTipText(int command) const;
  // The opacity the strip was given at initialisation (255 when opaque).
  BYTE opacity() const { return m_nOpacity; }

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  void OnOK() override {}
  void OnCancel() override {}
  DECLARE_MESSAGE_MAP()

 private:
  void Layout(int width);
  void DrawCell(CDC* dc, int cell, const RECT& at, bool hovered) const;

  int m_nKind;
  CWnd* m_pOwner;
  int m_nFlags = 0;
  int m_nHover = 0;
  bool m_bTracking = false;
  BYTE m_nOpacity = 255;
  std::array<RECT, 6> m_rcButtons{};  // by command; [0] unused
  CBitmapEx m_bmpStrip;
  CToolTipCtrl m_tooltip;
  CString m_strTip;

  // The last hover state any toolbar saw: it decides when a strip repaints.
  static int s_nLastHover;
};
