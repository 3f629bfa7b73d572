// The video capture devices the client can preview: a model, like the audio model. By default
// there is one generated camera, "Test Camera"; tests install their own lists, with devices
// that fail to open (a driver error) or are busy (another program holds them). A device that
// opens yields a moving test picture: colour bars that move one step per frame, the frame
// number and the device's name, at 320 × 240 and 15 frames per second.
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
};

constexpr int kVideoFrameWidth = 320;
constexpr int kVideoFrameHeight = 240;
constexpr int kVideoFrameMs = 66;  // about 15 frames per second

std::vector<VideoDeviceSpec> DefaultVideoDevices();
void InstallVideoDevices(const std::vector<VideoDeviceSpec>& devices);
void ResetVideoDevices();  // back to the default

int VideoDeviceCount();
// False for an index outside the list.
bool VideoDeviceName(int index, std::u16string* name);

enum class VideoOpenResult { kOk, kNoDevice, kFails, kBusy };
// Whether the device at 'index' can be opened now.
VideoOpenResult ProbeVideoDevice(int index);

// The colours of the eight bars, left to right, in frame 0; frame n shifts them n bars left.
unsigned VideoBarColour(int bar, int frame);

}  // namespace platform::media
