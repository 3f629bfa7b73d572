/*
 * Captures raw return addresses with backtrace() and drops those that come before the faulting
 * instruction.
 */
#include "shell/CrashStack.h"

#include <execinfo.h>

namespace crash {

void PrepareStackCapture() {
  void* warm[2];
  backtrace(warm, 2);
}

int CaptureStack(uint64_t pc, uint64_t* frames, int capacity) {
  constexpr int kMax = 128;
  void* raw[kMax];
  int count = backtrace(raw, capacity < kMax ? capacity : kMax);
  // Stays 0 when 'pc' is not found, so the handler's own frames are then kept.
  int first = 0;
  for (int i = 0; i < count; ++i)
    if (reinterpret_cast<uint64_t>(raw[i]) == pc) {
      first = i;
      break;
    }
  int n = 0;
  for (int i = first; i < count; ++i) frames[n++] = reinterpret_cast<uint64_t>(raw[i]);
  return n;
}

}  // namespace crash
