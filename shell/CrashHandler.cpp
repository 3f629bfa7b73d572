// The crash handler's sequence and its one piece of process-wide state. The pieces it calls
// each do one job: CrashStack (the stack), CrashModules (the module map), CrashDumpModule (whom
// to blame), CrashDump and CrashReport (the two files), CrashLaunch (the report program),
// CrashFiles (where the files live and the report lock).
#include "shell/CrashHandler.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/base/known_folders.h"
#include "platform/base/path.h"
#include "shell/CrashDump.h"
#include "shell/CrashDumpModule.h"
#include "shell/CrashFacts.h"
#include "shell/CrashFiles.h"
#include "shell/CrashLaunch.h"
#include "shell/CrashReport.h"
#include "shell/CrashSignal.h"
#include "shell/CrashStack.h"
#include "shell/CrashWriter.h"
#include "shell/LobbyServices.h"

namespace {

constexpr int kSignalCount = sizeof crash::kFatalSignals / sizeof crash::kFatalSignals[0];
constexpr size_t kPath = 4096;
constexpr int kMaxFrames = 64;
constexpr char kExecutableName[] = "Kestrane.exe";
// How long a crashing process waits for the report program to finish rewriting the report.
constexpr int kReportLockWaitMs = 2000;

// Written only by InstallCrashHandler and RestoreCrashFilter (start-up and exit, one thread);
// the signal handler reads what they prepared and writes only its scratch space. Everything is
// preallocated because the handler may not allocate.
struct State {
  CrashPreLaunchHook hook = nullptr;
  char program[kPath] = {};  // empty: nothing to start
  char folder[kPath] = {};
  char exe_path[kPath] = {};
  char command_line[kPath] = {};
  crash::ProcessClock clock;
  crash::DumpModuleChoice dump_module;
  bool installed = false;
  struct sigaction previous[kSignalCount] = {};
  // The handler's scratch space (its alternate stack is small).
  char maps[512 * 1024] = {};
  char argument[8192] = {};
  uint64_t frames[kMaxFrames] = {};
  CrashLaunchInfo launch = {};
};
State g_state;
std::atomic<bool> g_in_handler{false};

void CopyTo(char* out, size_t size, const char* text) {
  size_t n = 0;
  for (; text && text[n] && n + 1 < size; ++n) out[n] = text[n];
  out[n] = '\0';
}

void PrepareClock(crash::ProcessClock* clock) {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  clock->utc_offset = local.tm_gmtoff;
  long ticks = sysconf(_SC_CLK_TCK);
  clock->ticks_per_second = ticks > 0 ? ticks : 100;
  char stat_text[4096];
  crash::ReadFile("/proc/stat", stat_text, sizeof stat_text);
  if (const char* btime = std::strstr(stat_text, "btime ")) {
    int64_t v = 0;
    for (btime += 6; *btime >= '0' && *btime <= '9'; ++btime) v = v * 10 + (*btime - '0');
    clock->boot_time = v;
  }
}

// The dump and the report; true when the dump was written whole.
bool WriteCrashFiles(const crash::CrashFacts& facts) {
  int folder = crash::OpenCrashFolder(g_state.folder);
  if (folder < 0) return false;
  int dump =
      openat(folder, crash::kDumpName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool dumped = dump >= 0 && crash::WriteDump(dump, facts);
  if (dump >= 0) close(dump);

  // Without the lock the report is still written: losing it would be worse than a rare clash.
  int lock = crash::LockReport(folder, kReportLockWaitMs);
  int report = openat(folder, crash::kReportName,
                      O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  crash::WriteReport(report, facts, g_state.dump_module);
  if (report >= 0) {
    fsync(report);  // the report must outlive the process and a machine that goes down with it
    close(report);
  }
  if (lock >= 0) close(lock);
  close(folder);
  return dumped;
}

int Launch(const crash::CrashFacts& facts, void* context) {
  CrashLaunchInfo& launch = g_state.launch;
  launch.pid = facts.pid;
  launch.tid = facts.tid;
  launch.excaddr = reinterpret_cast<int64_t>(context);
  CopyTo(launch.dumpmodule, sizeof launch.dumpmodule, g_state.dump_module.name());
  if (g_state.hook) g_state.hook(&launch);
  if (g_state.program[0] == '\0') return crash::kLaunchStarted;
  crash::Line user;
  user.Dec(GetLobbyUserIdx());
  CopyTo(launch.useridx, sizeof launch.useridx, user.c_str());
  FormatCrashCommandLine(launch, g_state.argument, sizeof g_state.argument);
  return crash::StartReportProgram(g_state.program, g_state.argument);
}

void Handler(int signal, siginfo_t* info, void* context) {
  if (g_in_handler.exchange(true)) {  // a crash inside the handler: give up at once
    ::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  crash::CrashFacts facts;
  facts.signal = signal;
  facts.info = info;
  facts.context = static_cast<const ucontext_t*>(context);
  facts.pid = getpid();
  facts.tid = static_cast<pid_t>(syscall(SYS_gettid));
  crash::ReadFile("/proc/self/maps", g_state.maps, sizeof g_state.maps);
  facts.maps = g_state.maps;
  facts.frame_count =
      crash::CaptureStack(crash::ProgramCounter(facts.context), g_state.frames, kMaxFrames);
  facts.frames = g_state.frames;
  facts.exe_path = g_state.exe_path;
  facts.command_line = g_state.command_line;
  facts.clock = g_state.clock;
  g_state.dump_module.Begin(kExecutableName);

  bool dumped = WriteCrashFiles(facts);
  int code = Launch(facts, context);
  if (code == crash::kLaunchFailed) {
    static const char kMessage[] = "ERROR: Unknown Error! CrashDumper not found!\n";
    crash::WriteAll(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  }
  if (dumped && code == crash::kLaunchStarted) _exit(128 + signal);
  // Otherwise the signal takes its default course when the handler returns (or now, for a
  // signal that was raised rather than caused by the faulting instruction).
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

void ClearCrashParam(CrashLaunchInfo* info) {
  if (info) info->param[0] = '\0';
}

void InstallCrashHandler(CrashPreLaunchHook hook, const WCHAR* program_path) {
  g_state.hook = hook;
  std::string program = program_path ? platform::NativePath(program_path)
                                     : platform::ExecutableDir() + "/CrashDumper.exe";
  struct stat st;
  bool present = stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  CopyTo(g_state.program, kPath, present ? program.c_str() : "");
  std::string temp = platform::TempDir();
  std::string folder = temp.empty() ? std::string() : temp + "/" + crash::kFolderName;
  CopyTo(g_state.folder, kPath, folder.c_str());
  if (!folder.empty()) crash::MakeCrashFolder(g_state.folder);
  std::string exe = platform::ExecutablePath();
  CopyTo(g_state.exe_path, kPath, exe.c_str());
  CopyTo(g_state.launch.apppath, sizeof g_state.launch.apppath, exe.c_str());
  size_t n = crash::ReadFile("/proc/self/cmdline", g_state.command_line, kPath);
  for (size_t i = 0; i + 1 < n; ++i)
    if (g_state.command_line[i] == '\0') g_state.command_line[i] = ' ';
  g_state.dump_module.FindOwnModules(platform::ExecutableDir());
  PrepareClock(&g_state.clock);
  crash::PrepareStackCapture();

  if (g_state.installed) return;
  static char alt_stack[256 * 1024];
  stack_t stack{};
  stack.ss_sp = alt_stack;
  stack.ss_size = sizeof alt_stack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = Handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i)
    sigaction(crash::kFatalSignals[i], &action, &g_state.previous[i]);
  g_state.installed = true;
}

void RestoreCrashFilter() {
  if (!g_state.installed) return;
  for (int i = 0; i < kSignalCount; ++i)
    sigaction(crash::kFatalSignals[i], &g_state.previous[i], nullptr);
  g_state.installed = false;
}
