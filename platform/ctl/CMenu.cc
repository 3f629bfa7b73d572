/*
 * Pairs menu handles with CMenu objects through two file-wide maps, one for objects that took a
 * handle by Attach and one for those made on demand by FromHandle. Creating and loading a menu go
 * through Attach, and destroying goes through Detach first, so the permanent map drops the handle
 * before it dies. The remaining methods pass m_hMenu straight to the menu functions.
 */
#include "platform/ctl/CMenu.h"

#include <map>
#include <memory>

namespace {
std::map<HMENU, CMenu*>& Permanent() {
  // Never freed, so a CMenu with static lifetime can still detach itself while the program exits.
  static auto* map = new std::map<HMENU, CMenu*>;
  return *map;
}
std::map<HMENU, std::unique_ptr<CMenu>>& Temporary() {
  static auto* map = new std::map<HMENU, std::unique_ptr<CMenu>>;
  return *map;
}
// Deletes the temporary objects whose menu no longer exists; pointers FromHandle gave out for them
// become invalid here.
void PurgeTemporaries() {
  auto& t = Temporary();
  for (auto it = t.begin(); it != t.end();) {
    if (!IsMenu(it->first)) {
      it->second->m_hMenu = nullptr;
      // erase returns the next position; advancing the erased iterator would be undefined.
      it = t.erase(it);
    } else {
      ++it;
    }
  }
}
}  // namespace

CMenu::~CMenu() {
  if (m_hMenu && !temporary_) {
    HMENU h = Detach();
    ::DestroyMenu(h);
  }
}

// A permanent object wins over a temporary one, and repeated calls for a live menu return the same
// pointer. The caller must not delete a temporary.
CMenu* CMenu::FromHandle(HMENU menu) {
  if (!menu || !IsMenu(menu)) return nullptr;
  auto p = Permanent().find(menu);
  if (p != Permanent().end()) return p->second;
  PurgeTemporaries();
  auto& t = Temporary();
  auto it = t.find(menu);
  if (it != t.end()) return it->second.get();
  auto temp = std::make_unique<CMenu>();
  temp->m_hMenu = menu;
  temp->temporary_ = true;
  CMenu* raw = temp.get();
  t.emplace(menu, std::move(temp));
  return raw;
}

// Refuses a null handle, so a failed creation or load comes back as FALSE, and refuses to replace
// a menu already held.
BOOL CMenu::Attach(HMENU menu) {
  if (m_hMenu || !menu) return FALSE;
  m_hMenu = menu;
  Permanent()[menu] = this;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  if (h) {
    auto it = Permanent().find(h);
    // A later Attach of the same handle by another object replaces the entry, so it is removed
    // only if it still names this one.
    if (it != Permanent().end() && it->second == this) Permanent().erase(it);
  }
  m_hMenu = nullptr;
  return h;
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(UINT id) { return Attach(::LoadMenuW(nullptr, MAKEINTRESOURCEW(id))); }
BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // Detach runs before the call, so the object is empty even when destruction fails.
  return ::DestroyMenu(Detach());
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) { return ::AppendMenuW(m_hMenu, flags, id, text); }
BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, LPCTSTR text) {
  return ::InsertMenuW(m_hMenu, position, flags, id, text);
}
BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR id, LPCTSTR text) {
  return ::ModifyMenuW(m_hMenu, position, flags, id, text);
}
BOOL CMenu::RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
BOOL CMenu::DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
UINT CMenu::CheckMenuItem(UINT item, UINT check) { return ::CheckMenuItem(m_hMenu, item, check); }
BOOL CMenu::CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
  return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags);
}
UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
  return static_cast<UINT>(::EnableMenuItem(m_hMenu, item, enable));
}
UINT CMenu::GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
int CMenu::GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
UINT CMenu::GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  // A null buffer asks just for the length; a text of 4 then gets a buffer of 5 for the
  // terminator.
  const int n = ::GetMenuStringW(m_hMenu, item, nullptr, 0, flags);
  WCHAR* buffer = text.GetBuffer(n + 1);
  const int got = ::GetMenuStringW(m_hMenu, item, buffer, n + 1, flags);
  text.ReleaseBuffer(got);
  return got;
}
CMenu* CMenu::GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }
BOOL CMenu::SetDefaultItem(UINT item, BOOL by_position) {
  return ::SetMenuDefaultItem(m_hMenu, item, by_position);
}
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->GetSafeHwnd() : nullptr, rect);
}
