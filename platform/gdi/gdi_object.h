// Internal: the objects behind the drawing handles and the handle table that validates them.
// Every object is created through NewObject and freed through ReleaseObject/DeleteObject, so a
// handle can be checked before use. UI thread only, except regions (see gdi.h); the table
// itself is guarded by a mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/kept_bitmaps.h"
#include "platform/gdi/pixel_store.h"
#include "platform/gdi/region_data.h"

struct HDC__;

namespace platform::gdi {

enum class ObjectKind { Bitmap, Pen, Brush, Font, Region };

class FontCache;  // text.cc

}  // namespace platform::gdi

struct GdiObject {
  explicit GdiObject(platform::gdi::ObjectKind k) : kind(k) {}
  virtual ~GdiObject() = default;
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;

  platform::gdi::ObjectKind kind;
  bool stock = false;
  int refs = 0;                 // selections in DCs and in their saved states
  bool delete_pending = false;  // DeleteObject came while refs > 0
};

namespace platform::gdi {

struct BitmapObject;
void ForgetBitmapToCome(const BitmapObject* bitmap);  // pictures_to_come.h

// Pixels of a bitmap: width * height words; rows top-down unless bottom_up (DIB sections with
// a positive height keep the caller's bottom-up order).
struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(ObjectKind::Bitmap) {}
  ~BitmapObject() override {
    if (awaits_picture) ForgetBitmapToCome(this);
    GivePixelsBack(pixels);
  }
  int width = 0;
  int height = 0;
  bool mono = false;
  bool dib = false;
  bool bottom_up = false;
  PixelWords pixels;
  HDC__* selected_in = nullptr;  // the DC that holds it as its current bitmap
  bool awaits_picture = false;   // its pixels come from the picture worker (pictures_to_come.h)
  // Read from a picture's source, under the budget of decoded pictures (kept_bitmaps.h); null
  // for a bitmap the program draws. Its pixels are empty while the budget let it go.
  std::unique_ptr<KeptBitmap> kept;
  uint32_t* Row(int y) {
    return pixels.data() + static_cast<size_t>(bottom_up ? height - 1 - y : y) * width;
  }
  const uint32_t* Row(int y) const {
    return pixels.data() + static_cast<size_t>(bottom_up ? height - 1 - y : y) * width;
  }
};

struct PenObject : GdiObject {
  PenObject() : GdiObject(ObjectKind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
  bool dc_pen = false;  // the DC_PEN stock pen: colour from the DC
};

// A pattern kept by a brush: its own copy of the bitmap's pixels.
struct Pattern {
  int width = 0;
  int height = 0;
  bool mono = false;
  std::vector<uint32_t> pixels;  // top-down
};

struct BrushObject : GdiObject {
  BrushObject() : GdiObject(ObjectKind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  bool dc_brush = false;  // the DC_BRUSH stock brush: colour from the DC
  std::shared_ptr<const Pattern> pattern;
};

struct FontObject : GdiObject {
  FontObject() : GdiObject(ObjectKind::Font) {}
  ~FontObject() override;
  LOGFONTW logfont{};
  FontCache* cache = nullptr;  // pango description, layout and metrics; made on first use
};

struct RegionObject : GdiObject {
  RegionObject() : GdiObject(ObjectKind::Region) {}
  RegionData data;
};

// The handle table.
void RegisterObject(GdiObject* obj);
bool IsLiveObject(const GdiObject* obj);
// Removes from the table and frees.
void FreeObject(GdiObject* obj);
void RegisterDC(HDC__* dc);
bool IsLiveDC(const HDC__* dc);
void UnregisterDC(HDC__* dc);

template <typename T, typename... Args>
T* NewObject() {
  T* obj = new T();
  RegisterObject(obj);
  return obj;
}

// The object behind a handle when it is live and of that kind, else null.
template <typename T>
T* ObjectAs(HGDIOBJ h, ObjectKind kind) {
  if (!h || !IsLiveObject(h) || h->kind != kind) return nullptr;
  return static_cast<T*>(h);
}
inline BitmapObject* AsBitmap(HGDIOBJ h) { return ObjectAs<BitmapObject>(h, ObjectKind::Bitmap); }
inline PenObject* AsPen(HGDIOBJ h) { return ObjectAs<PenObject>(h, ObjectKind::Pen); }
inline BrushObject* AsBrush(HGDIOBJ h) { return ObjectAs<BrushObject>(h, ObjectKind::Brush); }
inline FontObject* AsFont(HGDIOBJ h) { return ObjectAs<FontObject>(h, ObjectKind::Font); }
inline RegionObject* AsRegion(HGDIOBJ h) { return ObjectAs<RegionObject>(h, ObjectKind::Region); }

// Reference counting for selections: Release frees an object whose deletion was deferred.
void AddRef(GdiObject* obj);
void Release(GdiObject* obj);

// The stock objects (made once, never freed).
BitmapObject* StockBitmap();
PenObject* StockPen(int index);
BrushObject* StockBrush(int index);
FontObject* StockFont(int index);

// The font the renderer needs (text.cc).
void DestroyFontCache(FontCache* cache);

}  // namespace platform::gdi
