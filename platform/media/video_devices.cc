/*
 * Keeps one process-wide camera list behind a mutex and answers queries by index into it. The list
 * is filled from the V4L2 layer on first use and then changes only when a whole new one is
 * installed, after which an index may mean another camera. Lookups copy out under the lock, while
 * probing copies the path and opens the camera with the lock released.
 */
#include "platform/media/video_devices.h"

#include <mutex>

#include "platform/media/v4l2_cameras.h"

namespace platform::media {
namespace {

struct Devices {
  std::mutex mutex;
  std::vector<VideoDeviceSpec> list = DefaultVideoDevices();
};

Devices& TheDevices() {
  // Never deleted, so a thread still running at exit can use the list.
  static auto* devices = new Devices;
  return *devices;
}

// White, yellow, cyan, green, magenta, red, blue, black as 0x00RRGGBB.
constexpr unsigned kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                               0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

}  // namespace

std::vector<VideoDeviceSpec> DefaultVideoDevices() {
  std::vector<VideoDeviceSpec> list;
  for (const V4l2CameraInfo& camera : CurrentV4l2()->List()) {
    VideoDeviceSpec spec;
    spec.name = camera.name;
    spec.path = camera.path;
    list.push_back(spec);
  }
  list.push_back({u"Test Camera"});
  list.push_back({u"Test Camera 2"});
  return list;
}

void InstallVideoDevices(const std::vector<VideoDeviceSpec>& devices) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.list = devices;
}

// The cameras are listed before the lock is taken for the swap.
void ResetVideoDevices() { InstallVideoDevices(DefaultVideoDevices()); }

int VideoDeviceCount() {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  return static_cast<int>(d.list.size());
}

bool VideoDeviceName(int index, std::u16string* name) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (name == nullptr || index < 0 || static_cast<size_t>(index) >= d.list.size()) return false;
  *name = d.list[static_cast<size_t>(index)].name;
  return true;
}

bool VideoDevicePath(int index, std::string* path) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  // On false, `*path` keeps its old value.
  if (path == nullptr || index < 0 || static_cast<size_t>(index) >= d.list.size() ||
      d.list[static_cast<size_t>(index)].path.empty())
    return false;
  *path = d.list[static_cast<size_t>(index)].path;
  return true;
}

VideoOpenResult ProbeVideoDevice(int index) {
  std::string path;
  {
    Devices& d = TheDevices();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (index < 0 || static_cast<size_t>(index) >= d.list.size())
      return VideoOpenResult::kNoDevice;
    const VideoDeviceSpec& spec = d.list[static_cast<size_t>(index)];
    // A device marked both failing and busy reports kFails.
    if (spec.fails) return VideoOpenResult::kFails;
    if (spec.busy) return VideoOpenResult::kBusy;
    path = spec.path;
  }
  if (path.empty()) return VideoOpenResult::kOk;
  // This value stands if Open yields no stream and sets no reason.
  VideoOpenResult why = VideoOpenResult::kFails;
  const auto stream = CurrentV4l2()->Open(path, kVideoFrameWidth, kVideoFrameHeight, &why);
  return stream ? VideoOpenResult::kOk : why;
}

unsigned VideoBarColour(int bar, int frame) {
  // The second step keeps a negative sum in range: bar 0 in frame -1 gives -1, then 7, black; bar
  // 6 in frame 3 gives 1, yellow.
  const int shifted = ((bar + frame) % 8 + 8) % 8;
  return kBars[shifted];
}

}  // namespace platform::media
