// Fresh memory in bulk. A page the process has never written costs a fault the first time it is
// touched; filling a big table one page fault at a time costs far more than the filling itself
// on some machines (a virtual machine can take ~10 µs per fault). These helpers fault such
// memory in with one call instead.
//
// They only change when pages are made present: what the memory holds, and who owns it, stay
// as they are. Where the system cannot populate (an old kernel), they do nothing.
#pragma once

#include <cstddef>
#include <vector>

namespace platform {

// Makes the whole pages inside [begin, begin + bytes) present and writable; false when it did
// not (the system cannot, or the range holds fewer than a few whole pages, which are not worth a
// system call). Either way the memory reads and writes as before.
bool PrefaultForWriting(const void* begin, size_t bytes);

// Prefaults the reserved room of `v` past its size, before it is filled.
template <typename T, typename A>
bool PrefaultReserved(const std::vector<T, A>& v) {
  return PrefaultForWriting(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
}

}  // namespace platform
