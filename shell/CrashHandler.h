// The crash handler: when the client dies of a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT) it writes a dump ("dumpInpro.dmp": signal, registers, backtrace and the loaded
// modules, in our own text format) and appends a crash report ("Errorcode.exception", UTF-16LE
// lines ending in CR LF) in the folder "zelmodumps" of the user's temporary folder, then starts
// the crash-report program "CrashDumper.exe" beside the executable (when it was there at
// install time) with one argument:
//   "pid=%d;tid=%d;excaddr=%d;param=%s;apppath=%s;useridx=%s;dumpmodule=%s"
// and ends the process with exit code 128 + the signal number. When no dump could be written,
// or the report program could not be started, the signal takes its default course instead.
// The report gives each frame of the crashing thread as module and offset; the report program
// ("CrashDumper.exe", tools/crashdumper) then adds function names and source lines from the
// modules' debug information, which cannot be read safely inside a signal handler.
//
// The handler runs on an alternate stack (for the installing thread, so that a stack overflow
// there is still reported) and uses only async-signal-safe calls: paths, lists and buffers are
// prepared by InstallCrashHandler, files are written with write(2), the report program is
// started with _Fork and execve. Files are opened without following links, in a folder owned
// by the user with mode 0700.
//
// InstallCrashHandler and RestoreCrashFilter belong to start-up and exit (one thread).
#pragma once

#include <cstdint>

#include "platform/base/win_types.h"

struct CrashLaunchInfo {
  int pid;
  int tid;               // the thread that received the signal
  int64_t excaddr;       // address of the signal's context record in the crashed process
  char param[256];       // set by the pre-launch hook
  char apppath[4096];    // the executable's full path
  char useridx[24];      // the logged-in user's number, decimal
  char dumpmodule[256];  // own library to blame, else the executable's name
};

// Called in the signal handler just before the launch: it must be async-signal-safe.
using CrashPreLaunchHook = void (*)(CrashLaunchInfo* info);

// The client's hook: clears param.
void ClearCrashParam(CrashLaunchInfo* info);

// 'program_path' (Windows form) or, when null, "CrashDumper.exe" in the executable's folder;
// a program that does not exist now is never started. Installs the signal handlers once;
// later calls only change the hook and the program.
void InstallCrashHandler(CrashPreLaunchHook hook, const WCHAR* program_path);
// Puts back the signal handlers that were there before.
void RestoreCrashFilter();

// The report program's argument for 'info'; the length written (without the terminator), cut
// to 'size'. Async-signal-safe.
size_t FormatCrashCommandLine(const CrashLaunchInfo& info, char* out, size_t size);
