/*
 * Keeps the process-wide application pointer and runs start-up, message loop and exit in a fixed
 * order. The constructor publishes the object, AfxWinMain drives it, and Run passes the loop's
 * exit code to ExitInstance through m_nQuitCode.
 */
#include "platform/wnd/CWinApp.h"

#include "platform/base/com.h"
#include "platform/base/command_line.h"
#include "platform/wnd/peer_link.h"

namespace {
CWinApp* g_app = nullptr;
bool g_control_container = false;
}  // namespace

CWinApp::CWinApp(LPCTSTR app_name) : m_strAppName(app_name) { g_app = this; }

CWinApp::~CWinApp() {
  // An older object that dies after a newer one was built must not clear the newer one's pointer.
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
  m_nQuitCode = platform::wnd::RunMessageLoop();
  return ExitInstance();
}

int CWinApp::ExitInstance() { return m_nQuitCode; }

void CWinApp::SetRegistryKey(LPCTSTR company) { m_strRegistryKey = company; }

CWinApp* AfxGetApp() { return g_app; }

BOOL AfxOleInit() { return SUCCEEDED(CoInitialize(nullptr)) ? TRUE : FALSE; }

void AfxEnableControlContainer() { g_control_container = true; }

bool AfxControlContainerEnabled() { return g_control_container; }

int AfxWinMain(CWinApp& app, int argc, char** argv) {
  SetCommandLineArgs(argc, argv);
  // Another copy of the program started by the same user may hand its request over to ours.
  platform::wnd::ListenForPeers();
  const int code = app.InitInstance() ? app.Run() : app.ExitInstance();
  platform::wnd::StopListeningForPeers();
  return code;
}
