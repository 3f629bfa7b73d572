// Window classes, creation, destruction, the tree and window properties.
#include "platform/wnd/window.h"

#include <algorithm>

#include "platform/wnd/input.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/peer_link.h"
#include "platform/wnd/system_metrics.h"
#include "platform/wnd/window_state.h"

using namespace platform::wnd::internal;

namespace {

// A single hook slot for the whole program. Null means no hook, and setting a new one replaces the
// last.
platform::wnd::CreationHook g_creation_hook = nullptr;

// A class may be named by an atom: a small integer passed in place of a string pointer. Such a
// value must not be dereferenced, so callers test this before they read the name as text. Null
// does not count as an atom.
bool IsAtom(LPCWSTR name) { return name && IS_INTRESOURCE(name); }

// Folds just A to Z, so u'A' (65) becomes u'a' (97). Accented and other letters stay as they are
// and must match exactly.
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// Linear search by atom or by folded name. The shared pointer keeps the record alive for a window
// that holds it.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name) {
  if (!name) return nullptr;
  for (auto& c : S().classes) {
    if (IsAtom(name)) {
      if (c->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))) return c;
    } else if (SameName(c->name, name)) {
      return c;
    }
  }
  return nullptr;
}

// The counter only goes up, which is what keeps a destroyed window's handle from coming back. A
// counter of 3 gives 0x1000C. Values start at 0x10000, above the desktop's fixed handle.
HWND NewHandle() {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10000 + 4 * S().next_handle++));
}

// The desktop has no window record, so functions that accept this handle compare against it before
// or besides looking the window up.
HWND DesktopHandle() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10)); }

void EraseFrom(std::vector<HWND>& list, HWND h) {
  list.erase(std::remove(list.begin(), list.end(), h), list.end());
}

// Inserts a top-level window at the top of its band (topmost windows stay above the others).
void InsertTopLevel(HWND h, bool topmost) {
  auto& list = S().top_levels;
  // Removing the handle first turns a second insertion into a move, so the list holds each window
  // once.
  EraseFrom(list, h);
  auto it = list.begin();
  if (!topmost) {
    // The front of the list is the top. A normal window goes just below the leading topmost ones:
    // inserting B into [T1, T2, A] gives [T1, T2, B, A]. A topmost window skips this loop and goes
    // to the very front.
    while (it != list.end()) {
      Window* o = FindAny(*it);
      if (!o || !(o->ex_style & WS_EX_TOPMOST)) break;
      ++it;
    }
  }
  list.insert(it, h);
  KeepOwnedAboveOwners();
}

// Appends the window before its descendants, depth first. It collects handles, not pointers, so
// that callers can check again whether a window still exists after handlers have run.
void CollectSubtree(HWND h, std::vector<HWND>& out) {
  Window* w = FindAny(h);
  if (!w) return;
  out.push_back(h);
  for (HWND c : w->children) CollectSubtree(c, out);
}

void SendDestroy(HWND h) {
  Window* w = FindAny(h);
  if (!w) return;
  Send(h, WM_DESTROY, 0, 0);
  // The WM_DESTROY handler runs arbitrary code and may have freed the window, so the old pointer
  // must not be used again.
  w = FindAny(h);
  if (!w) return;
  // Iterates over a copy, because the children's handlers can change the real list.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) SendDestroy(c);
}

void FreeWindow(HWND h) {
  Window* w = FindAny(h);
  if (!w) return;
  // The copy is required: each child removes itself from this window's list as it is freed.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) FreeWindow(c);
  Send(h, WM_NCDESTROY, 0, 0);
  w = FindAny(h);
  if (!w) return;
  State& s = S();
  if (w->parent) {
    if (Window* p = FindAny(w->parent)) EraseFrom(p->children, h);
  } else {
    EraseFrom(s.top_levels, h);
  }
  // Windows that still name this one as owner become unowned, so that no record keeps a dead
  // handle as its owner.
  for (auto& other : s.windows)
    if (other.second->owner == h) other.second->owner = nullptr;
  FreePaintState(w);
  // Balances the increment in CreateWindowExW. UnregisterClassW refuses the class until this count
  // is back to zero.
  if (w->cls) --w->cls->window_count;
  {
    // The set of live handles is changed under the queue lock, here and at creation, because
    // threads that post messages run alongside the UI thread.
    std::lock_guard<std::mutex> lock(s.queue_mutex);
    s.live.erase(h);
  }
  // This destroys the record, so w is dangling from here on and only the handle may still be used.
  s.windows.erase(h);
  // Other threads may have posted to it while it was being destroyed (a connection that the
  // window closes in its WM_DESTROY): from here nothing more is taken for it.
  DropPostedFor(h);
  PublishCaptions();
}

}  // namespace

namespace platform::wnd {
void SetCreationHook(CreationHook hook) { g_creation_hook = hook; }
}  // namespace platform::wnd

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  // A new class needs a real string name; an atom is accepted only for looking up a class that
  // exists.
  if (!wc || !wc->lpszClassName || IsAtom(wc->lpszClassName) || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (FindClass(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->cls_extra = wc->cbClsExtra;
  // A negative size counts as none, so the slot computation in CreateWindowExW starts from zero or
  // more.
  c->wnd_extra = std::max(0, wc->cbWndExtra);
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->icon_small = wc->hIconSm;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  c->atom = S().next_atom++;
  S().classes.push_back(c);
  return c->atom;
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
  auto c = FindClass(class_name);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // Live windows read their class record for the cursor, background and name, so the class stays
  // registered until the last of them is freed.
  if (c->window_count > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  auto& v = S().classes;
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR class_name, WNDCLASSEXW* out) {
  auto c = FindClass(class_name);
  if (!c || !out) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  out->cbSize = sizeof(WNDCLASSEXW);
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = c->cls_extra;
  out->cbWndExtra = c->wnd_extra;
  out->hInstance = c->instance;
  out->hIcon = c->icon;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  out->lpszMenuName = nullptr;
  // Points into the class record itself, so the caller must not free it or use it after the class
  // is gone.
  out->lpszClassName = c->name.c_str();
  out->hIconSm = c->icon_small;
  return c->atom;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) {
  Window* w = Find(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  // One unit is kept for the terminator: a name of 10 units with a size of 5 copies 4 and returns
  // 4.
  int n = std::min<int>(static_cast<int>(w->cls->name.size()), size - 1);
  std::copy_n(w->cls->name.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (index) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(w->cls->background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(w->cls->cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(w->cls->icon);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(w->cls->proc);
    case GCL_STYLE: return w->cls->style;
  }
  return 0;
}

// The record is shared, so a change shows in every window of the class, not just in hwnd. The
// previous value is returned; an index outside the switch changes nothing and returns 0.
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  ULONG_PTR old = GetClassLongPtrW(hwnd, index);
  switch (index) {
    case GCLP_HBRBACKGROUND: w->cls->background = reinterpret_cast<HBRUSH>(value); break;
    case GCLP_HCURSOR: w->cls->cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCLP_HICON: w->cls->icon = reinterpret_cast<HICON>(value); break;
    case GCL_STYLE: w->cls->style = static_cast<UINT>(value); break;
    default: return 0;
  }
  return old;
}

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu_or_id,
                     HINSTANCE instance, LPVOID param) {
  if (!IsUiThread()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return nullptr;
  }
  NoteUiThread();
  auto cls = FindClass(class_name);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // Naming the desktop as parent means the same as naming none: the window becomes top-level.
  if (parent == DesktopHandle()) parent = nullptr;
  Window* parent_w = parent ? Find(parent) : nullptr;
  // A parent under destruction is refused. DestroyWindow has already listed the subtree whose
  // input, timers and posted messages it drops, and a child added now would be missing from that
  // list.
  if (parent && (!parent_w || parent_w->destroying)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const bool child = (style & WS_CHILD) != 0;
  if (child && !parent_w) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  HWND owner = nullptr;
  // Without WS_CHILD the given window becomes the owner, raised to its top-level window. Clearing
  // the parent sends the new window into the top-level list below.
  if (!child && parent_w) {
    owner = TopLevelOf(parent_w)->hwnd;
    parent = nullptr;
    parent_w = nullptr;
  }
  // The marker in x decides for both coordinates, and whatever was passed in y is ignored. Width
  // does the same for height.
  if (x == CW_USEDEFAULT) {
    x = child ? 0 : 100;
    y = child ? 0 : 100;
  }
  if (width == CW_USEDEFAULT) {
    width = child ? 0 : 640;
    height = child ? 0 : 480;
  }
  width = std::max(width, 0);
  height = std::max(height, 0);

  State& s = S();
  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  HWND hwnd = NewHandle();
  w->hwnd = hwnd;
  w->cls = cls;
  ++cls->window_count;
  w->parent = parent;
  w->owner = owner;
  // The window starts hidden whatever the caller asked for, and ShowWindow at the end makes it
  // visible. Handlers still see the requested bit in the CREATESTRUCTW.
  w->style = style & ~WS_VISIBLE;
  w->ex_style = ex_style;
  NotePaintMayBeDue();
  NoteDesktopChange(w);
  w->id = child ? reinterpret_cast<UINT_PTR>(menu_or_id) : 0;
  w->instance = instance;
  w->proc = cls->proc;
  // Extra bytes are rounded up to whole LONG_PTR slots, all zero. With 8-byte slots, 12 bytes give
  // (12 + 7) / 8 = 2 slots.
  w->extra.assign((cls->wnd_extra + sizeof(LONG_PTR) - 1) / sizeof(LONG_PTR), 0);
  w->rect = RECT{x, y, x + width, y + height};
  // A provisional client area covering the whole window, in force until WM_NCCALCSIZE is answered.
  w->client = RECT{0, 0, width, height};
  // The map now owns the record, and w stays valid because the object itself does not move. This
  // has to happen before the first message, since lookups by handle go through the map.
  s.windows[hwnd] = std::move(owned);
  {
    std::lock_guard<std::mutex> lock(s.queue_mutex);
    s.live.insert(hwnd);
  }
  if (parent_w)
    parent_w->children.push_back(hwnd);  // new children go to the bottom, in creation order
  else
    InsertTopLevel(hwnd, (ex_style & WS_EX_TOPMOST) != 0);
  if (!parent_w) OnTopLevelSized(w);

  // Runs once the window can be found and is linked into the tree, but before it has received a
  // message.
  if (g_creation_hook) g_creation_hook(hwnd);

  // Handlers get the position and size after defaults and clamping, not the raw arguments. For an
  // owned window hwndParent carries the owner.
  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu_or_id;
  cs.hwndParent = parent ? parent : owner;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = window_name;
  cs.lpszClass = class_name;
  cs.dwExStyle = ex_style;

  // A refusal here skips DestroyWindow, so the window gets WM_NCDESTROY but no WM_DESTROY. If the
  // handler destroyed the window itself, FreeWindow finds nothing and returns.
  if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    FreeWindow(hwnd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Every message below can end in the window being destroyed, so the pointer is fetched again
  // after each one and creation gives up with null when it is gone.
  if (!(w = Find(hwnd))) return nullptr;
  RECT r = w->rect;
  Send(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
  if (!(w = Find(hwnd))) return nullptr;
  // The handler shrinks the window rectangle to the client area in the same coordinates;
  // subtracting the window's origin makes it relative to the window. A window at (100, 100) whose
  // client area starts at (104, 130) stores (4, 30).
  w->client = OffsetR(r, -w->rect.left, -w->rect.top);
  // A frame larger than the window would give a negative size; it is cut to an empty client area.
  if (w->client.right < w->client.left) w->client.right = w->client.left;
  if (w->client.bottom < w->client.top) w->client.bottom = w->client.top;

  // By now the window has been through WM_NCCREATE, so a refusal takes the full destruction path,
  // including WM_DESTROY.
  if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!(w = Find(hwnd))) return nullptr;
  w->created = true;
  Send(hwnd, WM_SIZE, SIZE_RESTORED,
       MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
  if (!(w = Find(hwnd))) return nullptr;
  // Reports where the client area begins, not the frame: a window left of 100 with a client left
  // of 4 sends 104.
  Send(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
  if (!(w = Find(hwnd))) return nullptr;
  InvalidateWindowArea(w);
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  // ShowWindow may also run handlers, hence one last check before the handle is given out.
  return Find(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A handler that destroys the window again, or one of its marked children, gets TRUE at once;
  // the outer call finishes the work.
  if (w->destroying) return TRUE;
  State& s = S();
  std::vector<HWND> subtree;
  CollectSubtree(hwnd, subtree);
  // The whole subtree is marked before any handler runs, so that nested calls and CreateWindowExW
  // see the state from the start.
  for (HWND h : subtree)
    if (Window* x = FindAny(h)) x->destroying = true;
  PublishCaptions();

  // Owned windows go first, completely.
  std::vector<HWND> owned;
  // Collected first and destroyed afterwards, because each destruction removes entries from the
  // list being walked.
  for (HWND t : s.top_levels) {
    Window* o = FindAny(t);
    if (o && o->owner == hwnd) owned.push_back(t);
  }
  for (HWND o : owned) DestroyWindow(o);

  // Handlers of the owned windows have run, so this window may already be gone.
  w = FindAny(hwnd);
  if (!w) return TRUE;
  // Visibility has to be read before the bit is cleared below. The parent, owner and rectangle are
  // copied because the record will not outlive this call.
  const bool was_visible = IsVisible(w);
  HWND parent = w->parent;
  HWND owner = w->owner;
  RECT rect = w->rect;
  w->style &= ~WS_VISIBLE;
  if (was_visible && parent)
    if (Window* p = Find(parent)) InvalidateParentArea(p, rect);

  for (HWND h : subtree) {
    ForgetWindowInput(h);
    ForgetWindowTimers(h);
    DropPostedFor(h);
  }
  // Remembered and cleared before WM_DESTROY, so handlers do not find a dying window active. The
  // activation is passed on after the window has been freed.
  const bool was_active = (s.active == hwnd);
  if (was_active) s.active = nullptr;
  NoteDesktopChange();

  SendDestroy(hwnd);
  FreeWindow(hwnd);
  // Again once it is gone: a loop run from WM_DESTROY may have presented it meanwhile.
  NoteDesktopChange();

  if (was_active) {
    // Give the activation back to the owner, or to the next visible top-level window.
    HWND next = (owner && IsWindowVisible(owner)) ? owner : nullptr;
    if (!next)
      for (HWND t : s.top_levels)
        if (Window* o = Find(t); o && IsVisible(o) && !(o->style & WS_DISABLED)) {
          next = t;
          break;
        }
    if (next) SetActiveWindow(next);
  }
  return TRUE;
}

// The desktop handle has no record and is answered directly. A handle standing for a window of
// another running copy is valid as long as that window lives.
BOOL IsWindow(HWND hwnd) {
  if (hwnd == DesktopHandle()) return TRUE;
  if (Find(hwnd)) return TRUE;
  return IsPeerProxy(hwnd) && PeerWindowAlive(hwnd);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!proc) return 0;
  return proc(hwnd, message, wparam, lparam);
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return static_cast<LONG_PTR>(w->id);
    // Passing through LONG keeps the sign: a style with the top bit set, such as WS_POPUP, comes
    // back negative when LONG_PTR is wider.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->ex_style));
    case GWLP_USERDATA: return w->user_data;
  }
  // Indices from 0 up are byte offsets into the extra slots and must fall on a slot boundary. With
  // 8-byte slots, 8 reads the second slot while 4 is refused.
  if (index >= 0 && index % static_cast<int>(sizeof(LONG_PTR)) == 0 &&
      static_cast<size_t>(index) / sizeof(LONG_PTR) < w->extra.size())
    return w->extra[static_cast<size_t>(index) / sizeof(LONG_PTR)];
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The getter also validates the index: for an unknown one it has already set the error and
  // returned 0.
  LONG_PTR old = GetWindowLongPtrW(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC:
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      // Changes the owner of a top-level window. For a window with a parent the value is ignored;
      // SetParent is the way to move it.
      if (!w->parent) w->owner = reinterpret_cast<HWND>(value);
      NoteDesktopChange(w);
      PublishCaptions();
      return old;
    case GWLP_ID:
      w->id = static_cast<UINT_PTR>(value);
      return old;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      // The handler gets a pointer to this structure and may edit styleNew. What is stored below
      // is the edited value, not the argument.
      STYLESTRUCT ss{static_cast<DWORD>(old), static_cast<DWORD>(value)};
      Send(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
      if (!(w = Find(hwnd))) return old;
      NotePaintMayBeDue();
      NoteDesktopChange(w);
      if (index == GWL_STYLE) {
        // Visibility and the enabled state change only through their own functions' effects,
        // but the bits themselves are taken as given, as Windows does.
        w->style = ss.styleNew;
      } else {
        w->ex_style = ss.styleNew;
        // Dropping WS_EX_LAYERED forgets the layering flags, so setting the bit again later does
        // not revive old ones.
        if (!(w->ex_style & WS_EX_LAYERED)) w->layered_flags = 0;
      }
      Send(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
      return old;
    }
    case GWLP_USERDATA:
      w->user_data = value;
      return old;
  }
  if (index >= 0 && index % static_cast<int>(sizeof(LONG_PTR)) == 0 &&
      static_cast<size_t>(index) / sizeof(LONG_PTR) < w->extra.size()) {
    w->extra[static_cast<size_t>(index) / sizeof(LONG_PTR)] = value;
    return old;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

// The style decides, not the links. An overlapped window with an owner yields null here, while
// GetWindow with GW_OWNER still reports that owner.
HWND GetParent(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  if (w->style & WS_POPUP) return w->owner;
  return w->parent;
}

HWND SetParent(HWND hwnd, HWND new_parent) {
  Window* w = Find(hwnd);
  if (new_parent == DesktopHandle()) new_parent = nullptr;
  Window* np = new_parent ? Find(new_parent) : nullptr;
  // A window may not move under itself or one of its own descendants; the tree would become a
  // loop, and walks such as IsChild would not end.
  if (!w || (new_parent && !np) || (np && (np == w || IsChild(hwnd, new_parent)))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  State& s = S();
  HWND old = w->parent;
  const bool was_visible = IsVisible(w);
  // The old parent must repaint the uncovered area, so this comes before the link to it is cut.
  if (was_visible && old)
    if (Window* op = Find(old)) InvalidateParentArea(op, w->rect);
  if (old) {
    if (Window* op = Find(old)) EraseFrom(op->children, hwnd);
  } else {
    EraseFrom(s.top_levels, hwnd);
  }
  w->parent = new_parent;
  NotePaintMayBeDue();
  NoteDesktopChange();
  if (np) {
    // A moved window goes to the front of its new siblings, on top, whereas a newly created child
    // goes to the back.
    np->children.insert(np->children.begin(), hwnd);
    DropSurface(w);
  } else {
    InsertTopLevel(hwnd, (w->ex_style & WS_EX_TOPMOST) != 0);
  }
  OnTopLevelSized(w);
  InvalidateWindowArea(w);
  PublishCaptions();
  // A former top-level window reports the desktop as its old parent, so null is left to mean
  // failure.
  return old ? old : GetDesktopWindow();
}

HWND GetWindow(HWND hwnd, UINT relation) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  State& s = S();
  // Siblings are the parent's children, or the top-level list for a window without a parent. In
  // both, next means further down and previous further up.
  const std::vector<HWND>* siblings = &s.top_levels;
  if (w->parent) {
    Window* p = Find(w->parent);
    if (!p) return nullptr;
    siblings = &p->children;
  }
  auto it = std::find(siblings->begin(), siblings->end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST: return siblings->empty() ? nullptr : siblings->front();
    case GW_HWNDLAST: return siblings->empty() ? nullptr : siblings->back();
    case GW_HWNDNEXT:
      if (it == siblings->end() || it + 1 == siblings->end()) return nullptr;
      return *(it + 1);
    case GW_HWNDPREV:
      if (it == siblings->end() || it == siblings->begin()) return nullptr;
      return *(it - 1);
    case GW_OWNER: return w->owner;
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front();
    // Takes the topmost owned window that is visible and enabled.
    case GW_ENABLEDPOPUP:
      for (HWND t : s.top_levels) {
        Window* o = Find(t);
        if (o && o->owner == hwnd && IsVisible(o) && !(o->style & WS_DISABLED)) return t;
      }
      return nullptr;
  }
  return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT: return w->parent ? w->parent : GetDesktopWindow();
    case GA_ROOT: return TopLevelOf(w)->hwnd;
    case GA_ROOTOWNER: {
      Window* r = TopLevelOf(w);
      // Climbs by turns to the top-level window and then to its owner. A button in a dialog owned
      // by a main window leads to the main window. An owner that no longer exists ends the climb.
      while (r->owner) {
        Window* o = Find(r->owner);
        if (!o) break;
        r = TopLevelOf(o);
      }
      return r->hwnd;
    }
  }
  return nullptr;
}

HWND GetTopWindow(HWND hwnd) {
  if (!hwnd || hwnd == DesktopHandle())
    return S().top_levels.empty() ? nullptr : S().top_levels.front();
  return GetWindow(hwnd, GW_CHILD);
}

// True at any depth. A window is not its own child, and ownership does not count.
BOOL IsChild(HWND parent, HWND hwnd) {
  Window* w = Find(hwnd);
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

HWND GetDlgItem(HWND dialog, int id) {
  Window* w = Find(dialog);
  if (!w) return nullptr;
  // Looks at direct children only; when ids repeat, the first in sibling order wins.
  for (HWND c : w->children) {
    Window* cw = Find(c);
    if (cw && static_cast<int>(cw->id) == id) return c;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? static_cast<int>(w->id) : 0;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam) {
  Window* w = Find(parent);
  if (!proc) return FALSE;
  // The whole subtree is listed before the first callback, so callbacks may create, move or
  // destroy windows. Ones created meanwhile are not visited.
  std::vector<HWND> all;
  if (w) {
    for (HWND c : w->children) CollectSubtree(c, all);
  } else if (!parent || parent == DesktopHandle()) {
    for (HWND t : S().top_levels) CollectSubtree(t, all);
  } else {
    return FALSE;
  }
  for (HWND h : all) {
    if (!Find(h)) continue;  // destroyed by an earlier callback
    if (!proc(h, lparam)) return FALSE;
  }
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lparam) {
  if (!proc) return FALSE;
  std::vector<HWND> all = S().top_levels;
  for (HWND h : all) {
    if (!Find(h)) continue;
    if (!proc(h, lparam)) return FALSE;
  }
  return TRUE;
}

HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name) {
  for (HWND h : S().top_levels) {
    Window* w = Find(h);
    // A window under destruction can still be in the list but is not offered to callers.
    if (!w || w->destroying) continue;
    if (class_name) {
      if (IsAtom(class_name)) {
        if (w->cls->atom != static_cast<ATOM>(reinterpret_cast<uintptr_t>(class_name))) continue;
      } else if (!SameName(w->cls->name, class_name)) {
        continue;
      }
    }
    // Titles must match exactly, including case, unlike class names.
    if (window_name && w->text.str() != std::u16string_view(window_name)) continue;
    return h;
  }
  // Another running copy of the program (same user) may have the window.
  if (!class_name && window_name) return FindPeerWindow(window_name);
  return nullptr;
}

HWND GetDesktopWindow() { return DesktopHandle(); }

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!Find(hwnd)) return FALSE;
  // Goes through the window procedure, so a window can handle its text itself. Null is sent as an
  // empty string.
  return static_cast<BOOL>(Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")));
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Terminated up front, so the buffer holds an empty string if the window is missing or writes
  // nothing.
  buffer[0] = 0;
  if (!Find(hwnd)) return 0;
  return static_cast<int>(Send(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
  if (!Find(hwnd)) return 0;
  return static_cast<int>(Send(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

int InternalGetWindowText(HWND hwnd, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  const Window* w = Find(hwnd);
  if (!w) return 0;
  const int n = std::min(w->text.GetLength(), size - 1);
  std::copy_n(w->text.GetString(), n, buffer);
  buffer[n] = 0;
  return n;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  return SetWindowTextW(GetDlgItem(dialog, id), text);
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size) {
  return static_cast<UINT>(GetWindowTextW(GetDlgItem(dialog, id), buffer, size));
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, message, wparam, lparam) : 0;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  const BOOL was_disabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  // Messages go out only on a real change. Enabling an enabled window or disabling a disabled one
  // sends nothing.
  if (enable && was_disabled) {
    w->style &= ~WS_DISABLED;
    Send(hwnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !was_disabled) {
    // Sent while the window is still enabled; its handler may destroy the window, hence the lookup
    // that follows.
    Send(hwnd, WM_NCACTIVATE, FALSE, 0);
    if (!(w = Find(hwnd))) return was_disabled;
    w->style |= WS_DISABLED;
    State& s = S();
    // A disabled window must not keep the keyboard, so focus is dropped even when a descendant
    // holds it. Capture is released only if this window itself holds it.
    if (s.focus && (s.focus == hwnd || IsChild(hwnd, s.focus))) SetFocus(nullptr);
    if (s.capture == hwnd) ReleaseCapture();
    Send(hwnd, WM_ENABLE, FALSE, 0);
  }
  return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  // Tests the window's own bit; a child of a disabled parent still counts as enabled.
  Window* w = Find(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && IsVisible(w);
}

BOOL IsIconic(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}

namespace {
// The handle is computed from the id and owns nothing: IDC_ARROW, 32512 or 0x7F00, becomes
// 0x27F00.
HCURSOR StandardCursor(uintptr_t id) { return reinterpret_cast<HCURSOR>(0x20000 + id); }
}  // namespace

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  // Cursors named by a string are not loaded; the result is null, as for ids outside the range
  // below.
  if (!name || !IS_INTRESOURCE(name)) return nullptr;
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  if (id < 32512 || id > 32651) return nullptr;
  return StandardCursor(id);
}

// Just records the handle and returns the one before, so a caller can restore it. Null is stored
// like any other value.
HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = S().current_cursor;
  S().current_cursor = cursor;
  return old;
}

HCURSOR GetCursor() { return S().current_cursor; }
