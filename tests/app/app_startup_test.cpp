// Start-up of the application object, the argument rule of CreateMainWindow, the host
// functions without a main window, the plug-in load failure and the checked formatter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CMsgBoxDlg.h"
#include "app/CZarvelApp.h"
#include "app/ClientPlugins.h"
#include "app/HostFunctions.h"
#include "app/PluginRegistry.h"
#include "client/CheckedFormat.h"
#include "client/HostCallbacks.h"
#include "client/HostMessageBox.h"
#include "client/HostMessages.h"
#include "client/HostText.h"
#include "client/MainWindowHandle.h"
#include "lobby/CLobby.h"
#include "lobby/CLobbyWnd.h"
#include "platform/base/registry.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/window.h"
#include "shell/CTextConfig.h"
#include "tests/app/MainWindowFixture.h"

namespace app_test {
namespace {

// Runs start-up on a test harness: the application object, CreateMainWindow, the host functions, a
// failing plug-in load and the checked formatter. The tests that make a window themselves register
// plug-in factories and set the arguments first, then create the window, run the harness until
// idle where painting or delayed work matters, and take the window down again. Factories,
// arguments, the main window record and this step list outlast a single test, so each test must
// set or clear what it relies on.
std::vector<std::string>& Steps() {
  static std::vector<std::string> steps;
  return steps;
}

TEST(AppStartup, InitInstanceRunsItsStepsInOrderAndMakesTheMainWindow) {
  platform::wnd::Harness harness;
  RegisterRecordingPlugins();
  Steps().clear();
  // The lambda captures nothing because Steps() reaches the list. Each name is copied into a
  // std::string, so the pointer need not stay valid after the call.
  app_startup::SetStepObserverForTests([](const char* step) { Steps().push_back(step); });
  SetArgs({"Plinovo"});
  {
    CZarvelApp app;
    ASSERT_TRUE(app.InitInstance());
    // Unhooked before the comparison, so nothing done later in the test can add to the list.
    app_startup::SetStepObserverForTests(nullptr);
    const std::vector<std::string> expected = {"InitCommonControls", "CWinApp::InitInstance",
                                               "InstallComBlocker",  "AfxOleInit",
                                               "CEnvConfig",         "CTextConfig",
                                               "kyupdate_check",     "AfxEnableControlContainer",
                                               "SetRegistryKey",     "CreateMainWindow"};
    // Whole vectors are compared: a missing, extra or swapped step fails, not only a wrong name.
    EXPECT_EQ(Steps(), expected);
    EXPECT_EQ(app.GetRegistryKey(), GetConfigText(u"IDS_VERSION_BROAD_NAME"));
    EXPECT_TRUE(AfxControlContainerEnabled());
    ASSERT_NE(app.m_pMainWnd, nullptr);
    EXPECT_EQ(app.m_pMainWnd->m_hWnd, MainWindowHandle());

    // The lobby plug-in was shown and given the lobby's callback; the caption is set after it.
    ASSERT_NE(Plugins().lobby, nullptr);
    // Comparing with a one-element vector also proves that the lobby was shown exactly once.
    EXPECT_EQ(Plugins().lobby->shows, std::vector<int>{SW_SHOW});
    EXPECT_EQ(Plugins().lobby->callback, &LobbyHostCallback);
    CString caption;
    app.m_pMainWnd->GetWindowText(caption);
    EXPECT_EQ(caption, GetConfigText(u"IDS_VERSION_CAPTION_NAME"));
    EXPECT_TRUE(static_cast<CLobbyDlg*>(app.m_pMainWnd)->maximized());

    EXPECT_EQ(app.ExitInstance(), 0);
    // Both the shared handle and the application's own pointer must be cleared by ExitInstance,
    // while `app` is still alive.
    EXPECT_EQ(MainWindowHandle(), nullptr);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
  }
}

TEST(AppStartup, WorkForAfterTheFirstPaintRunsOnceTheMainWindowIsPainted) {
  platform::wnd::Harness harness;
  RegisterRecordingPlugins();
  SetArgs({"Plinovo"});
  CZarvelApp app;
  int runs = 0;
  bool painted_before = false;
  // Set before InitInstance, so the work is in place before a first paint can happen. It holds
  // references to `runs`, `painted_before` and `app`, all of which outlive the message loop runs
  // below.
  app.SetAfterFirstPaint([&] {
    ++runs;
    RECT dirty{};
    // GetUpdateRect returns zero when no part of the window waits for painting, so the negation
    // means "already painted".
    painted_before = !::GetUpdateRect(app.m_pMainWnd->m_hWnd, &dirty, FALSE);
  });
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(runs, 0);
  harness.RunUntilIdle();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(painted_before);
  // Forces a second paint; without it the count of 1 would not show that the work is dropped after
  // its first run.
  app.m_pMainWnd->Invalidate();
  harness.RunUntilIdle();
  EXPECT_EQ(runs, 1) << "once only";
  EXPECT_EQ(app.ExitInstance(), 0);
}

TEST(AppStartup, ArgumentsChooseTheMainWindowOrInstallReportMode) {
  platform::wnd::Harness harness;
  RegisterRecordingPlugins();
  // The scheme matches in any letter case and needs its colon: "PLINOVO:roomid=7" opens the main
  // window, while "Plinovo//roomid=7" does not.
  const struct {
    std::vector<std::string> args;
    bool main_window;
  } cases[] = {
      {{"Plinovo"}, true},
      {{"Plinovo", "Plinovo://roomid=7&type=1&/"}, true},
      {{"Plinovo", "PLINOVO:roomid=7"}, true},
      {{"Plinovo", "Plinovo//roomid=7"}, false},
      {{"Plinovo", "x.y.exe", "setupA"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    SetArgs(c.args);
    if (!c.main_window) harness.OnIdle([] {});  // the report dialog ends on its own
    const HWND main = CreateMainWindow(nullptr);
    EXPECT_EQ(main != nullptr, c.main_window);
    EXPECT_EQ(TheMainWindowRecord().main_window != nullptr, c.main_window);
    if (!c.main_window) {
      EXPECT_EQ(Plugins().lobby, nullptr);
    }
    // Each round must leave nothing behind: the last two rows expect a null record and a null
    // lobby, which a window kept from an earlier row would spoil.
    DestroyMainWindow();
    harness.RunUntilIdle();
  }
  // The last row leaves the "setupA" arguments set, which would keep a later CreateMainWindow from
  // making a window.
  SetArgs({"Plinovo"});
}

TEST(AppStartup, HostFunctionsWithoutAMainWindow) {
  // A precondition rather than a result: a window left by an earlier test would make the checks
  // below meaningless.
  ASSERT_EQ(TheMainWindowRecord().main_window, nullptr);
  EXPECT_EQ(LobbyMessageBox(u"text", nullptr, 1), 2);
  DestroyMainWindow();  // nothing to destroy
  char version[4] = {};
  EXPECT_EQ(GetClientVersion(version), version);
  // The length is given because the third byte is zero; without it the string would end after two
  // bytes. The buffer has no terminator either.
  EXPECT_EQ(std::string(version, 4), std::string("\x01\x04\x00\x0b", 4));
  // Callbacks with no main window drop the message and free what it carried.
  RoomHostCallback(WM_HOST_MESSAGE_TEXT, 0, NewHostText(u"lost"));
  LobbyHostCallback(WM_HOST_ROOM_REQUEST, 0, NewHostText(u"lost"));
}

class PluginLoadTest : public MainWindowTest {};

TEST_F(PluginLoadTest, ATypeWithoutFactoryShowsTheLoadFailureWithItsName) {
  PluginEntry* first = GetPluginRegistry()->GetOrAdd(u"chatroom", kTenSeatRoomPluginType);
  // The entry is found by type alone: a second name for the same type returns the first entry.
  EXPECT_EQ(GetPluginRegistry()->GetOrAdd(u"another", kTenSeatRoomPluginType), first);
  Answered answered;
  // Queued before the load because the box runs inside LoadHostedPlugin; code after that call
  // would come too late to press its button.
  harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  PluginEntry* entry = nullptr;
  IplugIns* plugin =
      LoadHostedPlugin(&main(), u"tenroom", kTenSeatRoomPluginType, RoomHostCallback, &entry);
  EXPECT_EQ(plugin, nullptr);
  // The entry is handed back even though the load failed.
  EXPECT_EQ(entry, first);
  ASSERT_EQ(answered.boxes, 1);
  // The text names the module passed to this load, "tenroom", not "chatroom", under which the
  // entry was first added.
  EXPECT_EQ(answered.texts[0], CString(u"加载 tenroom.dll 模块失败"));
}

TEST(CheckedFormat, FillsOnlyConversionsOfTheRightKind) {
  // A conversion without a fitting value stays as written. In the long row "%%" uses no value, 42
  // in "%5d" gets three leading spaces, -7 in "%05d" becomes "-0007" with the sign counted in the
  // width, and "%.2s" cuts "abc" to "ab". 1 << 40 does not fit 32 bits, so it shows that "%I64d"
  // keeps the whole value.
  const struct {
    const char16_t* pattern;
    std::vector<FormatArg> values;
    const char16_t* expected;
  } cases[] = {
      {u"加载 %s.dll 模块失败", {FormatArg(u"chatroom")}, u"加载 chatroom.dll 模块失败"},
      {u"版本 %d.%d.%d.%d", {1, 4, 0, 11}, u"版本 1.4.0.11"},
      {u"%s 和 %s", {FormatArg(u"一")}, u"一 和 %s"},  // no value left
      {u"%s", {7}, u"%s"},                             // a number never fills a text
      {u"%d", {FormatArg(u"x")}, u"%d"},               // nor a text a number
      {u"%n%p%f", {1, 2, 3}, u"%n%p%f"},               // conversions we never fill
      {u"100%% %5d|%-3s|%05d|%X|%.2s",
       {42, FormatArg(u"a"), -7, 255, FormatArg(u"abc")},
       u"100%    42|a  |-0007|FF|ab"},
      {u"%I64d %ld", {int64_t{1} << 40, -1}, u"1099511627776 -1"},
      {u"尾%", {}, u"尾%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CStringA(CString(c.pattern)).GetString());
    CString result;
    // A vector cannot be turned into an initializer list, so each length needs its own call. The
    // default branch passes exactly five values; a longer row needs a new case.
    switch (c.values.size()) {  // the formatter takes an initializer list
      case 0:
        result = FormatChecked(c.pattern, {});
        break;
      case 1:
        result = FormatChecked(c.pattern, {c.values[0]});
        break;
      case 3:
        result = FormatChecked(c.pattern, {c.values[0], c.values[1], c.values[2]});
        break;
      case 2:
        result = FormatChecked(c.pattern, {c.values[0], c.values[1]});
        break;
      case 4:
        result = FormatChecked(c.pattern, {c.values[0], c.values[1], c.values[2], c.values[3]});
        break;
      default:
        result = FormatChecked(c.pattern,
                               {c.values[0], c.values[1], c.values[2], c.values[3], c.values[4]});
    }
    EXPECT_EQ(result, CString(c.expected));
  }
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

// The lobby's own plug-in: child 2000 of the main window, placed in the plug-in area.
TEST(LobbyPlugin, CreatesItsWindowAsChild2000InThePluginArea) {
  platform::wnd::Harness harness;
  // Removes the factories other tests registered, so that the window gets the real lobby and not a
  // recording one.
  ClearPluginFactoriesForTests();
  RegisterClientPlugins();
  SetArgs({"Plinovo"});
  const HWND main = CreateMainWindow(nullptr);
  ASSERT_NE(main, nullptr);
  harness.RunUntilIdle();
  ASSERT_NE(g_CurrentLobbyWnd, nullptr);
  const HWND lobby = g_CurrentLobbyWnd->m_hWnd;
  EXPECT_EQ(GetDlgCtrlID(lobby), 2000);
  EXPECT_EQ(GetParent(lobby), main);
  // Masking first means all of these style bits must be set, while other bits may have any value.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(lobby, GWL_STYLE)) & 0x56000000u, 0x56000000u);
  RECT client{}, placed{};
  GetClientRect(main, &client);
  GetWindowRect(lobby, &placed);
  // GetWindowRect answers in screen coordinates. The RECT is mapped as two points, its top left
  // and bottom right corners, into the main window's client area.
  MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(placed.left, 5);
  EXPECT_EQ(placed.top, 31);
  // The right and bottom edges follow the client size: 800 by 600 would put the lobby from (5, 31)
  // to (795, 578).
  EXPECT_EQ(placed.right, client.right - 5);
  EXPECT_EQ(placed.bottom, client.bottom - 22);
  EXPECT_TRUE(
      harness.SavePng(main, std::string(PLINOVO_TEST_OUTPUT_DIR) + "/main_window_lobby.png"));
  DestroyMainWindow();
  harness.RunUntilIdle();
}

// Registering the URL scheme writes files the first window does not need: it waits until the
// window is painted, and is done then.
TEST(LobbyPlugin, RegistersTheUrlSchemeOnceTheFirstWindowIsPainted) {
  platform::wnd::Harness harness;
  ClearPluginFactoriesForTests();
  RegisterClientPlugins();
  SetArgs({"Plinovo"});
  const CString classes = u"Software\\Classes\\" + GetConfigText(u"IDS_VERSION_BROAD_NAME");
  // An earlier run may have left the key in the registry, and the check before the first paint
  // would then fail.
  RegDeleteTreeW(HKEY_CURRENT_USER, classes.GetString());
  const CString command = classes + u"\\shell\\open\\command";
  // Tests only that the command key exists, not its value, and closes the key so that repeated
  // calls leak no handle.
  const auto registered = [&] {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, command.GetString(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return false;
    RegCloseKey(key);
    return true;
  };
  const HWND main = CreateMainWindow(nullptr);
  ASSERT_NE(main, nullptr);
  // Must come before the harness runs, since that run does both the painting and the registration.
  EXPECT_FALSE(registered());
  harness.RunUntilIdle();
  RECT dirty{};
  EXPECT_FALSE(::GetUpdateRect(main, &dirty, FALSE));
  EXPECT_TRUE(registered());
  DestroyMainWindow();
  harness.RunUntilIdle();
}

}  // namespace
}  // namespace app_test
