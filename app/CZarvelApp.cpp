#include "app/CZarvelApp.h"

#include <utility>

#include "app/CLobbyDlg.h"
#include "app/HostFunctions.h"
#include "app/StopSignals.h"
#include "kyupdate/kyupdate.h"
#include "platform/base/startup_trace.h"
#include "platform/ctl/controls.h"
#include "platform/wnd/message_loop.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/ComBlocker.h"

namespace {

app_startup::StepObserver g_observer = nullptr;

void Step(const char* name) {
  platform::base::StartupMark(name);
  if (g_observer != nullptr) g_observer(name);
}

}  // namespace

void app_startup::SetStepObserverForTests(StepObserver observer) { g_observer = observer; }

CZarvelApp::CZarvelApp() : CWinApp(nullptr) {}

CZarvelApp::~CZarvelApp() = default;

BOOL CZarvelApp::InitInstance() {
  Step("InitCommonControls");
  InitCommonControls();
  Step("CWinApp::InitInstance");
  CWinApp::InitInstance();
  Step("InstallComBlocker");
  InstallComBlocker();
  Step("AfxOleInit");
  AfxOleInit();
  Step("CEnvConfig");
  Singleton<CEnvConfig>::Instance();
  Step("CTextConfig");
  Singleton<CTextConfig>::Instance();
  const CString brand = GetConfigText(u"IDS_VERSION_BROAD_NAME");
  Step("kyupdate_check");
  // Before any window: a setup that does not start is told when the lobby offers the update.
  kyupdate_check(brand.GetString());
  Step("AfxEnableControlContainer");
  AfxEnableControlContainer();
  Step("SetRegistryKey");
  SetRegistryKey(brand.GetString());
  // A stop taken during the start ends it here rather than after a main window was made.
  if (StopSignalTaken()) return FALSE;
  Step("CreateMainWindow");
  HWND main = CreateMainWindow(nullptr);
  if (main == nullptr) return FALSE;
  m_pMainWnd = CWnd::FromHandle(main);
  platform::base::StartupMark("main window created");
  // An idle post comes after the paints and after what was painted went to the display.
  if (m_afterFirstPaint)
    platform::wnd::PostWhenIdle(main, CLobbyDlg::kAfterFirstPaintMessage, 0, 0);
  return TRUE;
}

void CZarvelApp::RunAfterFirstPaint() {
  if (std::function<void()> work = std::exchange(m_afterFirstPaint, nullptr)) work();
}

int CZarvelApp::ExitInstance() {
  DestroyMainWindow();
  m_pMainWnd = nullptr;
  return CWinApp::ExitInstance();
}
