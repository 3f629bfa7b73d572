// The hashing and cipher library (nettle), loaded the first time a digest or the settings
// cipher is needed (see lazy_library.h): MD5 signs the site's proofs and pages after the
// first window shows, and nothing before it needs the library.
//
// The table's functions are nettle's own and are called like them (nettle_md5_init is what
// nettle's header calls md5_init).
#pragma once

#include <nettle/arcfour.h>
#include <nettle/md5.h>

#include <string>

namespace platform {

#define PLATFORM_NETTLE_FUNCTIONS(X) \
  X(md5_init) X(md5_update) X(md5_digest) X(arcfour_set_key) X(arcfour_crypt)

struct NettleApi {
#define PLATFORM_NETTLE_MEMBER(name) decltype(&::nettle_##name) nettle_##name = nullptr;
  PLATFORM_NETTLE_FUNCTIONS(PLATFORM_NETTLE_MEMBER)
#undef PLATFORM_NETTLE_MEMBER
};

// nettle's functions, loaded on the first call; null when it cannot be loaded.
const NettleApi* Nettle();

// Why Nettle() returned null; empty while it has not failed.
std::string NettleLoadError();

// Makes the next Nettle() load the library by `file_name` (a missing one for a test of the
// failure). Tables handed out before stay valid.
void ReloadNettleForTests(const char* file_name);

}  // namespace platform
