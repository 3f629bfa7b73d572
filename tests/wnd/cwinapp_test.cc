// The application object: AfxWinMain's order, the loop's exit code and the recorders.
#include "platform/wnd/CWinApp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/command_line.h"
#include "platform/wnd/peer_link.h"
#include "platform/wnd/test_harness.h"
#include "tests/platform/temp_dir.h"
#include "tests/wnd/recorder.h"

using namespace wndtest;

namespace {

class RecordingApp : public CWinApp {
 public:
  explicit RecordingApp(bool init_result) : CWinApp(u"Tester"), init_result_(init_result) {}
  BOOL InitInstance() override {
    calls.push_back("init");
    listening = platform::wnd::ListeningForPeers();
    if (!init_result_) return FALSE;
    window = MakeTop(0, 0, 10, 10);
    // The main window's close ends the loop with its code, as a program's main window does.
    TestHook() = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
      if (m != WM_CLOSE) return false;
      DestroyWindow(h);
      PostQuitMessage(18);
      *r = 0;
      return true;
    };
    PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
  }
  int ExitInstance() override {
    calls.push_back("exit");
    return CWinApp::ExitInstance();
  }
  std::vector<std::string> calls;
  bool listening = false;
  HWND window = nullptr;

 private:
  bool init_result_;
};

class WinApp : public ::testing::Test {
 protected:
  // AfxWinMain listens for peers while it runs: keep its socket in a folder of the test's own.
  void SetUp() override {
    ClearLog();
    if (const char* old = getenv("PLINOVO_RUNTIME_DIR")) saved_ = old;
    setenv("PLINOVO_RUNTIME_DIR", dir_.File("run").c_str(), 1);
  }
  void TearDown() override {
    ClearLog();
    SetCommandLineArgs(0, nullptr);
    if (saved_)
      setenv("PLINOVO_RUNTIME_DIR", saved_->c_str(), 1);
    else
      unsetenv("PLINOVO_RUNTIME_DIR");
  }
  platform_test::TempDir dir_;
  std::optional<std::string> saved_;
  platform::wnd::Harness harness;
};

TEST_F(WinApp, ALoopEndedByQuitReturnsItsCodeThroughExitInstance) {
  RecordingApp app(true);
  EXPECT_EQ(AfxGetApp(), &app);
  EXPECT_EQ(app.GetAppName(), CString(u"Tester"));
  char arg0[] = "/opt/plinovo/Plinovo";
  char arg1[] = "Plinovo://roomid=7&/";
  char* argv[] = {arg0, arg1, nullptr};
  EXPECT_EQ(AfxWinMain(app, 2, argv), 18);
  EXPECT_TRUE(app.listening);
  EXPECT_EQ(app.calls, (std::vector<std::string>{"init", "exit"}));
  EXPECT_FALSE(IsWindow(app.window));
  EXPECT_FALSE(platform::wnd::ListeningForPeers());  // stopped, its socket removed
  EXPECT_EQ(
      access((dir_.File("run") + "/peer-" + std::to_string(getpid()) + ".sock").c_str(), F_OK), -1);
  EXPECT_EQ(std::u16string_view(GetCommandLineW()),
            u"\"/opt/plinovo/Plinovo\" \"Plinovo://roomid=7&/\"");
}

TEST_F(WinApp, AFailedInitInstanceSkipsTheLoop) {
  RecordingApp app(false);
  PostQuitMessage(5);  // would end a loop at once with 5; the loop must not run at all
  char arg0[] = "prog";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(AfxWinMain(app, 1, argv), 0);
  EXPECT_EQ(app.calls, (std::vector<std::string>{"init", "exit"}));
}

TEST_F(WinApp, RecordersAndTheCurrentApplication) {
  {
    CWinApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_TRUE(app.GetAppName().IsEmpty());
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    app.SetRegistryKey(u"Plinovo");
    EXPECT_EQ(app.GetRegistryKey(), CString(u"Plinovo"));
    EXPECT_TRUE(AfxOleInit());
    AfxEnableControlContainer();
    EXPECT_TRUE(AfxControlContainerEnabled());
    EXPECT_TRUE(app.InitInstance());
    EXPECT_EQ(app.ExitInstance(), 0);  // no loop ran: no quit code
  }
  EXPECT_EQ(AfxGetApp(), nullptr);
}

}  // namespace
