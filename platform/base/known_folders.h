// The user's folders, as native UTF-8 POSIX paths without a trailing slash, and the
// Windows-shaped calls that hand them to client code in the Windows form (path.h).
//
//   Documents   XDG documents folder (user-dirs.dirs), else ~/Documents
//   AppData     $XDG_DATA_HOME, else ~/.local/share
//   Temp        a private per-user folder "$TMPDIR/plinovo-<uid>" (mode 0700, owned by us, not a
//               link), never a shared predictable path; when another user holds that name, a
//               fresh "$TMPDIR/plinovo-<uid>-XXXXXX" made for the process
//   Config      $XDG_CONFIG_HOME/plinovo, else ~/.config/plinovo (the registry files live here)
//   Executable  from /proc/self/exe
//
// Tests redirect each one with PLINOVO_DOCUMENTS_DIR, PLINOVO_APPDATA_DIR, PLINOVO_TEMP_DIR,
// PLINOVO_CONFIG_DIR and PLINOVO_EXE_DIR. Every call reads the environment afresh, so a test
// may change it between calls. Safe from any thread as long as nobody changes the environment
// at the same time. An empty string means the folder cannot be determined.
#pragma once

#include <string>
#include <vector>

#include "platform/base/win_types.h"

namespace platform {

std::string DocumentsDir();
std::string AppDataDir();
// Created on demand; empty when no safe folder can be made.
std::string TempDir();
// The fresh temporary folders made by any run while another user held the per-user name (none
// with PLINOVO_TEMP_DIR): those that are real folders of ours, links and others' left out.
// Nothing is made.
std::vector<std::string> FreshTempDirs();
std::string ConfigDir();
std::string ExecutableDir();
std::string ExecutablePath();

}  // namespace platform

constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_APPDATA = 0x001a;
constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// 'out' holds MAX_PATH units. S_OK, or E_FAIL for an unknown folder, a path that does not fit,
// or (with CSIDL_FLAG_CREATE) a folder that cannot be created.
HRESULT SHGetFolderPathW(void* hwnd, int csidl, void* token, DWORD flags, WCHAR* out);
// The temporary folder with a trailing backslash. Returns its length without the terminator,
// or the size needed including the terminator when 'size' is too small; 0 on failure.
DWORD GetTempPathW(DWORD size, WCHAR* out);
// The executable's path for a null module (other modules are not known here: 0 and
// ERROR_INVALID_HANDLE). Returns the length copied; when 'size' is too small the path is
// truncated and terminated, 'size' is returned and ERROR_INSUFFICIENT_BUFFER set.
DWORD GetModuleFileNameW(void* module, WCHAR* out, DWORD size);
