// A headless top-level window that records what its controls tell it, for control tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/ctl/ctl.h"
#include "platform/wnd/test_harness.h"
#include "tests/wnd/recorder.h"

namespace ctltest {

// WM_COMMAND notifications (id, code) the parent received, in order.
struct Note {
  int id;
  UINT code;
};

class CtlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wndtest::ClearLog();
    InitCommonControls();
    top = wndtest::MakeTop(100, 100, 300, 200);
    harness.RunUntilIdle();
  }
  void TearDown() override { wndtest::ClearLog(); }

  HWND Make(LPCWSTR cls, LPCWSTR text, DWORD style, int x, int y, int w, int h, int id) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, top,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
  }
  std::vector<Note> Notes() const {
    std::vector<Note> out;
    for (const auto& r : wndtest::Log())
      if (r.hwnd == top && r.msg == WM_COMMAND) out.push_back(Note{LOWORD(r.w), HIWORD(r.w)});
    return out;
  }
  int CountNotes(int id, UINT code) const {
    int n = 0;
    for (const Note& note : Notes()) n += note.id == id && note.code == code;
    return n;
  }
  // Screen point of a client point of the top window.
  int X(int x) const { return 100 + x; }
  int Y(int y) const { return 100 + y; }
  void Type(const char16_t* text) {
    for (const char16_t* p = text; *p; ++p) platform::wnd::InjectChar(*p);
    harness.RunUntilIdle();
  }

  platform::wnd::Harness harness;
  HWND top = nullptr;
};

}  // namespace ctltest
