// The loaded modules, read from a snapshot of /proc/self/maps that the crash handler took into
// its own buffer. Nothing here allocates or calls anything but plain loops, so it runs inside
// the signal handler; the snapshot is the only input, never the live process.
//
// A module is a file mapped into the process (a line whose path starts with "/"). Its base is
// the start of its mapping at file offset 0, so an address minus the base is the address the
// module's own debug information uses (for a position-independent module; for a fixed-address
// one, after adding its first load address).
#pragma once

#include <cstddef>
#include <cstdint>

namespace crash {

struct Mapping {
  uint64_t start, end, offset;
  const char* perms;  // 4 characters, such as "r-xp"
  const char* path;   // up to the end of the line, not terminated
  size_t path_length;
};

// Parses the line at 'p'; the next line, or null at the end of the snapshot.
const char* NextMapping(const char* p, Mapping* m);

struct Location {
  Mapping mapping;       // the mapping that holds the address
  uint64_t module_base;  // start of the module's mapping at offset 0 (else of this mapping)
};
// Finds the module mapping that holds 'address'.
bool Locate(const char* maps, uint64_t address, Location* found);

struct Module {
  const char* path;
  size_t path_length;
  uint64_t base, end;  // from the first to the last of its consecutive mappings
};
// Walks the modules in the order of the snapshot; the position to continue from, or null when
// there are no more.
const char* NextModule(const char* p, Module* m);

// The file name of a path: the text after its last "/".
inline size_t FileNameStart(const char* path, size_t length) {
  size_t start = 0;
  for (size_t i = 0; i < length; ++i)
    if (path[i] == '/') start = i + 1;
  return start;
}

}  // namespace crash
