// CButton: the class-library wrapper of a "Button" control. Owner-draw buttons (BS_OWNERDRAW)
// get their WM_DRAWITEM back from the parent through DrawItem, which derived classes
// override. UI thread only.
#pragma once

#include "platform/ctl/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/wnd/CWnd.h"

class CButton : public CWnd {
 public:
  CButton() = default;
  ~CButton() override = default;

  BOOL Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);

  UINT GetState() const;
  void SetState(BOOL pushed);
  int GetCheck() const;
  void SetCheck(int check);
  UINT GetButtonStyle() const;
  void SetButtonStyle(UINT style, BOOL redraw = TRUE);
  HBITMAP SetBitmap(HBITMAP bitmap);
  HBITMAP GetBitmap() const;

  // Owner-draw painting; the default draws nothing.
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);
  BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
};
