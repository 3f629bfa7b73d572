/*
 * Binds libv4l2's functions into a table through one process-wide lazy loader, which the public
 * functions below share.
 */
#include "platform/media/v4l2_library.h"

#include "platform/base/lazy_library.h"

namespace platform::media {
namespace {

void FillV4l2(LibrarySymbols& symbols, V4l2Api& api) {
// Adds the library's prefix, so the entry ioctl is looked up as v4l2_ioctl.
#define PLATFORM_V4L2_RESOLVE(name) symbols("v4l2_" #name, &api.name);
  PLATFORM_V4L2_FUNCTIONS(PLATFORM_V4L2_RESOLVE)
#undef PLATFORM_V4L2_RESOLVE
}

LazyLibrary<V4l2Api>& Library() {
  static auto* library = new LazyLibrary<V4l2Api>(
      "the camera library", "libv4l2.so.0", "the machine's cameras cannot be opened", FillV4l2);
  return *library;
}

}  // namespace

const V4l2Api* V4l2() { return Library().Get(); }
std::string V4l2LoadError() { return Library().LoadError(); }
void ReloadV4l2ForTests(const char* file_name) { Library().ReloadForTests(file_name); }

}  // namespace platform::media
