// CAvPopMike: the free-floating, zoomable window a public or private mike's video can be moved
// into. It only borrows its source window (the slot's video child, or the preview window on
// the user's own mike): Attach reparents the source into it and fits it to the source area;
// the owner (the mike window) takes the source back when it handles kClosedMessage, which
// the pop-out's close button posts. The pop-out never destroys its source.
//
// Ownership: the mike window owns the object and creates its window (a modeless dialog on
// template 2000 owned by the mike window) on first use; it lives as long as the mike window.
// UI thread only.
#pragma once

#include "platform/ctl/CToolTipCtrl.h"
#include "platform/wnd/CDialog.h"
#include "ui/CBitmapEx.h"

class CAvMikeCtrl;

class CAvPopMike : public CDialog {
 public:
  static constexpr UINT kTemplateId = 2000;
  // Posted to the owner when the pop-out is closed; the owner takes its source back.
  static constexpr UINT kClosedMessage = 0x467;
  static constexpr int kMinZoom = 0;
  static constexpr int kMaxZoom = 10;
  static constexpr int kStartZoom = 4;

  enum Hover { kHoverNone = 0, kHoverZoomIn = 1, kHoverZoomOut = 2, kHoverClose = 3 };

  // `ctrl` gives the caption (nick and id text); it may be null.
  explicit CAvPopMike(CAvMikeCtrl* ctrl);
  ~CAvPopMike() override;

  // Creates the (hidden) window owned by `owner`, sized for the current zoom level.
  BOOL Create(CWnd* owner);
  BOOL OnInitDialog() override;

  using CWnd::Attach;
  // Stores the source (null: none). With a source, also stores the owner, makes the source a
  // child of the pop-out and fits it.
  void Attach(CWnd* source, CWnd* owner);
  // Moves the source to the source area; the own preview follows through kyenc_resize_video
  // when there is an encoder.
  void Fit();
  CWnd* source() const { return m_pSource; }
  int zoom() const { return m_nZoom; }

  // The window size of a zoom level: (230 + 56n) x (220 + 44n).
  static SIZE SizeForZoom(int level);
  // Where the source goes in a client area of the given size.
  static RECT SourceArea(int width, int height);

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnWindowPosChanging(WINDOWPOS* pos);
  void OnOK() override {}
  void OnCancel() override {}
  DECLARE_MESSAGE_MAP()

 private:
  int HoverAt(POINT point) const;
  void Zoom(int step);

  CAvMikeCtrl* m_pCtrl;
  CWnd* m_pSource = nullptr;
  CWnd* m_pOwner = nullptr;
  int m_nZoom = kStartZoom;
  int m_nHover = kHoverNone;
  CBitmapEx m_bmpFrame;
  CBitmap m_bmpStrip;
  CToolTipCtrl m_tooltip;
  CString m_strTip;

  // The last hover state any pop-out saw: it decides when the title band repaints.
  static int s_nLastHover;
};
