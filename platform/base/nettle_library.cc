/*
 * Binds nettle's MD5 and arcfour functions at run time into one table of pointers, held by a
 * single LazyLibrary that the public functions share.
 */
#include "platform/base/nettle_library.h"

#include "platform/base/lazy_library.h"

namespace platform {
namespace {

void FillNettle(LibrarySymbols& symbols, NettleApi& api) {
// For md5_init this resolves the symbol nettle_md5_init into api.nettle_md5_init; the header's
// list drives both the members and this loading.
#define PLATFORM_NETTLE_RESOLVE(name) symbols("nettle_" #name, &api.nettle_##name);
  PLATFORM_NETTLE_FUNCTIONS(PLATFORM_NETTLE_RESOLVE)
#undef PLATFORM_NETTLE_RESOLVE
}

LazyLibrary<NettleApi>& NettleLibrary() {
  static auto* library = new LazyLibrary<NettleApi>(
      "the hashing library", "libnettle.so.8",
      "no MD5 digest can be made (logins, room entries and signed pages fail, downloaded packs "
      "are not verified) and the encrypted settings files are neither read nor written",
      FillNettle);
  return *library;
}

}  // namespace

const NettleApi* Nettle() { return NettleLibrary().Get(); }
std::string NettleLoadError() { return NettleLibrary().LoadError(); }
void ReloadNettleForTests(const char* file_name) { NettleLibrary().ReloadForTests(file_name); }

}  // namespace platform
