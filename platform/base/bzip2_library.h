// The bzip2 library, loaded the first time a message is packed or unpacked with it (see
// lazy_library.h): the communication library's larger messages use it, none of them before the
// first window shows.
//
// The table's functions are libbz2's own and are called like them; bzip2_buffers.h packs and
// unpacks whole messages with them.
#pragma once

#include <bzlib.h>

#include <string>

namespace platform {

#define PLATFORM_BZIP2_FUNCTIONS(X) \
  X(bzCompressInit)                 \
  X(bzCompress) X(bzCompressEnd) X(bzDecompressInit) X(bzDecompress) X(bzDecompressEnd)

struct Bzip2Api {
#define PLATFORM_BZIP2_MEMBER(name) decltype(&::BZ2_##name) name = nullptr;
  PLATFORM_BZIP2_FUNCTIONS(PLATFORM_BZIP2_MEMBER)
#undef PLATFORM_BZIP2_MEMBER
};

// libbz2's functions, loaded on the first call; null when it cannot be loaded.
const Bzip2Api* Bzip2();

// Why Bzip2() returned null; empty while it has not failed.
std::string Bzip2LoadError();

// Makes the next Bzip2() load the library by `file_name` (a missing one for a test of the
// failure). Tables handed out before stay valid.
void ReloadBzip2ForTests(const char* file_name);

}  // namespace platform
