// Resources in place of the executable's resource section: the string table and icons. The
// string table is filled in code (SetStringResource) or from a UTF-8 text file of the data
// folder, one "id<TAB>text" line per string ("\n", "\t" and "\\" escaped; lines starting with
// '#' and blank lines ignored). Icons carry no pixels in this layer: LoadIconW gives a stable
// handle per id. Dialog templates are registered with RegisterDialogTemplate (CDialog.h).
// UI thread only (the table is read-only once loaded).
#pragma once

#include <string>

#include "platform/base/CString.h"
#include "platform/wnd/wnd.h"

#define IDI_APPLICATION MAKEINTRESOURCEW(32512)

// Copies the string into buffer (truncated, terminated); the length copied, 0 when missing.
// With max 0, *buffer receives a pointer to the read-only string (as on Windows).
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int max);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);

namespace platform::ctl {
void SetStringResource(UINT id, const CString& text);
// Loads (adds to) the table from a file as described above; false when the file cannot be
// read or a line is malformed (the lines before it are kept).
bool LoadStringTable(const std::string& native_path);
// The string or an empty string.
CString ResourceString(UINT id);
}  // namespace platform::ctl
