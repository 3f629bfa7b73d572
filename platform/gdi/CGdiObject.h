// CGdiObject and its typed families (CPen, CBrush, CFont, CBitmap, CRgn): owners of one drawing
// handle each, as in MFC. An object deletes the handle it holds when it is destroyed, unless the
// handle was detached first.
//
// FromHandle returns the object attached to the handle, or else a temporary wrapper owned by a
// per-thread map; temporaries never delete their handle and live until DeleteTempMap (which the
// window layer calls when its message loop goes idle). UI thread.
#pragma once

#include "platform/base/CString.h"
#include "platform/gdi/gdi.h"

class CDC;

class CGdiObject {
 public:
  CGdiObject() = default;
  virtual ~CGdiObject();
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  HGDIOBJ m_hObject = nullptr;

  operator HGDIOBJ() const { return m_hObject; }
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  // False when the object already holds a handle or h is null.
  BOOL Attach(HGDIOBJ h);
  HGDIOBJ Detach();
  // Deletes the held handle (false when there is none).
  BOOL DeleteObject();
  int GetObject(int size, LPVOID out) const;
  UINT GetObjectType() const;
  BOOL CreateStockObject(int index);
  BOOL UnrealizeObject() { return m_hObject != nullptr; }

  static CGdiObject* FromHandle(HGDIOBJ h);
  static void DeleteTempMap();

 private:
  bool stock_ = false;  // CreateStockObject: never deleted
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color);
  BOOL CreatePenIndirect(const LOGPEN* pen);
  int GetLogPen(LOGPEN* pen) const { return GetObject(sizeof(LOGPEN), pen); }
  static CPen* FromHandle(HPEN h);
};

class CBitmap;

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  CBrush(int hatch, COLORREF color) { CreateHatchBrush(hatch, color); }
  explicit CBrush(CBitmap* pattern) { CreatePatternBrush(pattern); }
  BOOL CreateSolidBrush(COLORREF color);
  BOOL CreateHatchBrush(int hatch, COLORREF color);
  BOOL CreatePatternBrush(CBitmap* pattern);
  BOOL CreateBrushIndirect(const LOGBRUSH* brush);
  int GetLogBrush(LOGBRUSH* brush) const { return GetObject(sizeof(LOGBRUSH), brush); }
  static CBrush* FromHandle(HBRUSH h);
};

class CFont : public CGdiObject {
 public:
  BOOL CreateFontIndirect(const LOGFONTW* font);
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                  BYTE underline, BYTE strike_out, BYTE char_set, BYTE out_precision,
                  BYTE clip_precision, BYTE quality, BYTE pitch_and_family, LPCWSTR face);
  // point_size in tenths of a point, converted with the DC's (or the screen's) 96 pixels per
  // inch: 90 gives a character height of 12 pixels.
  BOOL CreatePointFont(int point_size, LPCWSTR face, CDC* dc = nullptr);
  BOOL CreatePointFontIndirect(const LOGFONTW* font, CDC* dc = nullptr);
  int GetLogFont(LOGFONTW* font) const { return GetObject(sizeof(LOGFONTW), font); }
  static CFont* FromHandle(HFONT h);
};

class CBitmap : public CGdiObject {
 public:
  // Loads a picture file (Windows-form path) as a 32-bit bitmap.
  BOOL LoadBitmap(LPCWSTR path);
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
  BOOL CreateBitmapIndirect(const BITMAP* bm);
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  int GetBitmap(BITMAP* bm) const { return GetObject(sizeof(BITMAP), bm); }
  CSize GetBitmapDimension() const;
  static CBitmap* FromHandle(HBITMAP h);
};

class CRgn : public CGdiObject {
 public:
  BOOL CreateRectRgn(int left, int top, int right, int bottom);
  BOOL CreateRectRgnIndirect(const RECT* rect);
  BOOL CreateEllipticRgn(int left, int top, int right, int bottom);
  BOOL CreateEllipticRgnIndirect(const RECT* rect);
  BOOL CreateRoundRectRgn(int left, int top, int right, int bottom, int w, int h);
  BOOL CreatePolygonRgn(const POINT* points, int count, int fill_mode);
  // The result type (NULLREGION, SIMPLEREGION, COMPLEXREGION) or ERROR.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode);
  int CopyRgn(const CRgn* src);
  int OffsetRgn(int dx, int dy) { return ::OffsetRgn(m_hObject, dx, dy); }
  int OffsetRgn(POINT p) { return OffsetRgn(p.x, p.y); }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(m_hObject, x, y); }
  BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
  BOOL RectInRegion(const RECT* rect) const { return ::RectInRegion(m_hObject, rect); }
  int GetRgnBox(RECT* box) const { return ::GetRgnBox(m_hObject, box); }
  void SetRectRgn(int left, int top, int right, int bottom) {
    ::SetRectRgn(m_hObject, left, top, right, bottom);
  }
  void SetRectRgn(const RECT* r) {
    if (r) SetRectRgn(r->left, r->top, r->right, r->bottom);
  }
  BOOL EqualRgn(const CRgn* other) const {
    return other && ::EqualRgn(m_hObject, other->m_hObject);
  }
  static CRgn* FromHandle(HRGN h);
};
