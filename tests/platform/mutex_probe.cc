// A tiny program the mutex tests start: it creates the named mutex given as argv[1] (UTF-8),
// writes "new" or "exists" and a newline to its standard output, then keeps the handle open
// until its standard input reaches end of file.
#include <unistd.h>

#include <cstdio>

#include "platform/base/codepage.h"
#include "platform/base/named_mutex.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::u16string name = platform::Utf8ToUtf16(std::string_view(argv[1]));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  const char* answer = mutex == nullptr                         ? "failed\n"
                       : GetLastError() == ERROR_ALREADY_EXISTS ? "exists\n"
                                                                : "new\n";
  std::fputs(answer, stdout);
  std::fflush(stdout);
  char buffer[64];
  while (read(0, buffer, sizeof buffer) > 0) {
  }
  if (mutex != nullptr) CloseHandle(mutex);
  return 0;
}
