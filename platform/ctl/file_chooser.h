// GetOpenFileNameW: the modal file chooser. A tree of folders starting at the initial folder
// (the user's home folder without one; hidden entries and names that a Windows-form path cannot
// carry -- a backslash in them, or bytes that are not UTF-8 -- left out, at most 500 per folder),
// loaded one level ahead as branches open, with the files of each folder that match the chosen
// filter below its folders; a box below the tree picks the filter. "确定" or a double click on a
// file chooses it; on a folder "确定" opens it. Only what OPENFILENAMEW fields below are read and
// written; the chosen path is given in the program's (Windows) form.
//
// UI thread only; the owner is disabled while the chooser runs.
#pragma once

#include "platform/wnd/wnd.h"

// Flags the chooser accepts; it always behaves as with OFN_FILEMUSTEXIST | OFN_HIDEREADONLY.
constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

struct OPENFILENAMEW {
  DWORD lStructSize = sizeof(OPENFILENAMEW);
  HWND hwndOwner = nullptr;
  // Pairs of NUL-terminated strings, name then patterns ("*.jpg;*.png"), ended by an empty
  // string.
  LPCWSTR lpstrFilter = nullptr;
  DWORD nFilterIndex = 1;  // 1-based; 0 is taken as 1. Holds the filter in use on return.
  LPWSTR lpstrFile = nullptr;  // the chosen path on return, NUL-terminated
  DWORD nMaxFile = 0;          // in characters, the terminator included
  LPCWSTR lpstrInitialDir = nullptr;
  LPCWSTR lpstrTitle = nullptr;  // "打开" when null
  DWORD Flags = 0;
  WORD nFileOffset = 0;     // where the name begins in lpstrFile
  WORD nFileExtension = 0;  // where the extension begins (0 when there is none)
};

// TRUE with the chosen file in ofn->lpstrFile; FALSE when the user cancels, or when the path
// does not fit lpstrFile (CommDlgExtendedError then answers FNERR_BUFFERTOOSMALL) or would not
// lead back to the chosen file (FNERR_INVALIDFILENAME: a folder on the way has a name the
// Windows form cannot carry).
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
DWORD CommDlgExtendedError();

namespace platform::ctl {

// The chooser's window while it runs (null otherwise), its tree and its filter box, for tests
// driving it as a user would.
constexpr UINT kFileChooserTreeId = 31021;
constexpr UINT kFileChooserFilterId = 31022;
HWND RunningFileChooser();

// Whether a file name matches one of the patterns ("*.jpg;*.PNG", "*.*", "*"), ignoring case.
bool MatchesFilePatterns(const std::u16string& name, const std::u16string& patterns);

}  // namespace platform::ctl
