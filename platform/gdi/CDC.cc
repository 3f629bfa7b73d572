/*
 * Ties device-context handles back to their CDC objects and carries out the longer GDI calls of
 * the class. Attach and Detach keep a per-thread permanent map in step with the handle held, and
 * FromHandle searches that map before falling back on a cached temporary wrapper. Selection
 * methods pass the handle GDI returns to CGdiObject::FromHandle, so callers get objects instead of
 * raw handles. Pointers to temporary wrappers must be dropped before DeleteTempMap runs, since it
 * destroys them.
 */
#include "platform/gdi/CDC.h"

#include <memory>
#include <unordered_map>

namespace {

thread_local std::unordered_map<HDC, CDC*> g_permanent_dcs;
thread_local std::unordered_map<HDC, std::unique_ptr<CDC>> g_temporary_dcs;

// The dynamic_cast gives null when the wrapper found for the handle is not a T, so a null result
// does not prove that the selection failed.
template <typename T>
T* Previous(HGDIOBJ h) {
  return dynamic_cast<T*>(CGdiObject::FromHandle(h));
}

}  // namespace

CDC::~CDC() {
  // Detach runs first, as the argument, so the map entry is gone before GDI can reuse the handle
  // value.
  if (m_hDC) ::DeleteDC(Detach());
}

BOOL CDC::Attach(HDC hdc) {
  if (m_hDC || !hdc) return FALSE;
  m_hDC = m_hAttribDC = hdc;
  g_permanent_dcs[hdc] = this;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  if (h) {
    auto it = g_permanent_dcs.find(h);
    // The entry is erased only if it still points here: a second CDC attached to the same handle
    // has overwritten it and must stay findable.
    if (it != g_permanent_dcs.end() && it->second == this) g_permanent_dcs.erase(it);
  }
  m_hDC = m_hAttribDC = nullptr;
  return h;
}

CDC* CDC::FromHandle(HDC hdc) {
  if (!hdc) return nullptr;
  auto p = g_permanent_dcs.find(hdc);
  if (p != g_permanent_dcs.end()) return p->second;
  // Indexing adds an empty slot for a new handle, so repeated calls for one HDC return the same
  // wrapper until the temporaries are cleared.
  auto& slot = g_temporary_dcs[hdc];
  if (!slot) {
    slot = std::make_unique<CDC>();
    slot->m_hDC = slot->m_hAttribDC = hdc;  // not owned: never deleted through the wrapper
  }
  return slot.get();
}

void CDC::DeleteTempMap() {
  // Nulling the handles first makes the destructors run by clear() skip DeleteDC on DCs that the
  // wrappers do not own.
  for (auto& [h, dc] : g_temporary_dcs) dc->m_hDC = dc->m_hAttribDC = nullptr;
  g_temporary_dcs.clear();
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr));
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

CPen* CDC::SelectObject(CPen* pen) {
  return pen ? Previous<CPen>(::SelectObject(m_hDC, pen->m_hObject)) : nullptr;
}
CBrush* CDC::SelectObject(CBrush* brush) {
  return brush ? Previous<CBrush>(::SelectObject(m_hDC, brush->m_hObject)) : nullptr;
}
CFont* CDC::SelectObject(CFont* font) {
  return font ? Previous<CFont>(::SelectObject(m_hDC, font->m_hObject)) : nullptr;
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return bitmap ? Previous<CBitmap>(::SelectObject(m_hDC, bitmap->m_hObject)) : nullptr;
}
int CDC::SelectObject(CRgn* rgn) { return rgn ? ::SelectClipRgn(m_hDC, rgn->m_hObject) : ERROR; }
CGdiObject* CDC::SelectObject(CGdiObject* obj) {
  if (!obj) return nullptr;
  // GDI answers a region selection with a region type code rather than a handle, so there is no
  // previous object to look up.
  if (obj->GetObjectType() == OBJ_REGION) {
    ::SelectClipRgn(m_hDC, obj->m_hObject);
    return nullptr;
  }
  return CGdiObject::FromHandle(::SelectObject(m_hDC, obj->m_hObject));
}
CGdiObject* CDC::SelectStockObject(int index) {
  HGDIOBJ h = ::GetStockObject(index);
  return h ? CGdiObject::FromHandle(::SelectObject(m_hDC, h)) : nullptr;
}
CPen* CDC::GetCurrentPen() const { return Previous<CPen>(::GetCurrentObject(m_hDC, OBJ_PEN)); }
CBrush* CDC::GetCurrentBrush() const {
  return Previous<CBrush>(::GetCurrentObject(m_hDC, OBJ_BRUSH));
}
CFont* CDC::GetCurrentFont() const { return Previous<CFont>(::GetCurrentObject(m_hDC, OBJ_FONT)); }
CBitmap* CDC::GetCurrentBitmap() const {
  return Previous<CBitmap>(::GetCurrentObject(m_hDC, OBJ_BITMAP));
}

CPoint CDC::SetBrushOrg(int x, int y) {
  POINT old{0, 0};
  ::SetBrushOrgEx(m_hDC, x, y, &old);
  return CPoint(old);
}
CPoint CDC::SetViewportOrg(int x, int y) {
  POINT old{0, 0};
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return CPoint(old);
}
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  POINT old{0, 0};
  ::OffsetViewportOrgEx(m_hDC, dx, dy, &old);
  return CPoint(old);
}
CPoint CDC::GetViewportOrg() const {
  POINT p{0, 0};
  ::GetViewportOrgEx(m_hDC, &p);
  return CPoint(p);
}
CPoint CDC::SetWindowOrg(int x, int y) {
  POINT old{0, 0};
  ::SetWindowOrgEx(m_hDC, x, y, &old);
  return CPoint(old);
}
CPoint CDC::GetWindowOrg() const {
  POINT p{0, 0};
  ::GetWindowOrgEx(m_hDC, &p);
  return CPoint(p);
}

CPoint CDC::MoveTo(int x, int y) {
  POINT old{0, 0};
  ::MoveToEx(m_hDC, x, y, &old);
  return CPoint(old);
}
CPoint CDC::GetCurrentPosition() const {
  POINT p{0, 0};
  ::GetCurrentPositionEx(m_hDC, &p);
  return CPoint(p);
}

void CDC::FillSolidRect(const RECT* r, COLORREF color) {
  if (!r) return;
  ::SetBkColor(m_hDC, color);
  ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, color);
}
void CDC::Draw3dRect(const RECT* r, COLORREF top_left, COLORREF bottom_right) {
  if (!r) return;
  Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, top_left, bottom_right);
}
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF top_left, COLORREF bottom_right) {
  // With x 10, y 10, cx 20 and cy 10, the top strip covers columns 10 to 28 and the left strip
  // rows 10 to 18, leaving the two shared corners to bottom_right.
  FillSolidRect(x, y, cx - 1, 1, top_left);
  FillSolidRect(x, y, 1, cy - 1, top_left);
  // A width of -1 puts the strip inside the right edge: for x 10 and cx 20 the rectangle goes from
  // 30 back to 29, the last column inside.
  FillSolidRect(x + cx, y, -1, cy, bottom_right);
  FillSolidRect(x, y + cy, cx, -1, bottom_right);
}
BOOL CDC::FillRgn(CRgn* rgn, CBrush* brush) {
  return rgn && brush && ::FillRgn(m_hDC, rgn->m_hObject, brush->m_hObject);
}
BOOL CDC::FrameRgn(CRgn* rgn, CBrush* brush, int w, int h) {
  return rgn && brush && ::FrameRgn(m_hDC, rgn->m_hObject, brush->m_hObject, w, h);
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
  // A null src becomes a null source DC, which suits raster operations that read no source, such
  // as PATCOPY.
  return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
}
BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh,
                     DWORD rop) {
  return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
}
BOOL CDC::TransparentBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh,
                         UINT key) {
  return ::TransparentBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, key);
}
BOOL CDC::AlphaBlend(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh,
                     BLENDFUNCTION blend) {
  return ::AlphaBlend(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, blend);
}

CSize CDC::GetTextExtent(LPCWSTR text, int length) const {
  SIZE s{0, 0};
  ::GetTextExtentPoint32W(m_hDC, text, length, &s);
  return CSize(s);
}
