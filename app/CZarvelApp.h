// CZarvelApp: the application object. InitInstance brings the process up in a fixed order and
// creates the main window (or runs install-report mode instead); ExitInstance takes the main
// window down again. A normal close ends the message loop with code 18, which becomes the
// process's exit code. UI thread only.
#pragma once

#include <functional>

#include "platform/wnd/CWinApp.h"

class CZarvelApp : public CWinApp {
 public:
  CZarvelApp();
  ~CZarvelApp() override;

  // 1 common controls, 2 the base, 3 the COM class blocker (before OLE and any browser), 4 OLE
  // (result ignored), 5 the site configuration, 6 the text table, 7 the update check (it needs
  // the text table; a waiting verified setup may end the process here), 8 control containment,
  // 9 the registry key, 10 the main window. TRUE when the main window exists.
  BOOL InitInstance() override;
  int ExitInstance() override;

  // Work that the first window does not need, started once it has been painted and shown (the
  // first moment the message loop has nothing else to do). Set before AfxWinMain.
  void SetAfterFirstPaint(std::function<void()> work) { m_afterFirstPaint = std::move(work); }
  // Runs that work once (the main window calls it).
  void RunAfterFirstPaint();

 private:
  std::function<void()> m_afterFirstPaint;
};

namespace app_startup {
// Called with the name of each start-up step just before it runs (tests).
using StepObserver = void (*)(const char* step);
void SetStepObserverForTests(StepObserver observer);
}  // namespace app_startup
