// OpenPageForUser: a page the user asked for (a web button, a link of the site's pages) opened
// in the user's web browser through OpenWebPage (LobbyWebAddress.h). On a machine with no web
// browser the user is told so in the program's message box over `owner` (the active window
// when null), so that the click does not seem to do nothing. An address that is not a web page
// is refused with OpenWebPage's log line and no box. UI thread only (the box is modal).
#pragma once

#include "platform/base/CString.h"
#include "platform/base/win_handles.h"

void OpenPageForUser(const CString& address, HWND owner = nullptr);
