// Resources in place of the executable's resource section: the string table and icons. The
// string table is the file "strings.xml" next to the executable, read on first use:
//   <STRINGTABLE><string id="10451" value="..."/>...</STRINGTABLE>
// and strings set in code (SetStringResource). Icons carry no pixels in this layer: LoadIconW
// gives a stable handle per id. Bitmap resources are the pictures "res/<id>.bmp" in the
// executable's folder (LoadBitmapW with MAKEINTRESOURCEW(id)). Dialog templates are registered
// with RegisterDialogTemplate (CDialog.h). UI thread only (the table is read-only once loaded).
#pragma once

#include <string>

#include "platform/base/CString.h"
#include "platform/wnd/wnd.h"

#define IDI_APPLICATION MAKEINTRESOURCEW(32512)

// Copies the string into buffer (truncated, terminated); the length copied, 0 when missing.
// With max 0, *buffer receives a pointer to the read-only string (as on Windows).
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int max);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
// A new bitmap from the picture of a numeric resource id (any format the image loader reads);
// null for a string name or a missing or unreadable picture. The caller deletes it.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);

namespace platform::ctl {
void SetStringResource(UINT id, const CString& text);
// Loads (adds to) the table from a file of the form above; false when the file cannot be read
// or is not such a table. Entries without a decimal id are skipped.
bool LoadStringTable(const std::string& native_path);
// Forgets every string, so that the next lookup reads "strings.xml" again (tests).
void ResetStringTableForTests();
// The string or an empty string.
CString ResourceString(UINT id);
}  // namespace platform::ctl
