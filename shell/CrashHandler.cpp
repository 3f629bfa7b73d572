#include "shell/CrashHandler.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/base/known_folders.h"
#include "platform/base/path.h"
#include "shell/CrashWriter.h"
#include "shell/LobbyServices.h"

extern char** environ;

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr const char* kExcluded[] = {"ImageOle.dll", "mfc100u.dll", "msvcp100.dll",
                                     "msvcr100.dll"};
constexpr const char kDashes[] = "-----------------------------------------------------";
constexpr size_t kPath = 4096;
constexpr int kMaxOwnModules = 64;
constexpr int kMaxFrames = 64;

// Everything the handler reads is prepared here at install time.
struct State {
  CrashPreLaunchHook hook = nullptr;
  char program[kPath] = {};  // empty: nothing to start
  char folder[kPath] = {};
  char exe_path[kPath] = {};
  char command_line[kPath] = {};
  char own_modules[kMaxOwnModules][256] = {};
  int own_module_count = 0;
  long utc_offset = 0;  // seconds east of UTC, for the report's local time
  long ticks_per_second = 100;
  long long boot_time = 0;  // seconds since 1970
  bool installed = false;
  struct sigaction previous[kSignalCount] = {};
  stack_t alt_stack = {};
  // Scratch space of the handler (the alternate stack is small).
  char maps[512 * 1024] = {};
  char scratch[8192] = {};
  char arg[8192] = {};
  void* frames[kMaxFrames] = {};
  CrashLaunchInfo launch = {};
  crash::Line line;
};
State g_state;
std::atomic<bool> g_in_handler{false};

void CopyTo(char* out, size_t size, const std::string& text) {
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}
void CopyTo(char* out, size_t size, const char* text) {
  size_t n = 0;
  for (; text && text[n] && n + 1 < size; ++n) out[n] = text[n];
  out[n] = '\0';
}

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

// Own libraries: the shared libraries beside the executable, apart from the excluded names
// (compared exactly, letter case included).
void FindOwnModules() {
  g_state.own_module_count = 0;
  DIR* dir = opendir(platform::ExecutableDir().c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (!EndsWith(name, ".so") && !EndsWith(name, ".dll")) continue;
    bool excluded = false;
    for (const char* e : kExcluded) excluded = excluded || name == e;
    struct stat st;
    std::string full = platform::ExecutableDir() + "/" + name;
    if (excluded || stat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (g_state.own_module_count == kMaxOwnModules) break;
    CopyTo(g_state.own_modules[g_state.own_module_count++], 256, name);
  }
  closedir(dir);
}

// The folder for the crash files: ours, mode 0700, not a link.
bool MakeFolder(const char* path) {
  if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

int OpenFolder() {
  if (!MakeFolder(g_state.folder)) return -1;
  int fd = open(g_state.folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) fchmod(fd, 0700);
  return fd;
}

// ---- Locating addresses in the loaded modules (from /proc/self/maps). --------------------

struct Mapping {
  uint64_t start, end, offset;
  const char* perms;  // 4 characters
  const char* path;   // up to the end of the line
  size_t path_length;
};

uint64_t ParseHex(const char*& p) {
  uint64_t v = 0;
  for (;; ++p) {
    char c = *p;
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return v;
    v = v * 16 + static_cast<uint64_t>(d);
  }
}

// Parses the line at 'p'; returns the next line or null at the end.
const char* NextMapping(const char* p, Mapping* m) {
  if (!p || !*p) return nullptr;
  m->start = ParseHex(p);
  if (*p == '-') ++p;
  m->end = ParseHex(p);
  if (*p == ' ') ++p;
  m->perms = p;
  p += 4;
  if (*p == ' ') ++p;
  m->offset = ParseHex(p);
  // Skip the device and inode fields.
  for (int field = 0; field < 2; ++field) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ' && *p != '\n') ++p;
  }
  while (*p == ' ') ++p;
  m->path = p;
  while (*p && *p != '\n') ++p;
  m->path_length = static_cast<size_t>(p - m->path);
  return *p == '\n' ? p + 1 : p;
}

bool Locate(uint64_t address, Mapping* found) {
  Mapping m;
  for (const char* p = g_state.maps; (p = NextMapping(p, &m));)
    if (address >= m.start && address < m.end && m.path_length > 0 && m.path[0] == '/') {
      *found = m;
      return true;
    }
  return false;
}

// Offers a located module to the choice of the module to blame.
void OfferDumpModule(const Mapping& m, bool* chosen) {
  if (*chosen) return;
  size_t slash = 0;
  for (size_t i = 0; i < m.path_length; ++i)
    if (m.path[i] == '/') slash = i + 1;
  size_t length = m.path_length - slash;
  if (length == 0 || length >= 256) return;
  for (int i = 0; i < g_state.own_module_count; ++i)
    if (std::strlen(g_state.own_modules[i]) == length &&
        std::memcmp(g_state.own_modules[i], m.path + slash, length) == 0) {
      CopyTo(g_state.launch.dumpmodule, sizeof g_state.launch.dumpmodule, g_state.own_modules[i]);
      *chosen = true;
      return;
    }
}

// " 0x<address> [<perms>]:0x<offset> <path>" or " 0x<address> [UNKNOWN]".
void AppendLocation(crash::Line& line, uint64_t address, bool* chosen) {
  Mapping m;
  line.Str("0x").Hex(address, 8);
  if (Locate(address, &m)) {
    line.Str(" [").Str(m.perms, 4).Str("]:0x").Hex(address - m.start + m.offset, 8).Char(' ');
    line.Str(m.path, m.path_length);
    OfferDumpModule(m, chosen);
  } else {
    line.Str(" [UNKNOWN]");
  }
}

// ---- The report. ---------------------------------------------------------------------------

void Emit(int fd) {
  crash::Line& line = g_state.line;
  line.Str("\r\n");
  crash::WriteUtf16(fd, line.data(), line.size());
  line.Clear();
}

void AppendTime(crash::Line& line, int64_t seconds, int millis) {
  crash::CivilTime t = crash::CivilFromSeconds(seconds);
  line.Dec(t.hour, 2).Char(':').Dec(t.minute, 2).Char(':').Dec(t.second, 2).Char('.');
  line.Dec(millis, 3).Char(' ').Dec(t.day).Char('/').Dec(t.month).Char('/').Dec(t.year);
  line.Str(" (D/M/Y)");
}

struct Registers {
  const char* name;
  int index;
};
#if defined(__x86_64__)
constexpr Registers kRegisters[] = {
    {" RAX    ", REG_RAX}, {" RBX    ", REG_RBX}, {" RCX    ", REG_RCX}, {" RDX    ", REG_RDX},
    {" RSI    ", REG_RSI}, {" RDI    ", REG_RDI}, {" RIP    ", REG_RIP}, {" RSP    ", REG_RSP},
    {" RBP    ", REG_RBP}, {" R8     ", REG_R8},  {" R9     ", REG_R9},  {" R10    ", REG_R10},
    {" R11    ", REG_R11}, {" R12    ", REG_R12}, {" R13    ", REG_R13}, {" R14    ", REG_R14},
    {" R15    ", REG_R15}, {" Flags  ", REG_EFL},
};
uint64_t ProgramCounter(const ucontext_t* uc) { return static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]); }
#else
uint64_t ProgramCounter(const ucontext_t*) { return 0; }
#endif

void WriteThreads(int fd) {
  crash::Line& line = g_state.line;
  int dir = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    line.Str(" Failed to read the threads, Error:").Dec(errno);
    Emit(fd);
    return;
  }
  line.Str("\r\nThreads:");
  Emit(fd);
  char entries[4096];
  for (;;) {
    long n = syscall(SYS_getdents64, dir, entries, sizeof entries);
    if (n <= 0) break;
    for (long pos = 0; pos < n;) {
      auto* d = reinterpret_cast<struct dirent64*>(entries + pos);
      pos += d->d_reclen;
      if (d->d_name[0] < '0' || d->d_name[0] > '9') continue;
      crash::Line path;
      path.Str("/proc/self/task/").Str(d->d_name).Str("/stat");
      if (crash::ReadFile(path.c_str(), g_state.scratch, sizeof g_state.scratch) == 0) continue;
      // Fields after the command name: 3 state ... 14 utime, 15 stime, 18 priority, 19 nice,
      // 22 start time.
      const char* p = std::strrchr(g_state.scratch, ')');
      int64_t field[23] = {};
      for (int i = 3; p && i <= 22; ++i) {
        while (*p && *p != ' ') ++p;
        while (*p == ' ') ++p;
        bool negative = *p == '-';
        if (negative) ++p;
        int64_t v = 0;
        while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
        field[i] = negative ? -v : v;
      }
      int64_t tid = 0;
      for (const char* c = d->d_name; *c; ++c) tid = tid * 10 + (*c - '0');
      line.Str("  Thread ID: 0x").Hex(static_cast<uint64_t>(tid), 8);
      Emit(fd);
      line.Str("  Priority Level: ").Dec(field[18]);
      Emit(fd);
      line.Str("  Delta Priority: ").Dec(field[19]);
      Emit(fd);
      line.Str("  Creation Time: ");
      AppendTime(line, g_state.boot_time + field[22] / g_state.ticks_per_second,
                 static_cast<int>(field[22] % g_state.ticks_per_second * 1000 /
                                  g_state.ticks_per_second));
      Emit(fd);
      line.Str("  Kernel Time (Seconds): ").Dec(field[15] / g_state.ticks_per_second);
      Emit(fd);
      line.Str("  User Time: (Seconds) ").Dec(field[14] / g_state.ticks_per_second);
      Emit(fd);
      Emit(fd);
    }
  }
  close(dir);
}

void WriteModules(int fd) {
  crash::Line& line = g_state.line;
  line.Str("Modules:");
  Emit(fd);
  Mapping m, first{};
  const char* p = g_state.maps;
  bool open_module = false;
  uint64_t last_end = 0;
  auto flush = [&] {
    if (!open_module) return;
    size_t slash = 0;
    for (size_t i = 0; i < first.path_length; ++i)
      if (first.path[i] == '/') slash = i + 1;
    line.Str(" Name: ").Str(first.path + slash, first.path_length - slash);
    Emit(fd);
    line.Str(" Path: ").Str(first.path, first.path_length);
    Emit(fd);
    line.Str(" HMODULE: ").Hex(first.start, 8);
    Emit(fd);
    line.Str(" Size: ").UDec(last_end - first.start);
    Emit(fd);
  };
  while ((p = NextMapping(p, &m))) {
    if (m.path_length == 0 || m.path[0] != '/') continue;
    if (open_module && m.path_length == first.path_length &&
        std::memcmp(m.path, first.path, m.path_length) == 0) {
      last_end = m.end;
      continue;
    }
    flush();
    first = m;
    last_end = m.end;
    open_module = true;
  }
  flush();
}

void WriteReport(int folder, int signal, const siginfo_t* info, const ucontext_t* uc,
                 int frame_count, int first_frame) {
  int fd = openat(folder, "Errorcode.exception",
                  O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  // Without the file every line is lost; the rest goes on.
  crash::Line& line = g_state.line;
  bool chosen = false;
  line.Str(kDashes);
  Emit(fd);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  line.Str("Time of Exception: ");
  AppendTime(line, now.tv_sec + g_state.utc_offset, static_cast<int>(now.tv_nsec / 1000000));
  Emit(fd);
  line.Str("Exception Code: 0x").Hex(static_cast<uint64_t>(signal), 8);
  Emit(fd);
  if (signal == SIGSEGV || signal == SIGBUS) {
    bool write_access = false;
#if defined(__x86_64__)
    write_access = uc && (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#endif
    line.Str(write_access ? "Access Violation Exception: Due to the thread attempting to write "
                            "to an inaccessible address"
                          : "Access Violation Exception: Due to the thread attempting to read "
                            "from an inaccessible address");
    Emit(fd);
    line.Str("Access Violation Address: 0x").Hex(reinterpret_cast<uint64_t>(info->si_addr), 8);
    Emit(fd);
  }
  line.Str("Exception is noncontinuable");
  Emit(fd);
  line.Str("Exception Address Details: ");
  AppendLocation(line, uc ? ProgramCounter(uc) : 0, &chosen);
  Emit(fd);
  line.Str("Process Path: ").Str(g_state.exe_path);
  Emit(fd);
  ssize_t cwd = readlink("/proc/self/cwd", g_state.scratch, sizeof g_state.scratch - 1);
  line.Str("Current Directory: ").Str(g_state.scratch, cwd > 0 ? static_cast<size_t>(cwd) : 0);
  Emit(fd);
  line.Str("Command Line: ").Str(g_state.command_line);
  Emit(fd);
  line.Str("Process ID: 0x").Hex(static_cast<uint64_t>(getpid()), 8);
  Emit(fd);
  line.Str("Thread ID where exception has occurred: 0x")
      .Hex(static_cast<uint64_t>(syscall(SYS_gettid)), 8);
  Emit(fd);
  WriteThreads(fd);
  WriteModules(fd);
  line.Str("\r\nRegisters:");
  Emit(fd);
#if defined(__x86_64__)
  for (const Registers& r : kRegisters) {
    line.Str(r.name).Hex(uc ? static_cast<uint64_t>(uc->uc_mcontext.gregs[r.index]) : 0, 16);
    Emit(fd);
  }
#else
  line.Str(" not available on this machine");
  Emit(fd);
#endif
  line.Str("\r\nCall Stack:");
  Emit(fd);
  for (int i = first_frame; i < frame_count; ++i) {
    line.Char(' ');
    AppendLocation(line, reinterpret_cast<uint64_t>(g_state.frames[i]), &chosen);
    Emit(fd);
  }
  line.Str(kDashes);
  Emit(fd);
  if (fd >= 0) {
    fsync(fd);  // the report must outlive the process and a machine that goes down with it
    close(fd);
  }
}

// ---- The dump: our own text format. ---------------------------------------------------------

bool WriteDump(int folder, int signal, const siginfo_t* info, const ucontext_t* uc,
               int frame_count, int first_frame) {
  int fd = openat(folder, "dumpInpro.dmp", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                  0600);
  if (fd < 0) return false;
  bool ok = true;
  crash::Line line;
  auto put = [&] {
    line.Char('\n');
    ok = crash::WriteAll(fd, line.data(), line.size()) && ok;
    line.Clear();
  };
  line.Str("PLINOVO CRASH DUMP 1");
  put();
  line.Str("signal ").Dec(signal).Str(" code ").Dec(info->si_code).Str(" address 0x");
  line.Hex(reinterpret_cast<uint64_t>(info->si_addr));
  put();
  line.Str("pid ").Dec(getpid()).Str(" tid ").Dec(syscall(SYS_gettid));
  put();
  line.Str("registers");
  put();
#if defined(__x86_64__)
  for (const Registers& r : kRegisters) {
    line.Str(r.name).Hex(uc ? static_cast<uint64_t>(uc->uc_mcontext.gregs[r.index]) : 0, 16);
    put();
  }
#endif
  line.Str("backtrace");
  put();
  for (int i = first_frame; i < frame_count; ++i) {
    line.Str(" 0x").Hex(reinterpret_cast<uint64_t>(g_state.frames[i]), 16);
    put();
  }
  line.Str("modules");
  put();
  ok = crash::WriteAll(fd, g_state.maps, std::strlen(g_state.maps)) && ok;
  close(fd);
  return ok;
}

// ---- Starting the report program. ------------------------------------------------------------

// 0 started or nothing to start, 1023 the start failed.
int Launch() {
  if (g_state.hook) g_state.hook(&g_state.launch);
  if (g_state.program[0] == '\0') return 0;
  crash::Line user;
  user.Dec(GetLobbyUserIdx());
  CopyTo(g_state.launch.useridx, sizeof g_state.launch.useridx, user.c_str());
  FormatCrashCommandLine(g_state.launch, g_state.arg, sizeof g_state.arg);
  char* argv[] = {g_state.program, g_state.arg, nullptr};
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return 1023;
  pid_t pid = _Fork();
  if (pid == 0) {
    execve(g_state.program, argv, environ);
    int error = errno;
    crash::WriteAll(report[1], reinterpret_cast<const char*>(&error), sizeof error);
    _exit(127);
  }
  close(report[1]);
  int error = 0;
  ssize_t n = pid < 0 ? 1 : 0;
  while (pid > 0 && (n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  return n == 0 ? 0 : 1023;  // end of file without a word: the program runs
}

void Handler(int signal, siginfo_t* info, void* context) {
  if (g_in_handler.exchange(true)) {  // a crash inside the handler: give up at once
    ::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  const auto* uc = static_cast<const ucontext_t*>(context);
  crash::ReadFile("/proc/self/maps", g_state.maps, sizeof g_state.maps);
  int frame_count = backtrace(g_state.frames, kMaxFrames);
  // Start the stack at the faulting frame; the frames above are the handler's own.
  int first_frame = 0;
  const uint64_t pc = uc ? ProgramCounter(uc) : 0;
  for (int i = 0; i < frame_count; ++i)
    if (reinterpret_cast<uint64_t>(g_state.frames[i]) == pc) first_frame = i;

  int folder = OpenFolder();
  bool dumped = folder >= 0 && WriteDump(folder, signal, info, uc, frame_count, first_frame);
  if (folder >= 0) WriteReport(folder, signal, info, uc, frame_count, first_frame);
  if (folder >= 0) close(folder);

  CrashLaunchInfo& launch = g_state.launch;
  launch.pid = getpid();
  launch.tid = static_cast<int>(syscall(SYS_gettid));
  launch.excaddr = reinterpret_cast<int64_t>(context);
  int code = Launch();
  if (code == 1023) {
    static const char kMessage[] = "ERROR: Unknown Error! CrashDumper not found!\n";
    crash::WriteAll(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  }
  if (dumped && code == 0) _exit(128 + signal);
  // Otherwise the signal takes its default course when the handler returns (or now, for a
  // signal that was raised rather than caused by the faulting instruction).
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

void ClearCrashParam(CrashLaunchInfo* info) {
  if (info) info->param[0] = '\0';
}

size_t FormatCrashCommandLine(const CrashLaunchInfo& info, char* out, size_t size) {
  crash::Line line;
  line.Str("pid=").Dec(info.pid).Str(";tid=").Dec(info.tid).Str(";excaddr=").Dec(info.excaddr);
  line.Str(";param=").Str(info.param).Str(";apppath=").Str(info.apppath);
  line.Str(";useridx=").Str(info.useridx).Str(";dumpmodule=").Str(info.dumpmodule);
  if (size == 0) return 0;
  size_t n = line.size() < size - 1 ? line.size() : size - 1;
  std::memcpy(out, line.data(), n);
  out[n] = '\0';
  return n;
}

void InstallCrashHandler(CrashPreLaunchHook hook, const WCHAR* program_path) {
  g_state.hook = hook;
  std::string program = program_path ? platform::NativePath(program_path)
                                     : platform::ExecutableDir() + "/CrashDumper.exe";
  struct stat st;
  CopyTo(g_state.program, kPath,
         stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? program : std::string());
  std::string temp = platform::TempDir();
  CopyTo(g_state.folder, kPath, temp.empty() ? std::string() : temp + "/zelmodumps");
  if (!temp.empty()) MakeFolder(g_state.folder);
  std::string exe = platform::ExecutablePath();
  CopyTo(g_state.exe_path, kPath, exe);
  CopyTo(g_state.launch.apppath, sizeof g_state.launch.apppath, exe);
  CopyTo(g_state.launch.dumpmodule, sizeof g_state.launch.dumpmodule, "Kestrane.exe");
  size_t n = crash::ReadFile("/proc/self/cmdline", g_state.command_line, kPath);
  for (size_t i = 0; i + 1 < n; ++i)
    if (g_state.command_line[i] == '\0') g_state.command_line[i] = ' ';
  FindOwnModules();

  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  g_state.utc_offset = local.tm_gmtoff;
  long ticks = sysconf(_SC_CLK_TCK);
  g_state.ticks_per_second = ticks > 0 ? ticks : 100;
  char stat_text[4096];
  crash::ReadFile("/proc/stat", stat_text, sizeof stat_text);
  if (const char* btime = std::strstr(stat_text, "btime ")) {
    long long v = 0;
    for (btime += 6; *btime >= '0' && *btime <= '9'; ++btime) v = v * 10 + (*btime - '0');
    g_state.boot_time = v;
  }
  // backtrace() loads its unwinder on first use, which is not safe inside the handler.
  void* warm[2];
  backtrace(warm, 2);

  if (g_state.installed) return;
  static char alt_stack[256 * 1024];
  g_state.alt_stack.ss_sp = alt_stack;
  g_state.alt_stack.ss_size = sizeof alt_stack;
  g_state.alt_stack.ss_flags = 0;
  sigaltstack(&g_state.alt_stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = Handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_state.previous[i]);
  g_state.installed = true;
}

void RestoreCrashFilter() {
  if (!g_state.installed) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_state.previous[i], nullptr);
  g_state.installed = false;
}
