#include "platform/present/display_loss.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "platform/base/background_file_writer.h"
#include "platform/base/forwarding_page.h"

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xlib.h>

namespace platform::present {
namespace {

// How long the settings still being saved may hold the end.
constexpr auto kSavesGrace = std::chrono::seconds(5);

int OnDisplayLost(Display*) {
  static std::atomic<bool> ending{false};
  // A second thread that finds the connection broken while the first is ending waits for it
  // rather than end before the saves are written.
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  std::fputs("present: the display connection was lost; ending\n", stderr);
  if (!platform::FlushFileWrites(kSavesGrace))
    std::fputs("present: settings still being saved at the end\n", stderr);
  platform::RemoveForwardingPages(true);
  _exit(1);
}

}  // namespace

void EndProgramWhenTheDisplayIsLost() {
  static const bool installed = [] {
    XSetIOErrorHandler(OnDisplayLost);
    return true;
  }();
  (void)installed;
}

}  // namespace platform::present
