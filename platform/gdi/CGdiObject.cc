/*
 * Ties each wrapper object to one GDI handle and finds the wrapper again from the handle. The
 * Create functions of the typed classes call GDI and hand the result to Attach, which records the
 * object in a permanent map; Detach takes the entry out, and DeleteObject and the destructor go
 * through Detach. FromHandle looks in the permanent map, then among the temporaries, and only then
 * builds a new temporary of the class that fits the handle's type. Both maps are thread_local, so
 * a lookup finds only what was attached or wrapped on the same thread.
 */
#include "platform/gdi/CGdiObject.h"

#include <memory>
#include <unordered_map>

#include "platform/base/path.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/image.h"

namespace {

// Handles attached to a permanent object, and the temporaries made by FromHandle.
thread_local std::unordered_map<HGDIOBJ, CGdiObject*> g_permanent;
thread_local std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>> g_temporary;

// The dynamic_cast turns a handle of another kind into null: Typed<CPen> on a brush handle finds a
// CBrush and returns nullptr. A pen handle attached to a plain CGdiObject gives null as well.
template <typename T>
T* Typed(HGDIOBJ h) {
  return dynamic_cast<T*>(CGdiObject::FromHandle(h));
}

}  // namespace

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ h) {
  if (m_hObject || !h) return FALSE;
  m_hObject = h;
  // Attaching a handle that another object already holds replaces its entry, so FromHandle returns
  // the latest holder.
  g_permanent[h] = this;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  if (h) {
    auto it = g_permanent.find(h);
    // Two objects can hold the same stock handle, and the second has then taken over the entry.
    // The first must not remove it, hence the test against this.
    if (it != g_permanent.end() && it->second == this) g_permanent.erase(it);
  }
  m_hObject = nullptr;
  stock_ = false;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Detach resets stock_, so the flag is read first; otherwise a stock handle would reach
  // ::DeleteObject.
  bool stock = stock_;
  HGDIOBJ h = Detach();
  return stock ? TRUE : ::DeleteObject(h);
}

int CGdiObject::GetObject(int size, LPVOID out) const {
  return m_hObject ? ::GetObjectW(m_hObject, size, out) : 0;
}

UINT CGdiObject::GetObjectType() const { return ::GetObjectType(m_hObject); }

BOOL CGdiObject::CreateStockObject(int index) {
  HGDIOBJ h = ::GetStockObject(index);
  if (!Attach(h)) return FALSE;
  // Set only after Attach succeeds, so a failed call does not mark a handle the object already
  // holds as stock.
  stock_ = true;
  return TRUE;
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h) {
  if (!h) return nullptr;
  auto p = g_permanent.find(h);
  if (p != g_permanent.end()) return p->second;
  // Repeated calls for an unattached handle return the same wrapper until DeleteTempMap runs.
  auto t = g_temporary.find(h);
  if (t != g_temporary.end()) return t->second.get();
  std::unique_ptr<CGdiObject> obj;
  switch (::GetObjectType(h)) {
    case OBJ_PEN:
      obj = std::make_unique<CPen>();
      break;
    case OBJ_BRUSH:
      obj = std::make_unique<CBrush>();
      break;
    case OBJ_FONT:
      obj = std::make_unique<CFont>();
      break;
    case OBJ_BITMAP:
      obj = std::make_unique<CBitmap>();
      break;
    case OBJ_REGION:
      obj = std::make_unique<CRgn>();
      break;
    default:
      return nullptr;
  }
  obj->m_hObject = h;  // not in the permanent map, never deleted through the wrapper
  CGdiObject* raw = obj.get();
  g_temporary.emplace(h, std::move(obj));
  return raw;
}

void CGdiObject::DeleteTempMap() {
  // The wrappers' destructors call DeleteObject, so each handle is cleared first; otherwise
  // emptying the map would delete handles that the wrappers do not own. Pointers to temporaries
  // are invalid afterwards.
  for (auto& [h, obj] : g_temporary) obj->m_hObject = nullptr;
  g_temporary.clear();
}

// ---- Typed families ------------------------------------------------------------------------

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
  return Attach(::CreatePen(style, width, color));
}
BOOL CPen::CreatePenIndirect(const LOGPEN* pen) { return Attach(::CreatePenIndirect(pen)); }
CPen* CPen::FromHandle(HPEN h) { return Typed<CPen>(h); }

BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
BOOL CBrush::CreateHatchBrush(int hatch, COLORREF color) {
  return Attach(::CreateHatchBrush(hatch, color));
}
BOOL CBrush::CreatePatternBrush(CBitmap* pattern) {
  return pattern && Attach(::CreatePatternBrush(pattern->m_hObject));
}
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* brush) {
  return Attach(::CreateBrushIndirect(brush));
}
CBrush* CBrush::FromHandle(HBRUSH h) { return Typed<CBrush>(h); }

BOOL CFont::CreateFontIndirect(const LOGFONTW* font) { return Attach(::CreateFontIndirectW(font)); }
BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight,
                       BYTE italic, BYTE underline, BYTE strike_out, BYTE char_set,
                       BYTE out_precision, BYTE clip_precision, BYTE quality, BYTE pitch_and_family,
                       LPCWSTR face) {
  return Attach(::CreateFontW(height, width, escapement, orientation, weight, italic, underline,
                              strike_out, char_set, out_precision, clip_precision, quality,
                              pitch_and_family, face));
}
BOOL CFont::CreatePointFont(int point_size, LPCWSTR face, CDC* dc) {
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  // Tenths of a point for now, not pixels; CreatePointFontIndirect does the conversion.
  lf.lfHeight = point_size;
  // lf{} has zeroed the name array and the loop stops one element short, so a longer name is cut
  // but still ends in a null.
  if (face)
    for (int i = 0; i < LF_FACESIZE - 1 && face[i]; ++i) lf.lfFaceName[i] = face[i];
  return CreatePointFontIndirect(&lf, dc);
}
BOOL CFont::CreatePointFontIndirect(const LOGFONTW* font, CDC* dc) {
  if (!font) return FALSE;
  LOGFONTW lf = *font;
  HDC h = dc ? dc->m_hDC : nullptr;
  int dpi = h ? ::GetDeviceCaps(h, LOGPIXELSY) : 96;
  if (dpi <= 0) dpi = 96;
  // Tenths of a point -> pixels, rounded as MulDiv does.
  int pixels = (lf.lfHeight * dpi + 360) / 720;
  // A negative lfHeight asks GDI for a character height instead of a cell height. For 100 at 96
  // dpi, (9600 + 360) / 720 = 13, so -13 is stored.
  lf.lfHeight = -(pixels < 0 ? -pixels : pixels);
  return CreateFontIndirect(&lf);
}
CFont* CFont::FromHandle(HFONT h) { return Typed<CFont>(h); }

BOOL CBitmap::LoadBitmap(LPCWSTR path) {
  if (!path) return FALSE;
  return Attach(platform::gdi::LoadImageFile(platform::NativePath(path)));
}
BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
  return Attach(::CreateBitmap(width, height, planes, bpp, bits));
}
BOOL CBitmap::CreateBitmapIndirect(const BITMAP* bm) { return Attach(::CreateBitmapIndirect(bm)); }
BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}
CSize CBitmap::GetBitmapDimension() const {
  SIZE s{0, 0};
  ::GetBitmapDimensionEx(m_hObject, &s);
  return CSize(s);
}
CBitmap* CBitmap::FromHandle(HBITMAP h) { return Typed<CBitmap>(h); }

BOOL CRgn::CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
BOOL CRgn::CreateRectRgnIndirect(const RECT* rect) { return Attach(::CreateRectRgnIndirect(rect)); }
BOOL CRgn::CreateEllipticRgn(int l, int t, int r, int b) {
  return Attach(::CreateEllipticRgn(l, t, r, b));
}
BOOL CRgn::CreateEllipticRgnIndirect(const RECT* rect) {
  return Attach(::CreateEllipticRgnIndirect(rect));
}
BOOL CRgn::CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
  return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
}
BOOL CRgn::CreatePolygonRgn(const POINT* points, int count, int fill_mode) {
  return Attach(::CreatePolygonRgn(points, count, fill_mode));
}
// The result replaces the region this object already holds. GDI needs an existing destination
// region, so create one before calling this or CopyRgn.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
  return ::CombineRgn(m_hObject, a ? a->m_hObject : nullptr, b ? b->m_hObject : nullptr, mode);
}
int CRgn::CopyRgn(const CRgn* src) {
  return ::CombineRgn(m_hObject, src ? src->m_hObject : nullptr, nullptr, RGN_COPY);
}
CRgn* CRgn::FromHandle(HRGN h) { return Typed<CRgn>(h); }
