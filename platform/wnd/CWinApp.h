// CWinApp: the application object. The program derives its own class, makes exactly one
// instance (usually a global) and hands it to AfxWinMain from main():
//
//   AfxWinMain records the command line, listens for same-user peers (peer_link.h) until it
//   returns, calls InitInstance; when that answers FALSE it calls
//   ExitInstance and returns its result, otherwise it returns Run(): the message loop until
//   WM_QUIT, followed by ExitInstance, whose result (the quit message's code by default) becomes
//   the process's exit code.
//
// The window layer does not show anything by itself: a program that wants its windows on the
// desktop attaches the presenter (platform/present) before calling AfxWinMain.
//
// Ownership: the object does not own m_pMainWnd; the program creates and destroys its main
// window. Only one CWinApp exists at a time (AfxGetApp answers the latest constructed one).
// UI thread only.
#pragma once

#include "platform/base/CString.h"
#include "platform/wnd/CWnd.h"

class CWinApp {
 public:
  explicit CWinApp(LPCTSTR app_name = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance();  // TRUE
  // The message loop (each message goes through the windows' PreTranslateMessage) until
  // WM_QUIT; then returns ExitInstance().
  virtual int Run();
  // The code of the WM_QUIT that ended Run; 0 when there was none.
  virtual int ExitInstance();

  // Recorded only: per-user settings live in the layer's registry store either way.
  void SetRegistryKey(LPCTSTR company);
  const CString& GetRegistryKey() const { return m_strRegistryKey; }
  const CString& GetAppName() const { return m_strAppName; }

  CWnd* m_pMainWnd = nullptr;

 protected:
  int m_nQuitCode = 0;

 private:
  CString m_strAppName;
  CString m_strRegistryKey;
};

CWinApp* AfxGetApp();
// COM for the program: CoInitialize of the layer. TRUE on success.
BOOL AfxOleInit();
// Controls are hosted directly; only the call is recorded (AfxControlContainerEnabled).
void AfxEnableControlContainer();
bool AfxControlContainerEnabled();
// The program's entry point on top of main(): see the class comment.
int AfxWinMain(CWinApp& app, int argc, char** argv);
