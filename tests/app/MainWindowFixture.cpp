/*
 * Brings up the main window with recording plug-ins for each test, and supplies idle steps that
 * press buttons in modal windows. SetUp registers the factories, sets the command line and creates
 * the window, in that order; Post and OpenRoom then run the loop until idle, so their effects can
 * be checked on return.
 */
#include "tests/app/MainWindowFixture.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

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
  // Posted, not sent, so the box handles the button from its message loop after this step has
  // returned.
  box->PostMessage(WM_COMMAND, button_id, 0);
}

std::string OpenedAddress(const std::string& argument) {
  std::ifstream in(argument);
  if (argument.empty() || argument[0] != '/' || !in) return argument;
  std::stringstream page;
  page << in.rdbuf();
  const std::string text = page.str();
  const std::string marker = "content=\"0;url=";
  const size_t start = text.find(marker);
  if (start == std::string::npos) return argument;
  const size_t end = text.find('"', start + marker.size());
  std::string address = text.substr(start + marker.size(), end - start - marker.size());
  // The ampersand entity comes last: "&amp;lt;" must end as "&lt;", and decoding it earlier would
  // turn it into "<".
  const std::pair<const char*, char> entities[] = {
      {"&quot;", '"'}, {"&#39;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#92;", '\\'}, {"&amp;", '&'}};
  for (const auto& [entity, plain] : entities)
    for (size_t at = address.find(entity); at != std::string::npos; at = address.find(entity, at + 1))
      address.replace(at, std::strlen(entity), 1, plain);
  return address;
}

void AnswerExitDialog(UINT button_id) {
  if (CExitDlg* dialog = FindShownWindow<CExitDlg>()) dialog->PostMessage(WM_COMMAND, button_id, 0);
}

void MainWindowTest::SetUp() {
  ASSERT_TRUE(kEnvironment);
  // Also empties the plug-in log, so the lobby pointer asserted below comes from this window's
  // creation.
  RegisterRecordingPlugins();
  SetArgs({"Plinovo"});
  hwnd_ = CreateMainWindow(nullptr);
  ASSERT_NE(hwnd_, nullptr);
  harness_.RunUntilIdle();
  ASSERT_NE(Plugins().lobby, nullptr);
}

void MainWindowTest::TearDown() {
  DestroyMainWindow();
  // Runs what the destruction left in the queue while the harness still exists.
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
