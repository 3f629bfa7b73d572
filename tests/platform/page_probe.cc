// A tiny program the forwarding-page tests start as a run that crashes: it writes a forwarding
// page to the address given as argv[1], prints the page's path and ends at once, without the
// clean-up a normal end does.
#include <unistd.h>

#include <cstdio>

#include "platform/base/forwarding_page.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string page = platform::WriteForwardingPage(argv[1]);
  std::fputs(page.c_str(), stdout);
  std::fflush(stdout);
  _exit(page.empty() ? 1 : 0);
}
