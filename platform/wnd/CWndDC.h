// Device contexts tied to windows: CPaintDC (BeginPaint/EndPaint for one WM_PAINT),
// CClientDC (GetDC/ReleaseDC over the client area; a null window gives the whole screen) and
// CWindowDC (the whole window, non-client area included). Each lives on the stack of one
// handler and gives its handle back in its destructor. UI thread only.
#pragma once

#include "platform/gdi/CDC.h"
#include "platform/wnd/CWnd.h"

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd = nullptr;
};

class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 protected:
  HWND m_hWnd = nullptr;
};

class CWindowDC : public CDC {
 public:
  explicit CWindowDC(CWnd* wnd);
  ~CWindowDC() override;

 protected:
  HWND m_hWnd = nullptr;
};
