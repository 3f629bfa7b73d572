// A program that crashes on purpose, for the crash handler's tests: it installs the handler
// with the crash-report program named by its first argument and stores through a bad pointer
// two calls deep, in functions whose names a report can be searched for.
#include <cstdint>
#include <string>

#include "platform/base/codepage.h"
#include "shell/CrashHandler.h"

// Sanitizer builds: the handler under test takes SIGSEGV instead of the sanitizer.
extern "C" const char* __asan_default_options() { return "allow_user_segv_handler=1"; }

__attribute__((noinline)) void VictimWritesThroughABadPointer(int value) {
  // An unmapped address that is not null, which the sanitizers would catch first.
  volatile int* p = reinterpret_cast<volatile int*>(uintptr_t{16});
  *p = value;  // crash_victim: the faulting store
}

__attribute__((noinline)) void VictimCallsTheFaultingCode(int value) {
  VictimWritesThroughABadPointer(value + 1);  // crash_victim: the call
  VictimWritesThroughABadPointer(value + 2);
}

int main(int argc, char** argv) {
  std::u16string program = argc > 1 ? platform::Utf8ToUtf16(argv[1]) : std::u16string();
  InstallCrashHandler(ClearCrashParam, argc > 1 ? program.c_str() : nullptr);
  VictimCallsTheFaultingCode(argc);
  return 0;
}
