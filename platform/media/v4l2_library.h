// The camera conversion library (libv4l2), loaded the first time a machine camera is opened
// (see platform/base/lazy_library.h); listing the cameras needs only the kernel's calls.
//
// The table's functions are libv4l2's own and are called like them.
#pragma once

#include <libv4l2.h>

#include <string>

namespace platform::media {

#define PLATFORM_V4L2_FUNCTIONS(X) X(open) X(close) X(ioctl) X(read)

struct V4l2Api {
#define PLATFORM_V4L2_MEMBER(name) decltype(&::v4l2_##name) name = nullptr;
  PLATFORM_V4L2_FUNCTIONS(PLATFORM_V4L2_MEMBER)
#undef PLATFORM_V4L2_MEMBER
};

// libv4l2's functions, loaded on the first call; null when it cannot be loaded.
const V4l2Api* V4l2();

// Why V4l2() returned null; empty while it has not failed.
std::string V4l2LoadError();

// Makes the next V4l2() load the library by `file_name` (a missing one for a test of the
// failure). Tables handed out before stay valid.
void ReloadV4l2ForTests(const char* file_name);

}  // namespace platform::media
