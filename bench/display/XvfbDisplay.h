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

// Retrieves and dispatches messages (sleeping in the presenter's wait when there is nothing to
// do, as GetMessage does) until `done()` is true or `limit` of real time has passed.
void RunShownLoop(std::chrono::milliseconds limit, const std::function<bool()>& done = {},
                  const DispatchObserver& observer = {});

}  // namespace bench
