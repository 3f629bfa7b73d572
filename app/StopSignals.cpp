#include "app/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "client/MainWindowHandle.h"
#include "platform/base/worker_threads.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/wnd_messages.h"

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Written by the program's end instead of a signal's number: the watcher leaves.
constexpr unsigned char kEndWatching = 0;

int g_readEnd = -1;
int g_writeEnd = -1;
volatile sig_atomic_t g_stopsSeen = 0;
std::atomic<int> g_stopsForwarded{0};

void OnStopSignal(int number) {
  const sig_atomic_t seen = g_stopsSeen;
  g_stopsSeen = seen + 1;
  if (seen != 0) {
    // The close asked for by the first one did not end the program: end it now.
    ::signal(number, SIG_DFL);
    ::raise(number);
    return;
  }
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t n = ::write(g_writeEnd, &byte, 1);
  errno = saved;
}

void WatchStops(int read_end, int quit_code) {
  unsigned char number = 0;
  for (;;) {
    const ssize_t n = ::read(read_end, &number, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return;  // the pipe is gone: nothing more to watch
  }
  if (number == kEndWatching) return;
  std::fprintf(stderr, "app: stop signal %d, closing the main window\n", number);
  // The close goes ahead of whatever waits in the queue (a flood of a busy room's records
  // would otherwise be handled first, for seconds); the main window's close asks nothing.
  // Before the main window exists (or once it is gone) the loop ends with the close's code:
  // a loop that has not run yet takes the quit as its first message.
  const HWND main = MainWindowHandle();
  if (main == nullptr || !platform::wnd::PostMessageFirst(main, WM_CLOSE, 0, 0))
    platform::wnd::PostQuitMessageFirst(quit_code);
  g_stopsForwarded.fetch_add(1);
}

void EndWatching() { [[maybe_unused]] const ssize_t n = ::write(g_writeEnd, &kEndWatching, 1); }

}  // namespace

int StopSignalsForwarded() { return g_stopsForwarded.load(); }

bool StopSignalTaken() { return g_stopsSeen != 0; }

bool InstallStopSignals() {
  static const bool installed = [] {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int number : kStopSignals) sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (int number : kStopSignals) ::sigaction(number, &action, nullptr);
    // Every thread started from here on inherits the mask.
    sigset_t stops;
    sigemptyset(&stops);
    for (int number : kStopSignals) sigaddset(&stops, number);
    ::pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
    return true;
  }();
  return installed;
}

bool WatchStopSignals(int quit_code) {
  static const bool watching = [quit_code] {
    if (g_readEnd < 0) return false;
    const int read_end = g_readEnd;
    return platform::StartWorkerThread([read_end, quit_code] { WatchStops(read_end, quit_code); },
                                       EndWatching);
  }();
  return watching;
}
