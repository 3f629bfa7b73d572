// A window class that records every message it receives, for message-order tests.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/wnd/wnd.h"

namespace wndtest {

struct Rec {
  HWND hwnd;
  UINT msg;
  WPARAM w;
  LPARAM l;
};

// The static sits inside an inline function, so all test files that include this header share one
// log. Entries pile up across windows and tests until ClearLog empties it.
inline std::vector<Rec>& Log() {
  static std::vector<Rec> log;
  return log;
}

// Extra per-message behaviour a test can plug in; return true when handled (result set).
using Hook = bool (*)(HWND, UINT, WPARAM, LPARAM, LRESULT*);
inline Hook& TestHook() {
  static Hook hook = nullptr;
  return hook;
}

// The message is logged before the hook sees it, so messages the hook swallows still appear in the
// log. When the hook returns false, whatever it left in r is dropped and DefWindowProcW supplies
// the result.
inline LRESULT RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Log().push_back(Rec{h, m, w, l});
  LRESULT r = 0;
  if (TestHook() && TestHook()(h, m, w, l, &r)) return r;
  return DefWindowProcW(h, m, w, l);
}

// The static initialiser registers the class on the first call only; later calls just return the
// name.
inline LPCWSTR RecorderClass() {
  static bool done = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RecordingProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = u"TestRecorder";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)done;
  return u"TestRecorder";
}

// The same without CS_DBLCLKS.
inline LPCWSTR PlainRecorderClass() {
  static bool done = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = u"TestPlainRecorder";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)done;
  return u"TestPlainRecorder";
}

// A null cls picks RecorderClass(), which also registers the class, so a test needs no setup of
// its own.
inline HWND MakeTop(int x, int y, int w, int h, DWORD style = WS_POPUP | WS_VISIBLE,
                    LPCWSTR cls = nullptr) {
  return CreateWindowExW(0, cls ? cls : RecorderClass(), u"top", style, x, y, w, h, nullptr,
                         nullptr, nullptr, nullptr);
}

inline HWND MakeChild(HWND parent, int id, int x, int y, int w, int h,
                      DWORD style = WS_CHILD | WS_VISIBLE, LPCWSTR cls = nullptr) {
  // For a WS_CHILD window the menu argument carries the control id, which GetDlgItem later looks
  // up.
  return CreateWindowExW(0, cls ? cls : RecorderClass(), u"child", style, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
}

// The recorded messages of the given kinds, in order, as (hwnd, msg) pairs.
inline std::vector<std::pair<HWND, UINT>> Picked(std::initializer_list<UINT> kinds) {
  std::vector<std::pair<HWND, UINT>> out;
  for (const Rec& r : Log())
    if (std::find(kinds.begin(), kinds.end(), r.msg) != kinds.end()) out.emplace_back(r.hwnd, r.msg);
  return out;
}

inline int Count(HWND h, UINT m) {
  int n = 0;
  for (const Rec& r : Log())
    if (r.hwnd == h && r.msg == m) ++n;
  return n;
}

// The hook goes too, so a test that needs one has to plug it in after this call.
inline void ClearLog() {
  Log().clear();
  TestHook() = nullptr;
}

}  // namespace wndtest
