#include "platform/present/display_errors.h"

#include <atomic>
#include <cstdio>
#include <string>

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xlib.h>

namespace platform::present {
namespace {

std::atomic<uint64_t> g_errors{0};

// Every error is counted; a program that keeps making the same bad request logs the first ones
// in full and then one in a thousand, not a line per request.
constexpr uint64_t kLoggedInFull = 50;
constexpr uint64_t kLoggedAfterThat = 1000;

// The request's name as Xlib's error database has it ("X_SetInputFocus"); requests of an
// extension are named by their numbers.
std::string RequestName(Display* display, const XErrorEvent& e) {
  const std::string number = std::to_string(e.request_code);
  if (e.request_code >= 128)
    return "extension request " + number + "." + std::to_string(e.minor_code);
  char name[128] = {};
  XGetErrorDatabaseText(display, "XRequest", number.c_str(), number.c_str(), name, sizeof name);
  return name;
}

int OnDisplayError(Display* display, XErrorEvent* e) {
  const uint64_t seen = g_errors.fetch_add(1) + 1;
  if (seen > kLoggedInFull && seen % kLoggedAfterThat != 0) return 0;
  char error[160] = {};
  XGetErrorText(display, e->error_code, error, sizeof error);
  std::fprintf(stderr,
               "present: the display refused %s: %s (error %d), resource 0x%lx, request %lu; "
               "going on (%llu such errors so far)\n",
               RequestName(display, *e).c_str(), error, static_cast<int>(e->error_code),
               e->resourceid, e->serial, static_cast<unsigned long long>(seen));
  return 0;
}

}  // namespace

void LogDisplayErrorsAndGoOn() { XSetErrorHandler(OnDisplayError); }

uint64_t DisplayErrorsSeen() { return g_errors.load(); }

}  // namespace platform::present
