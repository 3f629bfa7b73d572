#include "tests/app/MainWindowFixture.h"

#include "app/CExitDlg.h"
#include "app/CMsgBoxDlg.h"
#include "app/HostFunctions.h"
#include "client/HostMessages.h"
#include "platform/base/command_line.h"
#include "platform/wnd/window.h"

namespace app_test {

void SetArgs(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  SetCommandLineArgs(static_cast<int>(argv.size()), argv.data());
}

void AnswerBox(Answered* log, UINT button_id) {
  CMsgBoxDlg* box = FindShownWindow<CMsgBoxDlg>();
  if (box == nullptr) return;
  if (log != nullptr) {
    ++log->boxes;
    log->texts.push_back(box->text());
  }
  box->PostMessage(WM_COMMAND, button_id, 0);
}

void AnswerExitDialog(UINT button_id) {
  if (CExitDlg* dialog = FindShownWindow<CExitDlg>()) dialog->PostMessage(WM_COMMAND, button_id, 0);
}

void MainWindowTest::SetUp() {
  ASSERT_TRUE(kEnvironment);
  RegisterRecordingPlugins();
  SetArgs({"Plinovo"});
  hwnd_ = CreateMainWindow(nullptr);
  ASSERT_NE(hwnd_, nullptr);
  harness_.RunUntilIdle();
  ASSERT_NE(Plugins().lobby, nullptr);
}

void MainWindowTest::TearDown() {
  DestroyMainWindow();
  harness_.RunUntilIdle();
}

void MainWindowTest::Post(UINT message, WPARAM wparam, LPARAM lparam) {
  ASSERT_TRUE(PostMessageW(hwnd_, message, wparam, lparam));
  harness_.RunUntilIdle();
}

void MainWindowTest::OpenRoom(int kind) {
  Post(WM_HOST_ROOM_TYPE, 0, kind);
  ASSERT_TRUE(main().HasRoomWindow());
  ASSERT_NE(Plugins().room, nullptr);
}

}  // namespace app_test
