// Messages the lobby window's resource work posts to it: the word filter list from its worker,
// the resource downloads' ends from the update library's threads and the end of a pack install.
#pragma once

#include "platform/base/win_types.h"

// lParam: a heap FilterWords list (WordFilter.h) the lobby takes over; wParam 1 when the site's
// list was read, 0 when the list is empty because nothing usable came.
constexpr UINT WM_LOBBY_FILTER_WORDS = 1250;
// wParam: which download (kResourceDescription or kResourcePackage); lParam: the download's
// number shifted left by one, bit 0 set when it finished (clear when it failed). Posted when the
// download finished or failed.
constexpr UINT WM_LOBBY_RESOURCE_DOWNLOAD = 1251;
// wParam how the check and install ended (below); lParam the description it was checked
// against (bit 0: 1 the installed one, 0 the fresh one) and what a package that is not there
// leads to (kOnPackMissing... bits).
constexpr UINT WM_LOBBY_RESOURCE_INSTALLED = 1252;
constexpr WPARAM kResourceInstallFailed = 0;
constexpr WPARAM kResourceInstallDone = 1;  // this install put the pack in place
constexpr WPARAM kResourceInstallBusy = 2;  // another copy held the folder: try again later
constexpr WPARAM kResourcePackMissing = 3;  // no package, or its digest is not the description's
// The pack was in place whole (another copy's install); a folder of it was missing, and this
// install put the pack in place again.
constexpr WPARAM kResourceAlreadyInPlace = 4;
constexpr WPARAM kResourceInstallRepaired = 5;
constexpr LPARAM kOnPackMissingDownload = 2;  // the package is fetched
constexpr LPARAM kOnPackMissingRetry = 4;     // the check runs again on the resource timer

constexpr WPARAM kResourceDescription = 1;
constexpr WPARAM kResourcePackage = 2;
