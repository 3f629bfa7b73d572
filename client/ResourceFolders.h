// Where the site's resource packs live: the folders "gift", "face" (and later "seal") come either
// with the program, inside the series folder, or from a pack the lobby downloaded and unpacked.
//
// A pack is unpacked into the series folder when the user may write there, otherwise into the
// user data folder. Every reader of a pack folder, in the lobby and in the rooms, asks
// FindResourceFolder, which prefers the user data folder, so a pack unpacked there wins over the
// files that came with the program. The program's own files beside them (skins, "chat.xml",
// "greet.xml", "broad", "sign") are not part of a pack and stay in the series folder.
//
// Paths are in Windows form without a trailing separator unless said otherwise. The series
// folder comes from the cached configuration: call these on the UI thread and hand the results
// to workers.
#pragma once

#include "platform/base/CString.h"

// The user data folder: the Documents folder followed by "IDS_VERSION_BACKUP_PATH" (created).
CString ResourceUserFolder();
// The update folder inside the user data folder, with its trailing "\" (created).
CString ResourceUpdateFolder();
// The folder above the program's folder followed by the series name.
CString ResourceSeriesFolder();
// The series folder when it exists and is writable, otherwise the user data folder.
CString ResourceInstallFolder();
// The folder a reader takes the resources named `name` from ("face", "gift"): the user data
// folder's when it exists there, otherwise the series folder's (letter case ignored).
CString FindResourceFolder(const CString& name);
