/*
 * Binds the ZIP library at run time into a table of function pointers; access, error text and test
 * reloads all go through one shared loader.
 */
#include "platform/base/zip_library.h"

#include "platform/base/lazy_library.h"

namespace platform {
namespace {

void FillZip(LibrarySymbols& symbols, ZipApi& api) {
// The member name is also the symbol name without its zip_ prefix, so the two must match exactly.
#define PLATFORM_ZIP_RESOLVE(name) symbols("zip_" #name, &api.name);
  PLATFORM_ZIP_FUNCTIONS(PLATFORM_ZIP_RESOLVE)
#undef PLATFORM_ZIP_RESOLVE
}

LazyLibrary<ZipApi>& Library() {
  // Never deleted, so code that runs during process exit can still use it.
  static auto* library = new LazyLibrary<ZipApi>("the ZIP library", "libzip.so.4",
                                                 "resource packs are not unpacked", FillZip);
  return *library;
}

}  // namespace

const ZipApi* Zip() { return Library().Get(); }
std::string ZipLoadError() { return Library().LoadError(); }
void ReloadZipForTests(const char* file_name) { Library().ReloadForTests(file_name); }

}  // namespace platform
