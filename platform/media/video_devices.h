// The one list of cameras the program uses (the video page, its preview, the capture library
// and the checks for a camera): the machine's cameras by their own names (Video4Linux2, see
// v4l2_cameras.h), then the generated cameras "Test Camera" and "Test Camera 2", which stay for
// tests and machines without a camera. Tests install their own lists, with devices that fail to
// open (a driver error) or are busy (another program holds them). A generated camera yields a
// moving test picture: colour bars that move one step per frame, the frame number and the
// device's name, at 320 × 240 and 15 frames per second.
//
// Every function is safe from any thread.
#pragma once

#include <string>
#include <vector>

namespace platform::media {

struct VideoDeviceSpec {
  std::u16string name;
  bool fails = false;  // opening reports a driver error
  bool busy = false;   // opening reports the device in use
  std::string path{};  // a machine camera's device file; empty for a generated camera
};

constexpr int kVideoFrameWidth = 320;
constexpr int kVideoFrameHeight = 240;
constexpr int kVideoFrameMs = 66;  // about 15 frames per second

// The machine's cameras as the V4L2 layer lists them now, then the generated ones.
std::vector<VideoDeviceSpec> DefaultVideoDevices();
void InstallVideoDevices(const std::vector<VideoDeviceSpec>& devices);
void ResetVideoDevices();  // back to the default, the machine's cameras listed anew

int VideoDeviceCount();
// False for an index outside the list.
bool VideoDeviceName(int index, std::u16string* name);
// The device file of a machine camera; false for a generated camera or an index outside.
bool VideoDevicePath(int index, std::string* path);

enum class VideoOpenResult { kOk, kNoDevice, kFails, kBusy };
// Whether the device at 'index' can be opened now (a machine camera is opened and closed: one
// that went away is kNoDevice, one held by another program kBusy).
VideoOpenResult ProbeVideoDevice(int index);

// The colours of the eight bars, left to right, in frame 0; frame n shifts them n bars left.
unsigned VideoBarColour(int bar, int frame);

}  // namespace platform::media
