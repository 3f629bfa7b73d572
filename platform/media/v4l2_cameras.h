// The machine's cameras through Video4Linux2 (libv4l2, which also converts formats a device
// offers into ones it does not): the list with each camera's own name and formats, capture at
// a requested size as YUY2, and the camera's picture controls (brightness, contrast...).
//
// Everything goes through a V4l2Backend: the machine's by default, a fake one in tests.
// A camera that disappears mid-capture makes Read fail; nothing crashes. Functions are safe
// from any thread; one V4l2Stream belongs to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/video_devices.h"

namespace platform::media {

struct V4l2CameraInfo {
  std::string path;                // "/dev/video0"
  std::u16string name;             // the driver's name for the card
  std::vector<uint32_t> formats;   // pixel formats (fourcc) it offers
};

struct V4l2Control {
  uint32_t id = 0;
  std::u16string name;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t step = 1;
  int32_t default_value = 0;
  int32_t value = 0;
  bool boolean = false;
};

class V4l2Stream {
 public:
  virtual ~V4l2Stream() = default;
  // The next frame as YUY2 at the size Open settled on (width even). Waits at most about
  // timeout_ms; false with *gone set when the camera went away, false alone on a time-out.
  virtual bool Read(std::vector<uint8_t>* yuy2, int* width, int* height, int timeout_ms,
                    bool* gone) = 0;
};

class V4l2Backend {
 public:
  virtual ~V4l2Backend() = default;
  virtual std::vector<V4l2CameraInfo> List() = 0;
  // Null with *why set (kBusy, kFails, kNoDevice) when the camera does not open.
  virtual std::unique_ptr<V4l2Stream> Open(const std::string& path, int width, int height,
                                           VideoOpenResult* why) = 0;
  virtual bool Controls(const std::string& path, std::vector<V4l2Control>* out) = 0;
  virtual bool SetControl(const std::string& path, uint32_t id, int32_t value) = 0;
};

// The machine's cameras.
std::shared_ptr<V4l2Backend> MachineV4l2();
// Null: back to the machine's.
void InstallV4l2Backend(std::shared_ptr<V4l2Backend> backend);
std::shared_ptr<V4l2Backend> CurrentV4l2();

// A YUY2 picture as 24-bit B,G,R rows, top-down, each padded to 4 bytes (a DIB's rows).
void Yuy2ToBgrRows(const std::vector<uint8_t>& yuy2, int width, int height,
                   std::vector<uint8_t>* rows);

// Scales a YUY2 picture (nearest pixel) to another size; both widths even.
void ScaleYuy2(const std::vector<uint8_t>& in, int in_width, int in_height, int out_width,
               int out_height, std::vector<uint8_t>* out);

}  // namespace platform::media
