#include "platform/media/video_devices.h"

#include <mutex>

namespace platform::media {
namespace {

struct Devices {
  std::mutex mutex;
  std::vector<VideoDeviceSpec> list = DefaultVideoDevices();
};

Devices& TheDevices() {
  static auto* devices = new Devices;
  return *devices;
}

// White, yellow, cyan, green, magenta, red, blue, black as 0x00RRGGBB.
constexpr unsigned kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                               0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

}  // namespace

std::vector<VideoDeviceSpec> DefaultVideoDevices() { return {{u"Test Camera"}}; }

void InstallVideoDevices(const std::vector<VideoDeviceSpec>& devices) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.list = devices;
}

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

VideoOpenResult ProbeVideoDevice(int index) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (index < 0 || static_cast<size_t>(index) >= d.list.size()) return VideoOpenResult::kNoDevice;
  const VideoDeviceSpec& spec = d.list[static_cast<size_t>(index)];
  if (spec.fails) return VideoOpenResult::kFails;
  if (spec.busy) return VideoOpenResult::kBusy;
  return VideoOpenResult::kOk;
}

unsigned VideoBarColour(int bar, int frame) {
  const int shifted = ((bar + frame) % 8 + 8) % 8;
  return kBars[shifted];
}

}  // namespace platform::media
