#include "platform/base/heap_policy.h"

#include <malloc.h>

namespace platform {

void ApplyHeapPolicy() {
  // Setting the threshold also turns glibc's dynamic threshold off.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapMmapThreshold));
  // The heap's free top goes back once it passes 1 MB.
  mallopt(M_TRIM_THRESHOLD, 1 << 20);
  mallopt(M_ARENA_MAX, kHeapArenas);
}

}  // namespace platform
