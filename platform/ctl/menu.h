// Menus: popup and bar menus built in code (items with command ids, texts, check and enable
// state, separators and submenus), menus registered by resource id for LoadMenuW, and
// TrackPopupMenu, which asks a hook for the command: tests set one that chooses, a program
// that shows its windows on a desktop installs ShowPopupMenuWindow (popup_menu_window.h);
// none is chosen without a hook. UI thread only.
#pragma once

#include <functional>

#include "platform/wnd/wnd.h"

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);  // submenus go with it
BOOL IsMenu(HMENU menu);
// With MF_POPUP, id is the submenu (HMENU) and the menu owns it afterwards.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text);
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // a submenu is kept alive
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // a submenu is destroyed
// The previous state (MF_CHECKED / MF_UNCHECKED), -1 when the item does not exist.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// The previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), -1 when the item does not exist.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);  // -1 when missing
int GetMenuItemCount(HMENU menu);                      // -1 for a bad handle
UINT GetMenuItemID(HMENU menu, int position);          // -1 for submenus and bad positions
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max, UINT flags);
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position);
// Sends WM_INITMENUPOPUP to the owner, asks the hook for the command and, when an enabled
// command item was chosen, returns its id (TPM_RETURNCMD) or posts WM_COMMAND to the owner
// and returns TRUE. Nothing chosen: 0.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
// The rectangle (screen coordinates) a tracked menu must leave uncovered: the menu goes below it
// or, when it does not fit there, above it.
struct TPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
};
// TrackPopupMenu with an optional TPMPARAMS (null: none).
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS* params);
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);

namespace platform::ctl {

struct PopupRequest {
  HMENU menu;
  UINT flags;
  int x, y;  // screen coordinates
  HWND owner;
  RECT exclude{};  // left uncovered when not empty (TrackPopupMenuEx)
};
// Chooses the command of a tracked popup menu; 0 means dismissed.
using PopupMenuHook = std::function<UINT(const PopupRequest&)>;
void SetPopupMenuHook(PopupMenuHook hook);  // an empty function removes it

// Registers a menu for LoadMenuW(…, MAKEINTRESOURCEW(id)); the builder makes a fresh copy.
using MenuBuilder = HMENU (*)();
void RegisterMenuResource(UINT id, MenuBuilder builder);

// The command id of the first item whose text equals `text` (searching submenus), 0 if none:
// lets tests choose by what the user would read.
UINT FindMenuCommand(HMENU menu, LPCWSTR text);

}  // namespace platform::ctl
