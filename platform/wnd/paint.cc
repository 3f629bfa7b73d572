// Update regions, WM_PAINT, device contexts into the top-level surfaces, PNG snapshots.
#include "platform/wnd/paint.h"

#include <time.h>

#include <algorithm>
#include <vector>

#include "platform/base/thread_cpu_clock.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/wnd/damage.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/paint_on_request.h"
#include "platform/wnd/system_metrics.h"
#include "platform/wnd/window.h"
#include "platform/wnd/window_state.h"

using namespace platform::wnd::internal;

namespace {

enum class Children { kByStyle, kAll, kNone };

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

RECT ClientBox(const Window* w) { return RECT{0, 0, Width(w->client), Height(w->client)}; }

bool RegionEmpty(HRGN rgn) {
  RECT box;
  return !rgn || GetRgnBox(rgn, &box) == NULLREGION;
}

HRGN CopyRegion(HRGN src) {
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  if (src) CombineRgn(r, src, nullptr, RGN_COPY);
  return r;
}

// A top-level window whose client area does not cover it has a frame the layer draws.
bool HasFrame(const Window* w) {
  return !w->parent && (w->client.left > 0 || w->client.top > 0 ||
                        w->client.right < w->rect.right - w->rect.left ||
                        w->client.bottom < w->rect.bottom - w->rect.top);
}

bool NeedsPaint(const Window* w) {
  return w->internal_paint || !RegionEmpty(w->update) || (w->frame_dirty && HasFrame(w));
}

// A region to hand one rectangle to CombineRgn. An animation frame or a scrolling strip
// invalidates and paints a rectangle at every tick: a rectangle added or cut out costs no
// region object of its own.
HRGN ScratchRegion() {
  static HRGN scratch = CreateRectRgn(0, 0, 0, 0);  // UI thread; kept for the process
  return scratch;
}

// AddInvalid for one rectangle (client coordinates), the common case, without region objects.
void AddInvalidRect(Window* w, RECT rect, bool erase, Children children) {
  NoteWindowNeedsPaint(w->hwnd);
  if (rect.left > rect.right) std::swap(rect.left, rect.right);
  if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
  rect = IntersectR(rect, ClientBox(w));
  if (RectEmpty(rect)) return;
  if (!w->update) {
    w->update = CreateRectRgnIndirect(&rect);
  } else {
    HRGN add = ScratchRegion();
    SetRectRgn(add, rect.left, rect.top, rect.right, rect.bottom);
    CombineRgn(w->update, w->update, add, RGN_OR);
  }
  if (erase) w->erase = true;
  if ((w->ex_style & WS_EX_TRANSPARENT) && w->parent) {
    if (Window* p = Find(w->parent))
      AddInvalidRect(p, OffsetR(rect, w->rect.left + w->client.left, w->rect.top + w->client.top),
                     true, Children::kNone);
  }
  const bool into_children = children == Children::kAll ||
                             (children == Children::kByStyle && !(w->style & WS_CLIPCHILDREN));
  if (!into_children) return;
  for (HWND ch : std::vector<HWND>(w->children)) {
    Window* c = Find(ch);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    AddInvalidRect(c,
                   OffsetR(rect, -(c->rect.left + c->client.left), -(c->rect.top + c->client.top)),
                   erase, children);
  }
}

// Adds `rgn` (client coordinates; null = the whole client area) to the window's update region
// and, as Windows does, to the children it covers unless they clip themselves out.
void AddInvalid(Window* w, HRGN rgn, bool erase, Children children) {
  RECT box = ClientBox(w);
  RECT rgn_box{};
  if (!rgn) {
    AddInvalidRect(w, box, erase, children);
    return;
  }
  if (GetRgnBox(rgn, &rgn_box) == SIMPLEREGION) {
    AddInvalidRect(w, rgn_box, erase, children);
    return;
  }
  NoteWindowNeedsPaint(w->hwnd);
  HRGN r = CreateRectRgnIndirect(&box);
  if (rgn) CombineRgn(r, r, rgn, RGN_AND);
  if (RegionEmpty(r)) {
    DeleteObject(r);
    return;
  }
  if (!w->update) w->update = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(w->update, w->update, r, RGN_OR);
  if (erase) w->erase = true;
  // A transparent window draws over its parent's pixels: the parent paints that part again
  // first (it comes before its children), or a repaint would draw the window over its own
  // last picture (text over text smears, a changed text leaves the old one showing).
  if ((w->ex_style & WS_EX_TRANSPARENT) && w->parent) {
    if (Window* p = Find(w->parent)) {
      HRGN under = CopyRegion(r);
      OffsetRgn(under, w->rect.left + w->client.left, w->rect.top + w->client.top);
      AddInvalid(p, under, true, Children::kNone);
      DeleteObject(under);
    }
  }
  const bool into_children = children == Children::kAll ||
                             (children == Children::kByStyle && !(w->style & WS_CLIPCHILDREN));
  if (into_children) {
    for (HWND ch : std::vector<HWND>(w->children)) {
      Window* c = Find(ch);
      if (!c || !(c->style & WS_VISIBLE)) continue;
      HRGN part = CopyRegion(r);
      OffsetRgn(part, -(c->rect.left + c->client.left), -(c->rect.top + c->client.top));
      AddInvalid(c, part, erase, children);
      DeleteObject(part);
    }
  }
  DeleteObject(r);
}

void SubtractInvalid(Window* w, HRGN rgn, Children children) {
  if (w->update) {
    if (rgn)
      CombineRgn(w->update, w->update, rgn, RGN_DIFF);
    else
      SetRectRgn(w->update, 0, 0, 0, 0);
    if (RegionEmpty(w->update)) {
      DeleteObject(w->update);
      w->update = nullptr;
      w->erase = false;
    }
  }
  if (children == Children::kAll) {
    for (HWND ch : w->children) {
      Window* c = Find(ch);
      if (!c) continue;
      HRGN part = nullptr;
      if (rgn) {
        part = CopyRegion(rgn);
        OffsetRgn(part, -(c->rect.left + c->client.left), -(c->rect.top + c->client.top));
      }
      SubtractInvalid(c, part, children);
      if (part) DeleteObject(part);
    }
  }
}

void MakeSurface(Window* top) {
  const int width = std::max(1, Width(top->rect));
  const int height = std::max(1, Height(top->rect));
  if (!top->surface) {
    top->surface = platform::gdi::CreateSurface(width, height);
    NoteDesktopChange();
  } else {
    platform::gdi::ResizeSurface(top->surface, width, height);
  }
  platform::wnd::AddDamage(top->damage, RECT{0, 0, width, height});
}

void EnsureSurface(Window* top) {
  if (!top->surface) MakeSurface(top);
}

// Drawing on a hidden window touches no pixel (its visible region is empty) and showing a
// window repaints it whole, so a hidden top-level window keeps no pixels of its own: a DC on
// it draws into this one stand-in pixel. A program keeps many dialogs made early and hidden.
platform::gdi::Surface* HiddenStandIn() {
  static platform::gdi::Surface* const stand_in = platform::gdi::CreateSurface(1, 1);
  return stand_in;
}

// The part of the window (or of its client area) that drawing may touch, in the coordinates
// of its top-level window's surface; only the part inside `within` (surface coordinates) when
// given. A small repaint of a window with many children then cuts them out of a small
// rectangle, where most lie apart, instead of out of the whole window.
HRGN VisibleRegion(Window* w, bool client_only, const RECT* within) {
  if (!IsVisible(w)) return CreateRectRgn(0, 0, 0, 0);
  POINT o = SurfaceOrigin(w);
  RECT base = client_only ? OffsetR(w->client, o.x, o.y)
                          : RECT{o.x, o.y, o.x + Width(w->rect), o.y + Height(w->rect)};
  if (within) base = IntersectR(base, *within);
  // The ancestors' client areas cut the rectangle before a region is made: the shapes and the
  // windows cut out below then meet only what is left.
  for (const Window* c = w; c->parent;) {
    const Window* p = Find(c->parent);
    if (!p) break;
    const POINT po = SurfaceOrigin(p);
    base = IntersectR(base, OffsetR(p->client, po.x, po.y));
    c = p;
  }
  HRGN vis = CreateRectRgnIndirect(&base);
  HRGN cut = ScratchRegion();
  // A window that repaints a small rectangle (an animation frame) pays only for what meets it:
  // the region is moved onto a shape rather than the shape copied, and windows outside `base`
  // (which holds the region) take nothing from it.
  const auto meets_base = [&](const RECT& r) {
    const RECT both = IntersectR(r, base);
    return both.left < both.right && both.top < both.bottom;
  };
  auto and_shape = [&](const Window* x, POINT at) {
    if (!x->shape) return;
    OffsetRgn(vis, -at.x, -at.y);
    CombineRgn(vis, vis, x->shape, RGN_AND);
    OffsetRgn(vis, at.x, at.y);
  };
  and_shape(w, o);
  Window* child = w;
  while (child->parent) {
    Window* p = Find(child->parent);
    if (!p) break;
    POINT po = SurfaceOrigin(p);
    and_shape(p, po);
    if (child->style & WS_CLIPSIBLINGS) {
      for (HWND sib : p->children) {
        if (sib == child->hwnd) break;  // only the siblings above
        Window* s = Find(sib);
        if (!s || !(s->style & WS_VISIBLE)) continue;
        RECT sr = OffsetR(s->rect, po.x + p->client.left, po.y + p->client.top);
        if (!meets_base(sr)) continue;
        SetRectRgn(cut, sr.left, sr.top, sr.right, sr.bottom);
        CombineRgn(vis, vis, cut, RGN_DIFF);
      }
    }
    child = p;
  }
  if (w->style & WS_CLIPCHILDREN) {
    POINT co{o.x + w->client.left, o.y + w->client.top};
    for (HWND ch : w->children) {
      Window* c = Find(ch);
      // A transparent child shows what lies under it, so the parent paints there.
      if (!c || !(c->style & WS_VISIBLE) || (c->ex_style & WS_EX_TRANSPARENT)) continue;
      RECT cr = OffsetR(c->rect, co.x, co.y);
      if (!meets_base(cr)) continue;
      SetRectRgn(cut, cr.left, cr.top, cr.right, cr.bottom);
      CombineRgn(vis, vis, cut, RGN_DIFF);
    }
  }
  return vis;
}

// A DC on the window's client area (or whole window), optionally limited further to
// `limit` (client coordinates).
HDC MakeDC(Window* w, bool client_only, HRGN limit) {
  Window* top = TopLevelOf(w);
  if (top->style & WS_VISIBLE) EnsureSurface(top);
  POINT o = SurfaceOrigin(w);
  if (client_only) {
    o.x += w->client.left;
    o.y += w->client.top;
  }
  HRGN vis = nullptr;
  RECT limit_box{};
  if (limit && GetRgnBox(limit, &limit_box) != COMPLEXREGION) {
    // A rectangle (an animation frame's, the common repaint) limits the visible region as it
    // is made: no copy of the limit and no intersection with it afterwards.
    limit_box = OffsetR(limit_box, o.x, o.y);
    vis = VisibleRegion(w, client_only, &limit_box);
  } else if (limit) {
    HRGN l = CopyRegion(limit);
    OffsetRgn(l, o.x, o.y);
    RECT within{};
    GetRgnBox(l, &within);
    vis = VisibleRegion(w, client_only, &within);
    CombineRgn(vis, vis, l, RGN_AND);
    DeleteObject(l);
  } else {
    vis = VisibleRegion(w, client_only, nullptr);
  }
  RECT drawable{};
  if (GetRgnBox(vis, &drawable) != NULLREGION) platform::wnd::AddDamage(top->damage, drawable);
  HDC dc = platform::gdi::CreateSurfaceDC(top->surface ? top->surface : HiddenStandIn(), o, vis);
  DeleteObject(vis);
  return dc;
}

void EraseNow(Window* w) {
  if (!w->erase) return;
  HWND h = w->hwnd;
  HDC dc = MakeDC(w, true, w->update);
  w->erase = false;
  Send(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  DeleteDC(dc);
}

void CollectTree(HWND h, std::vector<HWND>& out) {
  Window* w = Find(h);
  if (!w) return;
  out.push_back(h);
  for (HWND c : w->children) CollectTree(c, out);
}

// Paints asked for at once under way on this thread (see paint_on_request.h).
thread_local int g_paints_on_request = 0;

void PaintOne(HWND h) {
  Window* w = Find(h);
  if (w && IsVisible(w) && NeedsPaint(w)) {
    w->internal_paint = false;
    PaintFrameIfDue(h);
    if (Find(h)) {
      ++g_paints_on_request;
      Send(h, WM_PAINT, 0, 0);
      --g_paints_on_request;
    }
  }
}

// Whether a walk of the tree would find `h` needing paint: it needs it, and it and every window
// above it are visible, up to a top-level window.
enum class Paintable { kYes, kNo, kAskTheWalk };
Paintable PaintableNow(HWND h) {
  Window* w = Find(h);
  if (!w || !NeedsPaint(w)) return Paintable::kNo;
  for (Window* x = w; x;) {
    if (!(x->style & WS_VISIBLE)) return Paintable::kNo;
    if (!x->parent) {
      const auto& tops = S().top_levels;
      return std::find(tops.begin(), tops.end(), x->hwnd) != tops.end() ? Paintable::kYes
                                                                        : Paintable::kAskTheWalk;
    }
    x = Find(x->parent);
  }
  return Paintable::kAskTheWalk;
}

HWND FindIn(const std::vector<HWND>& list, HWND filter) {
  for (HWND h : list) {
    Window* w = Find(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    if (NeedsPaint(w) && MatchesWindowFilter(h, filter)) return h;
    if (HWND c = FindIn(w->children, filter)) return c;
  }
  return nullptr;
}

}  // namespace

namespace platform::wnd::internal {

void NoteWindowNeedsPaint(HWND hwnd) {
  State& s = S();
  if (s.paint_walk_needed || s.paint_candidate == hwnd) return;
  // A second window named: which of them a walk would find first is the walk's to say.
  if (s.paint_candidate) {
    s.paint_walk_needed = true;
    return;
  }
  s.paint_candidate = hwnd;
}

HWND FindWindowToPaint(HWND filter) {
  State& s = S();
  if (s.paint_held) return nullptr;
  if (!s.paint_walk_needed) {
    // The only window that can need painting is the one named since the last walk: the others
    // were looked at then and nothing made them need painting since.
    const HWND h = s.paint_candidate;
    if (!h) return nullptr;
    switch (PaintableNow(h)) {
      case Paintable::kYes:
        return MatchesWindowFilter(h, filter) ? h : nullptr;
      case Paintable::kNo:
        s.paint_candidate = nullptr;
        return nullptr;
      case Paintable::kAskTheWalk:
        break;
    }
  }
  HWND found = FindIn(s.top_levels, filter);
  if (!found && !filter) {
    s.paint_walk_needed = false;
    s.paint_candidate = nullptr;
  }
  return found;
}

void PaintFrameIfDue(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w || !w->frame_dirty) return;
  w->frame_dirty = false;
  if (HasFrame(w)) Send(hwnd, WM_NCPAINT, 1, 0);
}

void OnTopLevelSized(Window* w) {
  if (w->parent) return;
  // A hidden window's pixels are made when it is next drawn on while shown.
  if (!(w->style & WS_VISIBLE)) {
    DropSurface(w);
    return;
  }
  MakeSurface(w);
}

void DropSurface(Window* w) {
  if (w->surface) {
    platform::gdi::DestroySurface(w->surface);
    NoteDesktopChange();
  }
  w->surface = nullptr;
}

// Parts of a window's picture put away when nothing touched them for one to two of these. The
// display shows them meanwhile; an animation or a list being filled keeps its parts present.
constexpr uint64_t kPutAwayEveryMs = 2000;
// A pass over the windows packs parts and gives their pages back, which on a virtual machine
// can take tens of milliseconds for a big window: it goes in steps of this much of the
// thread's CPU time, one each time the loop runs out of work, so that input and paints wait
// for one step at most.
constexpr int64_t kPutAwayStepNs = 4 * 1000 * 1000;

// UI thread only. The top-level windows the pass under way has still to go through, the one
// it is in first; empty between passes.
std::vector<HWND>& PutAwayLeft() {
  static std::vector<HWND> left;
  return left;
}

void PutAwayIdlePixels() {
  State& s = S();
  std::vector<HWND>& left = PutAwayLeft();
  if (left.empty()) {
    const uint64_t now = GetTickCount64();
    if (now - s.pixels_put_away_ms < kPutAwayEveryMs) return;
    s.pixels_put_away_ms = now;
    left.assign(s.top_levels.rbegin(), s.top_levels.rend());
  }
  const int64_t started = platform::ThreadCpuNs();
  while (!left.empty()) {
    const int64_t budget = kPutAwayStepNs - (platform::ThreadCpuNs() - started);
    if (budget <= 0) return;
    // A window gone or hidden since the pass began has no pixels to put away.
    Window* w = Find(left.back());
    if (w && w->surface && !platform::gdi::PutAwayUntouchedPixelsFor(w->surface, budget)) return;
    left.pop_back();
  }
}

void FreePaintState(Window* w) {
  DropSurface(w);
  if (w->update) DeleteObject(w->update);
  if (w->shape) DeleteObject(w->shape);
  w->update = nullptr;
  w->shape = nullptr;
}

void InvalidateWindowArea(Window* w) {
  w->frame_dirty = true;
  AddInvalid(w, nullptr, true, Children::kAll);
}

void InvalidateParentArea(Window* p, const RECT& rect_in_parent) {
  HRGN r = CreateRectRgnIndirect(&rect_in_parent);
  AddInvalid(p, r, true, Children::kByStyle);
  if (p->style & WS_CLIPCHILDREN) {
    // The parent does not paint under its children, so the siblings uncovered there must.
    for (HWND ch : std::vector<HWND>(p->children)) {
      Window* c = Find(ch);
      if (!c || !(c->style & WS_VISIBLE)) continue;
      HRGN part = CopyRegion(r);
      OffsetRgn(part, -(c->rect.left + c->client.left), -(c->rect.top + c->client.top));
      AddInvalid(c, part, true, Children::kAll);
      DeleteObject(part);
    }
  }
  DeleteObject(r);
}

}  // namespace platform::wnd::internal

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  return RedrawWindow(hwnd, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
  return RedrawWindow(hwnd, nullptr, region, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  return RedrawWindow(hwnd, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL ValidateRgn(HWND hwnd, HRGN region) {
  return RedrawWindow(hwnd, nullptr, region, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (erase) EraseNow(w);
  RECT box{0, 0, 0, 0};
  if (w->update) {
    GetRgnBox(w->update, &box);
    box = IntersectR(box, ClientBox(w));
  }
  if (rect) *rect = box;
  return !RectEmpty(box);
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase) {
  Window* w = Find(hwnd);
  if (!w || !region) return ERROR;
  if (erase) EraseNow(w);
  if (!w->update) {
    SetRectRgn(region, 0, 0, 0, 0);
    return NULLREGION;
  }
  return CombineRgn(region, w->update, nullptr, RGN_COPY);
}

BOOL UpdateWindow(HWND hwnd) {
  return RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  if (!hwnd) {
    BOOL ok = TRUE;
    for (HWND t : std::vector<HWND>(S().top_levels)) ok &= RedrawWindow(t, rect, region, flags);
    return ok;
  }
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  Children children = (flags & RDW_ALLCHILDREN)  ? Children::kAll
                      : (flags & RDW_NOCHILDREN) ? Children::kNone
                                                 : Children::kByStyle;
  HRGN area = nullptr;
  if (region)
    area = CopyRegion(region);
  else if (rect && (flags & RDW_VALIDATE))
    area = CreateRectRgnIndirect(rect);
  if (flags & RDW_INVALIDATE) {
    if (rect && !region)
      AddInvalidRect(w, *rect, (flags & RDW_ERASE) != 0, children);
    else
      AddInvalid(w, area, (flags & RDW_ERASE) != 0, children);
  }
  if (flags & RDW_INTERNALPAINT) {
    w->internal_paint = true;
    NoteWindowNeedsPaint(hwnd);
  }
  if (flags & RDW_VALIDATE) {
    SubtractInvalid(w, area, children == Children::kAll ? Children::kAll : Children::kNone);
    if (flags & RDW_NOERASE) w->erase = false;
    if (flags & RDW_NOINTERNALPAINT) w->internal_paint = false;
  }
  if (area) DeleteObject(area);
  if (flags & RDW_UPDATENOW) {
    if (flags & RDW_NOCHILDREN)
      PaintOne(hwnd);
    else
      platform::wnd::PaintTree(hwnd);
  } else if (flags & RDW_ERASENOW) {
    std::vector<HWND> tree;
    if (flags & RDW_NOCHILDREN)
      tree.push_back(hwnd);
    else
      CollectTree(hwnd, tree);
    for (HWND h : tree)
      if (Window* x = Find(h); x && IsVisible(x)) EraseNow(x);
  }
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  Window* w = Find(hwnd);
  if (!w || !paint) return nullptr;
  *paint = PAINTSTRUCT{};
  HRGN update = w->update;
  const bool erase = w->erase;
  w->update = nullptr;
  w->erase = false;
  w->internal_paint = false;
  HRGN limit = update ? update : CreateRectRgn(0, 0, 0, 0);
  HDC dc = MakeDC(w, true, limit);
  RECT box{0, 0, 0, 0};
  GetRgnBox(limit, &box);
  paint->rcPaint = IntersectR(box, ClientBox(w));
  DeleteObject(limit);
  paint->hdc = dc;
  paint->fErase = FALSE;
  if (erase)
    paint->fErase = Send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (paint && paint->hdc) DeleteDC(paint->hdc);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (!hwnd || hwnd == GetDesktopWindow()) {
    State& s = S();
    if (!s.screen_surface)
      s.screen_surface = platform::gdi::CreateSurface(GetSystemMetrics(SM_CXSCREEN),
                                                      GetSystemMetrics(SM_CYSCREEN));
    return platform::gdi::CreateSurfaceDC(s.screen_surface, POINT{0, 0}, nullptr);
  }
  Window* w = Find(hwnd);
  return w ? MakeDC(w, true, nullptr) : nullptr;
}

HDC GetWindowDC(HWND hwnd) {
  if (!hwnd || hwnd == GetDesktopWindow()) return GetDC(nullptr);
  Window* w = Find(hwnd);
  return w ? MakeDC(w, false, nullptr) : nullptr;
}

int ReleaseDC(HWND, HDC hdc) { return hdc && DeleteDC(hdc) ? 1 : 0; }

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT*) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // Nothing is copied: the scrolled area is repainted, which gives the same picture.
  if (!scroll) {
    for (HWND ch : std::vector<HWND>(w->children)) {
      Window* c = Find(ch);
      if (!c) continue;
      SetWindowPos(ch, nullptr, c->rect.left + dx, c->rect.top + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
  }
  if (!(w = Find(hwnd))) return FALSE;
  AddInvalid(w, nullptr, true, Children::kAll);
  return TRUE;
}

namespace platform::wnd {

platform::gdi::Surface* WindowSurface(HWND top_level) {
  Window* w = Find(top_level);
  if (!w || w->parent) return nullptr;
  EnsureSurface(w);
  return w->surface;
}

bool PaintingOnRequest() { return g_paints_on_request > 0; }

void PaintTree(HWND hwnd) {
  std::vector<HWND> tree;
  CollectTree(hwnd, tree);
  for (HWND h : tree) PaintOne(h);  // once each: a window that never validates cannot loop
}

bool SaveWindowPng(HWND hwnd, const std::string& native_path) {
  Window* w = Find(hwnd);
  if (!w) return false;
  Window* top = TopLevelOf(w);
  EnsureSurface(top);
  PaintTree(top->hwnd);
  if (!(w = Find(hwnd))) return false;
  top = TopLevelOf(w);
  if (w == top) return platform::gdi::SaveSurfacePng(top->surface, native_path);
  const int width = std::max(1, Width(w->rect)), height = std::max(1, Height(w->rect));
  POINT o = SurfaceOrigin(w);
  platform::gdi::Surface* copy = platform::gdi::CreateSurface(width, height);
  HDC dst = platform::gdi::CreateSurfaceDC(copy, POINT{0, 0}, nullptr);
  HDC src = platform::gdi::CreateSurfaceDC(top->surface, POINT{0, 0}, nullptr);
  BitBlt(dst, 0, 0, width, height, src, o.x, o.y, SRCCOPY);
  DeleteDC(src);
  DeleteDC(dst);
  const bool ok = platform::gdi::SaveSurfacePng(copy, native_path);
  platform::gdi::DestroySurface(copy);
  return ok;
}

}  // namespace platform::wnd
