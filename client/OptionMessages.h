// The window messages between the options dialog, its pages, its list and its avatar picker.
#pragma once

#include "platform/wnd/wnd.h"

// List -> dialog: wParam the list, lParam the clicked OptionListItem (inside the list's item
// table, which never changes while the list lives).
constexpr UINT WM_OPTION_PAGE_SELECT = WM_USER + 107;
// Avatar grid -> picker -> dialog: wParam the grid, lParam the chosen avatar number (a value
// from 0 to 65535, carried by value).
constexpr UINT WM_ITEM_CHOSEN = WM_USER + 102;
// Voice and mixer pages -> dialog.
constexpr UINT WM_PAGE_VOLUME = WM_USER + 160;
constexpr UINT WM_PAGE_MUTE = WM_USER + 161;
constexpr UINT WM_PAGE_DEVICE = WM_USER + 162;
constexpr UINT WM_PAGE_BOOST = WM_USER + 166;
constexpr UINT WM_PAGE_RECORD_SOURCE = WM_USER + 167;
// Sound server -> dialog (posted from a worker): the server began or stopped answering.
constexpr UINT WM_PAGE_SERVER_STATE = WM_USER + 168;
// Audio system -> dialog (posted from the thread that installed it): the machine's devices and
// mixers changed (they arrived from their listing); the pages are filled again.
constexpr UINT WM_PAGE_DEVICES_CHANGED = WM_USER + 169;
