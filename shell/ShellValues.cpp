/*
 * Stores two process-wide values behind setters and getters, and looks colours up in a constant
 * table.
 */
#include "shell/ShellValues.h"

#include <iterator>

namespace {

int g_server_addr_flag = 0;

// A function-local static is built on first use, so the text can be used even during static
// initialisation.
CString& GlobalString() {
  static CString text;
  return text;
}

// The position is the palette index, so inserting or reordering rows changes the colours callers
// get.
constexpr COLORREF kTypeColors[] = {
    RGB(64, 154, 190),   // 0
    RGB(64, 154, 190),   // 1
    RGB(255, 0, 0),      // 2
    RGB(0, 0, 0),        // 3
    RGB(216, 246, 255),  // 4
    RGB(0, 64, 112),     // 5
    RGB(255, 255, 255),  // 6
    RGB(27, 86, 132),    // 7
    RGB(171, 219, 255),  // 8
    RGB(240, 247, 253),  // 9
    RGB(107, 204, 255),  // 10
    RGB(143, 215, 237),  // 11
    RGB(113, 176, 220),  // 12
    RGB(240, 247, 253),  // 13
    RGB(83, 166, 206),   // 14
    RGB(228, 245, 255),  // 15
};

}  // namespace

void SetServerAddrFlag(int flag) { g_server_addr_flag = flag; }
int GetServerAddrFlag() { return g_server_addr_flag; }

void SetGlobalString(const WCHAR* text) { GlobalString() = CString(text); }
CString GetGlobalString() { return GlobalString(); }

COLORREF GetTypeColor(int index) {
  // The 0 returned here equals RGB(0, 0, 0).
  if (index < 0 || index >= static_cast<int>(std::size(kTypeColors))) return 0;
  return kTypeColors[index];
}
