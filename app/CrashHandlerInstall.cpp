// The crash handler is in place before the program's entry function runs and goes with the
// exit handlers, like the client's other process-wide objects.
#include "shell/CrashHandler.h"

namespace {

struct CrashHandlerInstall {
  CrashHandlerInstall() { InstallCrashHandler(ClearCrashParam, nullptr); }
  ~CrashHandlerInstall() { RestoreCrashFilter(); }
};

const CrashHandlerInstall crash_handler_install;

}  // namespace
