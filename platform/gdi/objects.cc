// The handle table, stock objects, pens and brushes, GetObject and DeleteObject.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_object.h"

namespace platform::gdi {

namespace {

// A set of addresses in one array (open addressing, linear probing). A paint makes and deletes
// regions and DCs and looks up the handles it is given: in a set of nodes each handle made is
// an allocation and each step reads nodes spread over the heap (the bucket's predecessor, the
// node itself); here a step reads a few neighbouring slots and allocates only to grow.
class AddressSet {
 public:
  bool contains(const void* p) const {
    if (slots_.empty()) return false;
    for (size_t i = Home(p);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == p) return true;
      if (slots_[i] == nullptr) return false;
    }
  }
  void insert(const void* p) {
    if ((used_ + 1) * 4 > slots_.size() * 3) Rebuild();
    size_t free_slot = SIZE_MAX;
    for (size_t i = Home(p);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == p) return;
      if (slots_[i] == Gone() && free_slot == SIZE_MAX) free_slot = i;
      if (slots_[i] == nullptr) {
        if (free_slot == SIZE_MAX) {
          free_slot = i;
          ++used_;
        }
        break;
      }
    }
    slots_[free_slot] = p;
    ++count_;
  }
  void erase(const void* p) {
    if (slots_.empty()) return;
    for (size_t i = Home(p);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == nullptr) return;
      if (slots_[i] == p) {
        // Marked, not emptied: an address placed further along was probed past this slot.
        slots_[i] = Gone();
        --count_;
        return;
      }
    }
  }

 private:
  // Never an object's address (objects are aligned), so it marks a slot whose address left.
  static const void* Gone() { return reinterpret_cast<const void*>(uintptr_t{1}); }
  size_t Home(const void* p) const {
    const uint64_t h = (reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (slots_.size() - 1);
  }
  // Grows when half the slots hold addresses, else clears the marks of addresses gone.
  void Rebuild() {
    size_t size = slots_.empty() ? 64 : slots_.size();
    while (count_ * 2 >= size) size *= 2;
    std::vector<const void*> old(size, nullptr);
    old.swap(slots_);
    count_ = used_ = 0;
    for (const void* p : old)
      if (p != nullptr && p != Gone()) insert(p);
  }

  std::vector<const void*> slots_;  // a power of two in size once anything was inserted
  size_t count_ = 0;                // addresses held
  size_t used_ = 0;                 // slots not empty: addresses held and marks of addresses gone
};

struct HandleTable {
  std::mutex mutex;
  AddressSet objects;
  AddressSet dcs;
  // Counts the handles taken out of the table; written under the mutex.
  std::atomic<uint64_t> removals{0};
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable();  // never destroyed: used until exit
  return *table;
}

// A paint makes dozens of calls on the same few objects and DCs, and each would take the
// table's lock and look the handle up. So a thread remembers the handles it found live, a few
// by address, for as long as no handle has left the table since: a handle found live then is
// live still (a handle deleted by another thread while this one uses it is the caller's race,
// with or without the memo).
struct LiveMemo {
  static constexpr size_t kSlots = 16;
  uint64_t removals = UINT64_MAX;
  const void* objects[kSlots] = {};
  const void* dcs[kSlots] = {};
};
thread_local LiveMemo t_memo;

size_t MemoSlot(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 4) % LiveMemo::kSlots; }

// Whether `p` is in `set` of the table, through the calling thread's memo.
template <AddressSet HandleTable::*kSet, const void* (LiveMemo::*kSlots)[LiveMemo::kSlots]>
bool LiveThroughMemo(const void* p) {
  if (!p) return false;  // an empty slot holds null
  HandleTable& t = Table();
  LiveMemo& memo = t_memo;
  const void*& slot = (memo.*kSlots)[MemoSlot(p)];
  if (memo.removals == t.removals.load(std::memory_order_acquire) && slot == p) return true;
  bool live;
  uint64_t removals;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    live = (t.*kSet).contains(p);
    removals = t.removals.load(std::memory_order_relaxed);
  }
  if (memo.removals != removals) memo = LiveMemo{removals};
  if (live) (memo.*kSlots)[MemoSlot(p)] = p;
  return live;
}

void Remove(AddressSet& set, const void* p) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  set.erase(p);
  t.removals.fetch_add(1, std::memory_order_release);
}

}  // namespace

void RegisterObject(GdiObject* obj) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.objects.insert(obj);
}

bool IsLiveObject(const GdiObject* obj) {
  return LiveThroughMemo<&HandleTable::objects, &LiveMemo::objects>(obj);
}

void FreeObject(GdiObject* obj) {
  Remove(Table().objects, obj);
  delete obj;
}

void RegisterDC(HDC__* dc) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.dcs.insert(dc);
}

bool IsLiveDC(const HDC__* dc) { return LiveThroughMemo<&HandleTable::dcs, &LiveMemo::dcs>(dc); }

void UnregisterDC(HDC__* dc) { Remove(Table().dcs, dc); }

HDC__* AsDC(HDC h) { return h && IsLiveDC(h) ? h : nullptr; }

void AddRef(GdiObject* obj) {
  if (obj && !obj->stock) ++obj->refs;
}

void Release(GdiObject* obj) {
  if (!obj || obj->stock) return;
  if (--obj->refs <= 0 && obj->delete_pending) FreeObject(obj);
}

FontObject::~FontObject() { DestroyFontCache(cache); }

// ---- Stock objects -------------------------------------------------------------------------

namespace {

template <typename T>
T* MakeStock() {
  T* obj = new T();
  obj->stock = true;
  RegisterObject(obj);
  return obj;
}

PenObject* MakeStockPen(int style, COLORREF color, bool dc_pen = false) {
  PenObject* p = MakeStock<PenObject>();
  p->style = style;
  p->color = color;
  p->dc_pen = dc_pen;
  return p;
}

BrushObject* MakeStockBrush(UINT style, COLORREF color, bool dc_brush = false) {
  BrushObject* b = MakeStock<BrushObject>();
  b->style = style;
  b->color = color;
  b->dc_brush = dc_brush;
  return b;
}

FontObject* MakeStockFont(LONG height, LONG weight) {
  FontObject* f = MakeStock<FontObject>();
  f->logfont.lfHeight = height;
  f->logfont.lfWeight = weight;
  f->logfont.lfCharSet = GB2312_CHARSET;
  const char16_t face[] = u"宋体";
  std::memcpy(f->logfont.lfFaceName, face, sizeof(face));
  return f;
}

struct StockSet {
  BitmapObject* bitmap;
  PenObject* pens[3];  // WHITE_PEN, BLACK_PEN, NULL_PEN
  PenObject* dc_pen;
  BrushObject* brushes[6];  // WHITE .. NULL_BRUSH
  BrushObject* dc_brush;
  FontObject* system_font;
  FontObject* gui_font;
};

const StockSet& Stock() {
  static const StockSet* set = [] {
    auto* s = new StockSet();
    s->bitmap = MakeStock<BitmapObject>();
    s->bitmap->width = 1;
    s->bitmap->height = 1;
    s->bitmap->mono = true;
    s->bitmap->pixels.assign(1, 0xFF000000u);
    s->pens[0] = MakeStockPen(PS_SOLID, RGB(255, 255, 255));
    s->pens[1] = MakeStockPen(PS_SOLID, RGB(0, 0, 0));
    s->pens[2] = MakeStockPen(PS_NULL, RGB(0, 0, 0));
    s->dc_pen = MakeStockPen(PS_SOLID, RGB(0, 0, 0), true);
    const COLORREF grays[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                               RGB(64, 64, 64), RGB(0, 0, 0)};
    for (int i = 0; i < 5; ++i) s->brushes[i] = MakeStockBrush(BS_SOLID, grays[i]);
    s->brushes[5] = MakeStockBrush(BS_NULL, 0);
    s->dc_brush = MakeStockBrush(BS_SOLID, RGB(255, 255, 255), true);
    s->system_font = MakeStockFont(16, FW_NORMAL);
    s->gui_font = MakeStockFont(-12, FW_NORMAL);
    return s;
  }();
  return *set;
}

}  // namespace

BitmapObject* StockBitmap() { return Stock().bitmap; }
PenObject* StockPen(int index) {
  if (index == DC_PEN) return Stock().dc_pen;
  if (index >= WHITE_PEN && index <= NULL_PEN) return Stock().pens[index - WHITE_PEN];
  return nullptr;
}
BrushObject* StockBrush(int index) {
  if (index == DC_BRUSH) return Stock().dc_brush;
  if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return Stock().brushes[index];
  return nullptr;
}
FontObject* StockFont(int index) {
  if (index == DEFAULT_GUI_FONT) return Stock().gui_font;
  if (index >= OEM_FIXED_FONT && index <= SYSTEM_FIXED_FONT && index != DEFAULT_PALETTE)
    return Stock().system_font;
  return nullptr;
}

COLORREF PenColor(const HDC__* dc) {
  return dc->st.pen->dc_pen ? dc->st.dc_pen_color : dc->st.pen->color;
}

}  // namespace platform::gdi

using namespace platform::gdi;

HGDIOBJ GetStockObject(int index) {
  if (GdiObject* p = StockPen(index)) return p;
  if (GdiObject* b = StockBrush(index)) return b;
  if (GdiObject* f = StockFont(index)) return f;
  return nullptr;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  int s = style & PS_STYLE_MASK;
  if (s > PS_INSIDEFRAME) return nullptr;
  PenObject* p = NewObject<PenObject>();
  p->style = s;
  p->width = width < 1 ? 1 : width;
  p->color = color & 0x00FFFFFF;
  return p;
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return nullptr;
  return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  BrushObject* b = NewObject<BrushObject>();
  b->style = BS_SOLID;
  b->color = color & 0x00FFFFFF;
  return b;
}

HBRUSH CreateHatchBrush(int style, COLORREF color) {
  if (style < HS_HORIZONTAL || style > HS_DIAGCROSS) return nullptr;
  BrushObject* b = NewObject<BrushObject>();
  b->style = BS_HATCHED;
  b->color = color & 0x00FFFFFF;
  b->hatch = style;
  return b;
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  BitmapObject* bm = AsBitmap(bitmap);
  if (!bm || bm->width <= 0 || bm->height <= 0) return nullptr;
  ReadyToRead(bm);
  if (bm->pixels.empty()) return nullptr;  // a picture the budget of decoded pictures cannot hold
  auto pattern = std::make_shared<Pattern>();
  pattern->width = bm->width;
  pattern->height = bm->height;
  pattern->mono = bm->mono;
  pattern->pixels.resize(static_cast<size_t>(bm->width) * bm->height);
  for (int y = 0; y < bm->height; ++y)
    std::memcpy(pattern->pixels.data() + static_cast<size_t>(y) * bm->width, bm->Row(y),
                sizeof(uint32_t) * bm->width);
  BrushObject* b = NewObject<BrushObject>();
  b->style = BS_PATTERN;
  b->pattern = std::move(pattern);
  return b;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  switch (brush->lbStyle) {
    case BS_SOLID:
      return CreateSolidBrush(brush->lbColor);
    case BS_NULL:
      return GetStockObject(NULL_BRUSH);
    case BS_HATCHED:
      return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_PATTERN:
      return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    default:
      return nullptr;
  }
}

DWORD GetObjectType(HGDIOBJ obj) {
  if (!obj || !IsLiveObject(obj)) return 0;
  switch (obj->kind) {
    case ObjectKind::Bitmap:
      return OBJ_BITMAP;
    case ObjectKind::Pen:
      return OBJ_PEN;
    case ObjectKind::Brush:
      return OBJ_BRUSH;
    case ObjectKind::Font:
      return OBJ_FONT;
    case ObjectKind::Region:
      return OBJ_REGION;
  }
  return 0;
}

int GetObjectW(HGDIOBJ obj, int size, LPVOID out) {
  if (!obj || !IsLiveObject(obj)) return 0;
  switch (obj->kind) {
    case ObjectKind::Bitmap: {
      auto* bm = static_cast<BitmapObject*>(obj);
      BITMAP b{};
      b.bmWidth = bm->width;
      b.bmHeight = bm->height;
      b.bmPlanes = 1;
      b.bmBitsPixel = bm->mono ? 1 : 32;
      b.bmWidthBytes = bm->mono ? ((bm->width + 15) / 16) * 2 : bm->width * 4;
      b.bmBits = bm->dib ? bm->pixels.data() : nullptr;
      if (!out)
        return bm->dib ? static_cast<int>(sizeof(DIBSECTION)) : static_cast<int>(sizeof(BITMAP));
      if (bm->dib && size >= static_cast<int>(sizeof(DIBSECTION))) {
        DIBSECTION ds{};
        ds.dsBm = b;
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = bm->width;
        ds.dsBmih.biHeight = bm->bottom_up ? bm->height : -bm->height;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = 32;
        ds.dsBmih.biCompression = BI_RGB;
        ds.dsBmih.biSizeImage = static_cast<DWORD>(bm->width * 4 * bm->height);
        std::memcpy(out, &ds, sizeof(ds));
        return sizeof(DIBSECTION);
      }
      if (size < static_cast<int>(sizeof(BITMAP))) return 0;
      std::memcpy(out, &b, sizeof(b));
      return sizeof(BITMAP);
    }
    case ObjectKind::Font: {
      if (!out) return sizeof(LOGFONTW);
      if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
      std::memcpy(out, &static_cast<FontObject*>(obj)->logfont, sizeof(LOGFONTW));
      return sizeof(LOGFONTW);
    }
    case ObjectKind::Pen: {
      if (!out) return sizeof(LOGPEN);
      if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
      auto* p = static_cast<PenObject*>(obj);
      LOGPEN lp{static_cast<UINT>(p->style), POINT{p->width, 0}, p->color};
      std::memcpy(out, &lp, sizeof(lp));
      return sizeof(LOGPEN);
    }
    case ObjectKind::Brush: {
      if (!out) return sizeof(LOGBRUSH);
      if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
      auto* b = static_cast<BrushObject*>(obj);
      LOGBRUSH lb{b->style, b->color, static_cast<uintptr_t>(b->hatch)};
      std::memcpy(out, &lb, sizeof(lb));
      return sizeof(LOGBRUSH);
    }
    case ObjectKind::Region:
      return 0;
  }
  return 0;
}

BOOL DeleteObject(HGDIOBJ obj) {
  if (!obj || !IsLiveObject(obj)) return FALSE;
  if (obj->stock) return TRUE;
  if (obj->refs > 0) {
    // Still selected somewhere: freed when the last DC lets go of it.
    obj->delete_pending = true;
    return TRUE;
  }
  FreeObject(obj);
  return TRUE;
}
