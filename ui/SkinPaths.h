// Where the skinned windows find their pictures, and the caption fonts of the dialog bases.
//
// The skin root folder is the folder above the program's folder, with its trailing backslash
// (GetSeriesRootDir without its last component). A skin picture is
// root + the current site's skin path + "/skin/" + name; the site icon lies in
// root + series name + "\" + site id + "/skin/". UI thread (the series root is cached there).
#pragma once

#include "platform/base/CString.h"
#include "platform/gdi/gdi.h"

CString GetSkinRootFolder();
CString GetSkinImagePath(const CString& root, const CString& name);
CString GetSiteIconPath(const CString& root, const CString& name);

// The caption fonts of the dialogs, made on first use and kept for the life of the process:
// kind 0 = 12 pixels normal, 1 = 14 normal, 2 = 15 normal, 3 = 12 bold. Null for other kinds.
HFONT GetSkinFont(int kind);
