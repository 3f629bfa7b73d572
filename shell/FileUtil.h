// File and folder helpers of the client, on paths in Windows form (backslashes), as the client
// builds them. Safe on any thread.
#pragma once

#include "platform/base/CString.h"

// True when the path names an existing file (not a folder).
bool FileExists(const CString& path);
// True when the path, after dropping one trailing "\", names an existing folder. False for an
// empty path.
bool PathExists(const CString& path);

// Deletes the folder with all its files and subfolders, depth first. Symbolic links inside are
// removed as links and never followed; a folder that is itself a link is left alone. Failures
// (files in use, no permission) are skipped; what could not be deleted stays.
void DeleteDirectory(const CString& folder);

// The user's Documents folder followed directly by 'relative' (which therefore starts with "\");
// the folder is created with its missing parents when it does not exist as a folder.
CString GetUserDataDir(const CString& relative);
// The executable's folder with its trailing "\" followed by name (null: nothing).
CString GetAppFilePath(const WCHAR* name);

// MD5 of the file's bytes as 32 lower-case hexadecimal digits (any file size); empty when the
// file cannot be opened or read, is no regular file (a FIFO or a device is refused without a
// read that could wait), or the hashing library cannot be loaded; empty too once the program's
// end was asked for (platform/base/worker_threads.h), between two blocks. Reads the whole file:
// for a file from outside, call it on a worker.
CString GetFileMD5(const CString& path);
