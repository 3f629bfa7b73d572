// The ZIP library (libzip), loaded the first time an archive is opened (see lazy_library.h):
// only a resource pack the site offers is unpacked, and libzip brings the OpenSSL crypto
// library, the largest the program would otherwise map and relocate before main.
//
// The table's functions are libzip's own and are called like them.
#pragma once

#include <zip.h>

#include <string>

namespace platform {

#define PLATFORM_ZIP_FUNCTIONS(X)                                                          \
  X(open)                                                                                  \
  X(discard) X(get_num_entries) X(stat_init) X(stat_index) X(file_get_external_attributes) \
      X(fopen_index) X(fread) X(fclose)

struct ZipApi {
#define PLATFORM_ZIP_MEMBER(name) decltype(&::zip_##name) name = nullptr;
  PLATFORM_ZIP_FUNCTIONS(PLATFORM_ZIP_MEMBER)
#undef PLATFORM_ZIP_MEMBER
};

// libzip's functions, loaded on the first call; null when it cannot be loaded.
const ZipApi* Zip();

// Why Zip() returned null; empty while it has not failed.
std::string ZipLoadError();

// Makes the next Zip() load the library by `file_name` (a missing one for a test of the
// failure). Tables handed out before stay valid.
void ReloadZipForTests(const char* file_name);

}  // namespace platform
