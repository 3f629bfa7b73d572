// CDC: the MFC device-context class over an HDC. A CDC deletes the DC it holds when it is
// destroyed (DeleteDC) unless the handle was detached; window DCs (CPaintDC, CClientDC,
// CWindowDC) belong to the window layer and release their handle themselves.
//
// The SelectObject overloads return the previously selected object through FromHandle: the
// permanent object attached to that handle, or a temporary that lives until
// CGdiObject::DeleteTempMap. FromHandle on an HDC works the same way (CDC::DeleteTempMap).
// UI thread.
#pragma once

#include "platform/base/CString.h"
#include "platform/gdi/CGdiObject.h"
#include "platform/gdi/gdi.h"

// Holds at most one DC at a time. Most of the work is a direct forward to the GDI function of the
// same name on m_hDC, so an empty CDC passes a null handle on. Many convenience overloads unpack a
// POINT, RECT or CString and call the basic overload, so a change to the basic one reaches them
// too.
class CDC {
 public:
  CDC() = default;
  // Virtual so that deleting through a CDC pointer runs the derived destructor first. A derived
  // class that releases its own handle must leave m_hDC null by then, or this destructor deletes
  // the DC as well.
  virtual ~CDC();
  // Copying is barred because two objects holding one handle would both delete it, and the handle
  // map stores the object's address.
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // Change this through Attach and Detach: a direct write leaves the handle map unaware of the
  // object.
  HDC m_hDC = nullptr;
  // Set and cleared together with m_hDC. The attribute queries in this class also go through
  // m_hDC, not through this handle.
  HDC m_hAttribDC = nullptr;

  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  // Returns FALSE and changes nothing if hdc is null or a DC is already held. After success this
  // object deletes the DC unless it is detached.
  BOOL Attach(HDC hdc);
  // Hands ownership to the caller, who must then delete or release the returned handle. The result
  // is null if nothing was held.
  HDC Detach();
  // Returns null for a null handle. Do not store the result, as it may be a temporary; only the
  // calling thread's maps are searched, so a CDC attached on another thread is not found.
  static CDC* FromHandle(HDC hdc);
  static void DeleteTempMap();

  // A null dc, or one holding no handle, asks for a memory DC compatible with the screen. If GDI
  // cannot create one, Attach receives null and the result is FALSE.
  BOOL CreateCompatibleDC(CDC* dc);
  // Deletes only the DC, not this object, which is empty afterwards and can take another handle.
  // Returns FALSE when there was nothing to delete.
  BOOL DeleteDC();
  int SaveDC() { return ::SaveDC(m_hDC); }
  // Takes the level SaveDC returned, or a negative count back from the latest save: -1 undoes the
  // most recent one.
  BOOL RestoreDC(int level) { return ::RestoreDC(m_hDC, level); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

  // Objects.
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  // The only virtual overload, so a derived class can intercept font changes. Fonts selected as a
  // CGdiObject or a raw handle go straight to GDI and bypass such an override.
  virtual CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  int SelectObject(CRgn* rgn);  // the clip region's type
  CGdiObject* SelectObject(CGdiObject* obj);
  // Works on raw handles and returns the previous one as it is, without creating a temporary
  // wrapper.
  HGDIOBJ SelectObject(HGDIOBJ obj) { return ::SelectObject(m_hDC, obj); }
  CGdiObject* SelectStockObject(int index);
  CPen* GetCurrentPen() const;
  CBrush* GetCurrentBrush() const;
  CFont* GetCurrentFont() const;
  CBitmap* GetCurrentBitmap() const;

  // Attributes.
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  int SetROP2(int rop) { return ::SetROP2(m_hDC, rop); }
  int GetROP2() const { return ::GetROP2(m_hDC); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  int GetStretchBltMode() const { return ::GetStretchBltMode(m_hDC); }
  int SetPolyFillMode(int mode) { return ::SetPolyFillMode(m_hDC, mode); }
  UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
  UINT GetTextAlign() const { return ::GetTextAlign(m_hDC); }
  CPoint SetBrushOrg(int x, int y);
  CPoint SetBrushOrg(POINT p) { return SetBrushOrg(p.x, p.y); }

  // Coordinates.
  CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
  // Moves the origin relative to where it is and returns the old one: from (10, 10), an offset of
  // (5, 3) gives (15, 13) and returns (10, 10). Passing the result to SetViewportOrg undoes the
  // move.
  CPoint OffsetViewportOrg(int dx, int dy);
  CPoint GetViewportOrg() const;
  CPoint SetWindowOrg(int x, int y);
  CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
  CPoint GetWindowOrg() const;
  void DPtoLP(POINT* points, int count = 1) const { ::DPtoLP(m_hDC, points, count); }
  void LPtoDP(POINT* points, int count = 1) const { ::LPtoDP(m_hDC, points, count); }
  // A RECT is four LONGs in the order left, top, right, bottom, so it can be converted in place as
  // two POINTs, its top-left and bottom-right corners.
  void DPtoLP(RECT* r) const { DPtoLP(reinterpret_cast<POINT*>(r), 2); }
  void LPtoDP(RECT* r) const { LPtoDP(reinterpret_cast<POINT*>(r), 2); }

  // Clipping.
  int SelectClipRgn(CRgn* rgn) { return ::SelectClipRgn(m_hDC, rgn ? rgn->m_hObject : nullptr); }
  // A null region is meaningful only with RGN_COPY, where it removes the clip region.
  int SelectClipRgn(CRgn* rgn, int mode) {
    return ::ExtSelectClipRgn(m_hDC, rgn ? rgn->m_hObject : nullptr, mode);
  }
  // Can only shrink the clip region, so bracket it with SaveDC and RestoreDC to get the wider clip
  // back.
  int IntersectClipRect(int l, int t, int r, int b) {
    return ::IntersectClipRect(m_hDC, l, t, r, b);
  }
  int IntersectClipRect(const RECT* r) {
    return IntersectClipRect(r->left, r->top, r->right, r->bottom);
  }
  int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
  int ExcludeClipRect(const RECT* r) {
    return ExcludeClipRect(r->left, r->top, r->right, r->bottom);
  }
  int OffsetClipRgn(int dx, int dy) { return ::OffsetClipRgn(m_hDC, dx, dy); }
  int GetClipBox(RECT* r) const { return ::GetClipBox(m_hDC, r); }
  BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
  BOOL PtVisible(POINT p) const { return PtVisible(p.x, p.y); }
  BOOL RectVisible(const RECT* r) const { return ::RectVisible(m_hDC, r); }

  // Lines and shapes.
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  CPoint GetCurrentPosition() const;
  // Draws from the current position up to but not including the end point, then makes that point
  // the current position for the next call.
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
  BOOL Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(const RECT* r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(const RECT* r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
  BOOL RoundRect(int l, int t, int r, int b, int w, int h) {
    return ::RoundRect(m_hDC, l, t, r, b, w, h);
  }
  // Here p is a size, not a position: the width and height of the ellipse that rounds the corners.
  BOOL RoundRect(const RECT* r, POINT p) {
    return RoundRect(r->left, r->top, r->right, r->bottom, p.x, p.y);
  }
  void FillRect(const RECT* r, CBrush* brush) {
    ::FillRect(m_hDC, r, brush ? brush->m_hObject : nullptr);
  }
  void FrameRect(const RECT* r, CBrush* brush) {
    ::FrameRect(m_hDC, r, brush ? brush->m_hObject : nullptr);
  }
  void InvertRect(const RECT* r) { ::InvertRect(m_hDC, r); }
  // Drawn by XOR, so a second call with the same rectangle erases the first.
  void DrawFocusRect(const RECT* r) { ::DrawFocusRect(m_hDC, r); }
  // Fills with a colour through the background colour, which keeps that colour afterwards.
  void FillSolidRect(const RECT* r, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  void Draw3dRect(const RECT* r, COLORREF top_left, COLORREF bottom_right);
  // Takes a width and height, where the RECT overload takes edges and subtracts them: left 10 and
  // right 30 become cx 20.
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF top_left, COLORREF bottom_right);
  BOOL FillRgn(CRgn* rgn, CBrush* brush);
  BOOL FrameRgn(CRgn* rgn, CBrush* brush, int w, int h);
  // A null region gives FALSE without calling GDI.
  BOOL InvertRgn(CRgn* rgn) { return rgn && ::InvertRgn(m_hDC, rgn->m_hObject); }
  BOOL PaintRgn(CRgn* rgn) { return rgn && ::PaintRgn(m_hDC, rgn->m_hObject); }

  // Pixels and blits.
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  COLORREF SetPixel(POINT p, COLORREF c) { return SetPixel(p.x, p.y, c); }
  BOOL SetPixelV(int x, int y, COLORREF c) { return ::SetPixelV(m_hDC, x, y, c); }
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop);
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop);
  BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh,
                      UINT key);
  BOOL AlphaBlend(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh,
                  BLENDFUNCTION blend);
  BOOL GradientFill(TRIVERTEX* v, ULONG nv, void* mesh, ULONG nm, ULONG mode) {
    return ::GradientFill(m_hDC, v, nv, mesh, nm, mode);
  }

  // Text.
  BOOL TextOut(int x, int y, LPCWSTR text, int length) {
    return ::TextOutW(m_hDC, x, y, text, length);
  }
  // Passes the string's own length, so the text is not scanned for a terminator.
  BOOL TextOut(int x, int y, const CString& text) {
    return TextOut(x, y, text.GetString(), text.GetLength());
  }
  BOOL ExtTextOut(int x, int y, UINT options, const RECT* r, LPCWSTR text, UINT length,
                  const INT* dx) {
    return ::ExtTextOutW(m_hDC, x, y, options, r, text, length, dx);
  }
  BOOL ExtTextOut(int x, int y, UINT options, const RECT* r, const CString& text, const INT* dx) {
    return ExtTextOut(x, y, options, r, text.GetString(), static_cast<UINT>(text.GetLength()), dx);
  }
  // With DT_CALCRECT in format, r is resized to fit the text and nothing is drawn, which is why r
  // is not const.
  int DrawText(LPCWSTR text, int length, RECT* r, UINT format) {
    return ::DrawTextW(m_hDC, text, length, r, format);
  }
  int DrawText(const CString& text, RECT* r, UINT format) {
    return DrawText(text.GetString(), text.GetLength(), r, format);
  }
  // The text pointer is writable because DT_MODIFYSTRING lets GDI store the shortened, ellipsized
  // text back into the buffer.
  int DrawTextEx(LPWSTR text, int length, RECT* r, UINT format, DRAWTEXTPARAMS* params) {
    return ::DrawTextExW(m_hDC, text, length, r, format, params);
  }
  CSize GetTextExtent(LPCWSTR text, int length) const;
  CSize GetTextExtent(const CString& text) const {
    return GetTextExtent(text.GetString(), text.GetLength());
  }
  // Measures the same way as GetTextExtent, because both go through m_hDC.
  CSize GetOutputTextExtent(LPCWSTR text, int length) const { return GetTextExtent(text, length); }
  CSize GetOutputTextExtent(const CString& text) const { return GetTextExtent(text); }
  BOOL GetTextMetrics(TEXTMETRICW* tm) const { return ::GetTextMetricsW(m_hDC, tm); }
  BOOL GetOutputTextMetrics(TEXTMETRICW* tm) const { return GetTextMetrics(tm); }
  // The size counts characters, not bytes, and must leave room for the terminating null.
  int GetTextFace(int size, LPWSTR face) const { return ::GetTextFaceW(m_hDC, size, face); }
};
