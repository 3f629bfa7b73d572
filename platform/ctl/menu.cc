/*
 * Implements the Win32 menu calls on an in-process table that maps handles to lists of items.
 * Handles are counter values rather than pointers, so a destroyed one is simply not found, and
 * submenus are stored as handles into the same table. Most calls find their item through Get or
 * Locate and then edit or read it in place. Showing a popup is left to an installed hook: Track
 * lets the owner prepare the menu, asks the hook for a command, checks the answer and returns or
 * posts it. LoadMenuW gets menus from builder functions registered by resource id.
 */
#include "platform/ctl/menu.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct MenuItem {
  UINT flags = 0;
  UINT id = 0;
  HMENU sub = nullptr;
  std::u16string text;
};

struct Menu {
  bool popup = false;
  std::vector<MenuItem> items;
  UINT default_id = static_cast<UINT>(-1);
};

struct Menus {
  std::map<HMENU, std::unique_ptr<Menu>> table;
  uintptr_t next = 0x10000;
  std::map<UINT, platform::ctl::MenuBuilder> resources;
  platform::ctl::PopupMenuHook hook;
};

// Created on first use and never deleted, so menu calls made during static destruction still find
// it.
Menus& M() {
  static auto* m = new Menus;
  return *m;
}

// The pointer stays good while other menus come and go, because each Menu has its own allocation;
// it dies when DestroyMenu erases this handle.
Menu* Get(HMENU h) {
  auto it = M().table.find(h);
  return it == M().table.end() ? nullptr : it->second.get();
}

HMENU NewMenu(bool popup) {
  auto h = reinterpret_cast<HMENU>(M().next++);
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  M().table.emplace(h, std::move(m));
  return h;
}

// Finds an item by command (searching submenus) or position.
MenuItem* Locate(HMENU h, UINT item, UINT flags, Menu** owner = nullptr, size_t* index = nullptr) {
  Menu* m = Get(h);
  if (!m) return nullptr;
  // A position refers to this menu only; submenus are not searched.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    if (index) *index = item;
    return &m->items[item];
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    // A command search skips separators and never matches a submenu entry itself, but descends
    // into it, and the first match in depth-first order wins. owner and index then describe the
    // menu that really holds the item. The returned pointer goes into that menu's vector, so
    // inserting or erasing there invalidates it.
    if (!it.sub && !(it.flags & MF_SEPARATOR) && it.id == item) {
      if (owner) *owner = m;
      if (index) *index = i;
      return &it;
    }
    if (it.sub)
      if (MenuItem* found = Locate(it.sub, item, flags, owner, index)) return found;
  }
  return nullptr;
}

// May fail after writing part of the item, so callers fill a local one and touch the menu only on
// success.
bool Fill(MenuItem* it, UINT flags, UINT_PTR id, LPCWSTR text) {
  // MF_BYPOSITION tells how to find an item and is not part of its state.
  it->flags = flags & ~MF_BYPOSITION;
  // For a popup entry the id argument is the submenu's handle, which must already exist.
  if (flags & MF_POPUP) {
    auto sub = reinterpret_cast<HMENU>(id);
    if (!Get(sub)) return false;
    it->sub = sub;
    it->id = static_cast<UINT>(-1);
  } else {
    it->sub = nullptr;
    it->id = static_cast<UINT>(id);
  }
  // With these flags the pointer need not be a string, so it must not be read as one.
  it->text = (text && !(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW))) ? text : u"";
  return true;
}

}  // namespace

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
  Menu* m = Get(menu);
  if (!m) return FALSE;
  // Submenu handles are copied first because erasing the menu frees its items. Erasing before the
  // recursion also ends it if a menu contains itself, as the second lookup finds nothing.
  std::vector<HMENU> subs;
  for (const MenuItem& it : m->items)
    if (it.sub) subs.push_back(it.sub);
  M().table.erase(menu);
  for (HMENU sub : subs) DestroyMenu(sub);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return Get(menu) != nullptr; }

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  Menu* m = Get(menu);
  if (!m) return FALSE;
  MenuItem it;
  if (!Fill(&it, flags, id, text)) return FALSE;
  m->items.push_back(std::move(it));
  return TRUE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
  Menu* m = Get(menu);
  if (!m) return FALSE;
  MenuItem it;
  if (!Fill(&it, flags, id, text)) return FALSE;
  size_t at = m->items.size();
  Menu* owner = m;
  if (position != static_cast<UINT>(-1)) {
    size_t index = 0;
    // A command may be found in a submenu, and the new item then goes before it there. A position
    // past the end appends, while an unknown command fails.
    if (Locate(menu, position, flags, &owner, &index)) at = index;
    else if (flags & MF_BYPOSITION) at = m->items.size();
    else return FALSE;
  }
  owner->items.insert(owner->items.begin() + static_cast<long>(at), std::move(it));
  return TRUE;
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
  MenuItem* it = Locate(menu, position, flags);
  if (!it) return FALSE;
  MenuItem next;
  // Filled before anything is destroyed, so a bad submenu handle leaves the old item as it was.
  if (!Fill(&next, flags, id, text)) return FALSE;
  // The replaced submenu is destroyed unless the new item uses the same handle.
  if (it->sub && it->sub != next.sub) DestroyMenu(it->sub);
  *it = std::move(next);
  return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, position, flags, &owner, &index)) return FALSE;
  // Only the entry goes; a submenu keeps its handle and becomes the caller's to destroy.
  // DeleteMenu destroys it too.
  owner->items.erase(owner->items.begin() + static_cast<long>(index));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  Menu* owner = nullptr;
  size_t index = 0;
  MenuItem* it = Locate(menu, position, flags, &owner, &index);
  if (!it) return FALSE;
  // Copied now because the erase below invalidates the item pointer.
  HMENU sub = it->sub;
  owner->items.erase(owner->items.begin() + static_cast<long>(index));
  if (sub) DestroyMenu(sub);
  return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = Locate(menu, item, flags);
  if (!it) return static_cast<DWORD>(-1);
  const DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  bool found = false;
  for (UINT i = first; i <= last; ++i) {
    MenuItem* it = Locate(menu, i, flags);
    // Gaps in the range are skipped. The result is TRUE only if the item to check was itself found
    // in the range.
    if (!it) continue;
    found = found || i == check;
    it->flags = i == check ? (it->flags | MF_CHECKED) : (it->flags & ~MF_CHECKED);
  }
  return found ? TRUE : FALSE;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = Locate(menu, item, flags);
  if (!it) return -1;
  const UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
  // MF_ENABLED is zero, so passing it clears both bits. The previous bits are returned, or -1 if
  // there is no such item.
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(old);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = Locate(menu, item, flags);
  if (!it) return static_cast<UINT>(-1);
  if (it->sub) {
    const Menu* sub = Get(it->sub);
    // For a submenu the entry count sits above the low byte of flags: three entries under a plain
    // popup item give 0x310.
    return (static_cast<UINT>(sub ? sub->items.size() : 0) << 8) | (it->flags & 0xFF) | MF_POPUP;
  }
  return it->flags;
}

int GetMenuItemCount(HMENU menu) {
  Menu* m = Get(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Menu* m = Get(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return static_cast<UINT>(-1);
  const MenuItem& it = m->items[static_cast<size_t>(position)];
  return it.sub ? static_cast<UINT>(-1) : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Menu* m = Get(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
  return m->items[static_cast<size_t>(position)].sub;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max, UINT flags) {
  MenuItem* it = Locate(menu, item, flags);
  if (!it) return 0;
  // Without a usable buffer this reports the length, excluding the terminator.
  if (!buffer || max <= 0) return static_cast<int>(it->text.size());
  // Leaves room for the terminator: "Open" with max 3 is stored as "Op" and returns 2.
  const int n = std::min(static_cast<int>(it->text.size()), max - 1);
  std::copy_n(it->text.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position) {
  Menu* m = Get(menu);
  if (!m) return FALSE;
  if (item == static_cast<UINT>(-1)) {
    m->default_id = item;
    return TRUE;
  }
  MenuItem* it = Locate(menu, item, by_position ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!it) return FALSE;
  // A position is turned into the item's command id, so later insertions do not shift the default.
  m->default_id = it->id;
  return TRUE;
}

namespace {

BOOL Track(HMENU menu, UINT flags, int x, int y, HWND owner, const RECT& exclude) {
  if (!Get(menu) || !IsWindow(owner)) return FALSE;
  // Sent before the hook runs so the owner can update the items. The owner may also destroy the
  // menu here, hence the second lookup below.
  if (!(flags & TPM_NONOTIFY)) SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  UINT chosen = 0;
  if (M().hook && Get(menu)) {
    auto hook = M().hook;  // the hook may replace itself
    chosen = hook(platform::ctl::PopupRequest{menu, flags, x, y, owner, exclude});
  }
  if (chosen) {
    // Only an enabled command item of this menu can be chosen.
    MenuItem* it = Locate(menu, chosen, MF_BYCOMMAND);
    // The item is looked up after the hook returns, so its state at that moment decides. A
    // rejected choice counts as none.
    if (!it || it->sub || (it->flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR))) chosen = 0;
  }
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (!chosen) return FALSE;
  // Posted, not sent, so the owner handles the command after this call has returned.
  PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<int>(chosen), 0), 0);
  return TRUE;
}

}  // namespace

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return Track(menu, flags, x, y, owner, RECT{});
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS* params) {
  // rcExclude is read only if the caller's structure is large enough to hold it.
  const bool sized = params != nullptr && params->cbSize >= sizeof(TPMPARAMS);
  return Track(menu, flags, x, y, owner, sized ? params->rcExclude : RECT{});
}

HMENU LoadMenuW(HINSTANCE, LPCWSTR name) {
  // Only integer resource ids are supported; a string name yields null. The builder is called on
  // each load.
  if (!IS_INTRESOURCE(name)) return nullptr;
  const UINT id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
  auto it = M().resources.find(id);
  return it == M().resources.end() ? nullptr : it->second();
}

namespace platform::ctl {

void SetPopupMenuHook(PopupMenuHook hook) { M().hook = std::move(hook); }

void RegisterMenuResource(UINT id, MenuBuilder builder) {
  // An empty builder removes the registration.
  if (builder) M().resources[id] = builder;
  else M().resources.erase(id);
}

UINT FindMenuCommand(HMENU menu, LPCWSTR text) {
  Menu* m = Get(menu);
  if (!m || !text) return 0;
  for (const MenuItem& it : m->items) {
    if (it.sub) {
      if (UINT id = FindMenuCommand(it.sub, text)) return id;
    } else if (it.text == text) {
      // The whole text must match, including any "&" and case. Returns the first match
      // depth-first, enabled or not; 0 means none.
      return it.id;
    }
  }
  return 0;
}

}  // namespace platform::ctl
