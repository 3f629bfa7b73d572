/*
 * Runs a private Xvfb server for the process and times the message loop that draws on it. The
 * constructor claims a display number, starts the server and changes the environment only once the
 * server's socket and lock file prove the number is its own; the destructor stops that same
 * process. RunShownLoop brackets each turn with StartStep and EndStep, which keep only the
 * costliest turn in the caller's LongestStep, and Show and Detail turn that into text.
 */
#include "bench/display/XvfbDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "bench/common/BenchMeasure.h"
#include "platform/wnd/wnd.h"

extern char** environ;

namespace bench {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Whether the display's lock file names `pid`: two benchmarks starting at once may both find
// a number free, and the socket then belongs to whichever server took the lock.
bool OwnsLock(pid_t pid, const std::string& lock) {
  // The read skips the padding before the number. A lock that is missing or holds no number fails
  // the read and counts as not owned.
  std::ifstream in(lock);
  long owner = 0;
  return static_cast<bool>(in >> owner) && owner == pid;
}

// Waits up to five seconds for the server's socket; false when the server ended first or the
// display is another server's.
bool WaitForSocket(pid_t pid, const std::string& socket, const std::string& lock) {
  for (int i = 0; i < 100; ++i) {
    if (Exists(socket)) return OwnsLock(pid, lock);
    int status = 0;
    // With WNOHANG this returns 0 at once while the server runs, so a server that exits early ends
    // the wait before the five seconds are up.
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last look, for a socket that appeared during the final sleep.
  return Exists(socket) && OwnsLock(pid, lock);
}

// Asks with SIGTERM first, so that the server can remove its socket and lock, and polls for 50 x
// 100 ms = 5 s. SIGKILL cannot be ignored, so the blocking wait after it is enough to reap the
// process.
void Stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

XvfbDisplay::XvfbDisplay() {
  // Above the numbers the shell benchmarks and the real-window test pick from.
  for (int n = 191; n < 240; ++n) {
    const std::string number = std::to_string(n);
    const std::string socket = "/tmp/.X11-unix/X" + number;
    const std::string lock = "/tmp/.X" + number + "-lock";
    // Either file alone marks the number as taken, even when a dead server left it behind.
    if (Exists(socket) || Exists(lock)) continue;
    const std::string display = ":" + number;
    char* argv[] = {const_cast<char*>("Xvfb"),        const_cast<char*>(display.c_str()),
                    const_cast<char*>("-screen"),     const_cast<char*>("0"),
                    const_cast<char*>("1280x800x24"), const_cast<char*>("-nolisten"),
                    const_cast<char*>("tcp"),         nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server's own output would otherwise mix with the benchmark's printed figures.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return;  // no Xvfb on this machine
    if (!WaitForSocket(pid, socket, lock)) {
      Stop(pid);
      continue;
    }
    // Set only on success: after any other way out pid_ stays -1 and ok() is false.
    pid_ = pid;
    name_ = display;
    ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("PLINOVO_HEADLESS");
    return;
  }
}

XvfbDisplay::~XvfbDisplay() {
  // The check matters: kill with -1 would signal every process this user may signal.
  if (pid_ > 0) Stop(pid_);
}

std::string LongestStep::Show() const {
  char text[64];
  if (idle)
    std::snprintf(text, sizeof text, "%.1f ms (idle work)", cpu_ms);
  else
    std::snprintf(text, sizeof text, "%.1f ms (message 0x%x)", cpu_ms, message);
  return text;
}

std::string LongestStep::Detail() const {
  char text[256];
  if (idle)
    std::snprintf(text, sizeof text, "%.1f ms (idle work; %.1f ms real, %ld minor faults, %ld major; at %.6f s)",
                  cpu_ms, wall_ms, minor_faults, major_faults, started_s);
  else
    std::snprintf(text, sizeof text,
                  "%.1f ms (message 0x%x to %s, wParam 0x%llx; %.1f ms real, %ld minor faults, "
                  "%ld major; at %.6f s)",
                  cpu_ms, message, window_class.empty() ? "no window" : window_class.c_str(),
                  wparam, wall_ms, minor_faults, major_faults, started_s);
  return text;
}

namespace {

struct StepStart {
  int64_t cpu_ns;
  std::chrono::steady_clock::time_point wall;
  long minor, major;
};

StepStart StartStep() {
  rusage usage{};
  // These fault counts are running totals for the calling thread, so EndStep must run on the same
  // thread and subtract them.
  getrusage(RUSAGE_THREAD, &usage);
  return {ThreadCpuNs(), std::chrono::steady_clock::now(), usage.ru_minflt, usage.ru_majflt};
}

// Notes a step that ended now; the window's class is read only for a new longest step.
void EndStep(LongestStep* longest, const StepStart& start, const MSG* msg) {
  const double cpu_ms = double(ThreadCpuNs() - start.cpu_ns) / 1e6;
  // A tie keeps the earlier step. For example, 3,200,000 ns is 3.2 ms and does not replace a
  // recorded 3.2 ms.
  if (cpu_ms <= longest->cpu_ms) return;
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  // Note clears the whole record first, so the fields below must be filled in after it.
  longest->Note(cpu_ms, msg ? msg->message : WM_NULL, msg == nullptr);
  longest->wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start.wall)
          .count();
  longest->started_s =
      std::chrono::duration<double>(start.wall.time_since_epoch()).count();
  longest->minor_faults = usage.ru_minflt - start.minor;
  longest->major_faults = usage.ru_majflt - start.major;
  // The handler may have destroyed its window; the class then stays empty and Detail prints "no
  // window".
  if (msg && msg->hwnd && IsWindow(msg->hwnd)) {
    WCHAR name[64] = {};
    const int n = GetClassNameW(msg->hwnd, name, 64);
    for (int i = 0; i < n; ++i)
      longest->window_class.push_back(name[i] < 128 ? char(name[i]) : '?');
  }
  if (msg) longest->wparam = static_cast<unsigned long long>(msg->wParam);
}

}  // namespace

void RunShownLoop(std::chrono::milliseconds limit, const std::function<bool()>& done,
                  const DispatchObserver& observer, LongestStep* longest) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  MSG msg;
  // Both conditions are checked only between steps, so a running handler is never cut short. An
  // empty `done` leaves just the time limit.
  while (std::chrono::steady_clock::now() < deadline && !(done && done())) {
    // Taken before the peek, so the cost of fetching a message counts towards that message.
    const StepStart start = StartStep();
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return;
      if (observer) observer(msg.message, false);
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (observer) observer(msg.message, true);
      if (longest) EndStep(longest, start, &msg);
      continue;
    }
    // Sleeping uses no CPU time, so a long wait does not make a long step, though wall_ms includes
    // it.
    WaitMessage();
    if (longest) EndStep(longest, start, nullptr);
  }
}

}  // namespace bench
