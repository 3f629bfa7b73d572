// CStatic: the class-library wrapper of a "Static" control. UI thread only.
#pragma once

#include "platform/ctl/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/wnd/CWnd.h"

class CStatic : public CWnd {
 public:
  CStatic() = default;
  ~CStatic() override = default;

  BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);

  HBITMAP SetBitmap(HBITMAP bitmap);  // the previous bitmap; the control does not own either
  HBITMAP GetBitmap() const;
  HICON SetIcon(HICON icon);
  HICON GetIcon() const;

  // SS_OWNERDRAW painting; the default draws nothing.
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);
  BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
};
