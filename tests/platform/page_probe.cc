// A tiny program the forwarding-page tests start as a run that crashes: it writes a forwarding
// page to the address given as argv[1], writes the page's path into the file argv[2] and ends
// at once, without the clean-up a normal end does.
#include <unistd.h>

#include "platform/base/file.h"
#include "platform/base/forwarding_page.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string page = platform::WriteForwardingPage(argv[1]);
  const bool told = !page.empty() && platform::WriteFileAtomic(argv[2], page, 0600);
  _exit(told ? 0 : 1);
}
