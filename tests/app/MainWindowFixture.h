// A main window with recording lobby and room plug-ins on a headless harness, and helpers to
// answer the modal boxes and dialogs it runs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CLobbyDlg.h"
#include "app/MainWindowRecord.h"
#include "platform/wnd/test_harness.h"
#include "platform/wnd/window.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/RecordingPlugin.h"

namespace app_test {

// Sets the command line (argv[0] first).
void SetArgs(const std::vector<std::string>& args);

// The visible top-level window whose object is a T, or null.
template <typename T>
T* FindShownWindow() {
  struct Search {
    T* found = nullptr;
  } search;
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        if (!IsWindowVisible(hwnd)) return TRUE;
        if (auto* wnd = dynamic_cast<T*>(CWnd::FromHandlePermanent(hwnd))) {
          s->found = wnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Posts WM_COMMAND `id` to the shown window of type T and records what it found; for use as a
// harness idle step.
struct Answered {
  int boxes = 0;
  std::vector<CString> texts;
};
void AnswerBox(Answered* log, UINT button_id);
// The address a browser was started for: the target of the forwarding page whose path is
// `argument`, or `argument` itself when it names no such page.
std::string OpenedAddress(const std::string& argument);
void AnswerExitDialog(UINT button_id);

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  CLobbyDlg& main() { return *TheMainWindowRecord().main_window; }
  RecordingPlugin& lobby() { return *Plugins().lobby; }
  // Posts a host message to the main window and runs the loop.
  void Post(UINT message, WPARAM wparam, LPARAM lparam);
  // Creates the room host window through the router (1187) and runs the loop.
  void OpenRoom(int kind = 1);

  platform::wnd::Harness harness_;
  HWND hwnd_ = nullptr;
};

}  // namespace app_test
