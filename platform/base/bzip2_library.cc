/*
 * Resolves the libbz2 functions into a Bzip2Api table through one LazyLibrary, which the three
 * public functions share.
 */
#include "platform/base/bzip2_library.h"

#include "platform/base/lazy_library.h"

namespace platform {
namespace {

void FillBzip2(LibrarySymbols& symbols, Bzip2Api& api) {
// For bzCompress this gives symbols("BZ2_bzCompress", &api.bzCompress).
#define PLATFORM_BZIP2_RESOLVE(name) symbols("BZ2_" #name, &api.name);
  PLATFORM_BZIP2_FUNCTIONS(PLATFORM_BZIP2_RESOLVE)
#undef PLATFORM_BZIP2_RESOLVE
}

LazyLibrary<Bzip2Api>& Bzip2Library() {
  // Never deleted, so code that runs during static destruction can still use it.
  static auto* library = new LazyLibrary<Bzip2Api>(
      "the bzip2 library", "libbz2.so.1.0",
      "messages packed with bzip2 cannot be read and are sent unpacked", FillBzip2);
  return *library;
}

}  // namespace

const Bzip2Api* Bzip2() { return Bzip2Library().Get(); }
std::string Bzip2LoadError() { return Bzip2Library().LoadError(); }
void ReloadBzip2ForTests(const char* file_name) { Bzip2Library().ReloadForTests(file_name); }

}  // namespace platform
