// A private X server for the benchmarks that measure what a person sees. XvfbDisplay starts
// Xvfb on the first free display number it finds, points this process's DISPLAY at it and
// stops the server by its process id when it goes. RunShownLoop runs the window layer's own
// message loop on the real clock with the presenter attached, as the program runs it.
//
// Threads: construct, run and destroy on the UI thread, before any window is created.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace bench {

class XvfbDisplay {
 public:
  XvfbDisplay();
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // True when the server runs and DISPLAY names it.
  bool ok() const { return pid_ > 0; }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Told as each message the loop dispatches starts (`ended` false) and ends (true).
using DispatchObserver = std::function<void(unsigned message, bool ended)>;

// The longest time the loop's thread worked without looking at its queue again, in its own CPU
// time: a message with the look that took it, or the loop's idle work before it sleeps (spare
// pixels put away, the heap's trim, which the program asks of a thread of its own) with the
// desktop's events read in the wait. What a person meets as a window that does not answer.
struct LongestStep {
  double cpu_ms = 0;
  unsigned message = 0;  // WM_NULL: the idle work
  bool idle = false;
  // Beside the CPU time, to tell the code's cost from the machine's: the step's real time, the
  // page faults it took (minor, major), the class of the window the message went to and its
  // wParam.
  double wall_ms = 0;
  long minor_faults = 0, major_faults = 0;
  std::string window_class;
  unsigned long long wparam = 0;
  double started_s = 0;  // CLOCK_MONOTONIC seconds, to find the step in a profiler's record
  void Note(double step_cpu_ms, unsigned step_message, bool step_idle) {
    if (step_cpu_ms <= cpu_ms) return;
    *this = LongestStep{};
    cpu_ms = step_cpu_ms;
    message = step_message;
    idle = step_idle;
  }
  void Merge(const LongestStep& other) {
    if (other.cpu_ms > cpu_ms) *this = other;
  }
  // "3.2 ms (message 0x113)" or "3.2 ms (idle work)".
  std::string Show() const;
  // Show() with the real time, the faults, the window and the start: "3.2 ms (message 0x113
  // to CSkinList, wParam 0x4; 5.1 ms real, 12 minor faults, 0 major; at 1234.567890 s)".
  std::string Detail() const;
};

// Retrieves and dispatches messages (sleeping in the presenter's wait when there is nothing to
// do, as GetMessage does) until `done()` is true or `limit` of real time has passed; the
// longest step goes to `longest` when given.
void RunShownLoop(std::chrono::milliseconds limit, const std::function<bool()>& done = {},
                  const DispatchObserver& observer = {}, LongestStep* longest = nullptr);

}  // namespace bench
