// A machine camera with two settings, through a fake Video4Linux2 layer: one device file,
// "/dev/video0" named "USB Cam", whose settings change as they are set and whose picture
// cannot be opened.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/media/v4l2_cameras.h"

namespace plinovo_test {

class OneCameraV4l2 : public platform::media::V4l2Backend {
 public:
  std::vector<platform::media::V4l2Control> controls = {
      {9963776, u"Brightness", 0, 255, 1, 128, 100, false},
      {9963788, u"White Balance, Auto", 0, 1, 1, 1, 0, true}};
  std::vector<platform::media::V4l2CameraInfo> List() override {
    return {{"/dev/video0", u"USB Cam", {0x56595559}}};
  }
  std::unique_ptr<platform::media::V4l2Stream> Open(const std::string&, int, int,
                                                    platform::media::VideoOpenResult* why) override {
    *why = platform::media::VideoOpenResult::kFails;
    return nullptr;
  }
  bool Controls(const std::string& path, std::vector<platform::media::V4l2Control>* out) override {
    *out = controls;
    return path == "/dev/video0";
  }
  bool SetControl(const std::string& path, uint32_t id, int32_t value) override {
    for (auto& c : controls)
      if (path == "/dev/video0" && c.id == id) c.value = value;
    return true;
  }
};

}  // namespace plinovo_test
