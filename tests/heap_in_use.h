// The bytes the process's heap holds for its callers now, as the allocator counts them: what was
// allocated and not yet freed, without the allocator's own bookkeeping. Under the address
// sanitizer, memory freed but held back in its quarantine is not counted (the process's resident
// size is then the sanitizer's more than the program's, which is why a test of what a burst
// holds reads this).
#pragma once

#include <malloc.h>

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLINOVO_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PLINOVO_TEST_ASAN 1
#endif

#ifdef PLINOVO_TEST_ASAN
// The sanitizer runtime's count (its header does not ship with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace plinovo_test {

inline size_t HeapInUseBytes() {
#ifdef PLINOVO_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace plinovo_test
