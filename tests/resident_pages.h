// How many pages of a window picture's pixels the system holds now, read with mincore so that
// reading brings nothing back.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/surface.h"

namespace plinovo_test {

inline size_t ResidentPages(const platform::gdi::Surface* s) {
  int w = 0, h = 0, stride = 0;
  const uint32_t* px = platform::gdi::SurfacePixelsIn(s, RECT{}, &w, &h, &stride);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(px) / page * page;
  const auto end = reinterpret_cast<uintptr_t>(px + static_cast<size_t>(w) * h);
  std::vector<unsigned char> in((end - begin + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(begin), end - begin, in.data()) != 0) return SIZE_MAX;
  size_t count = 0;
  for (unsigned char c : in) count += c & 1;
  return count;
}

}  // namespace plinovo_test
