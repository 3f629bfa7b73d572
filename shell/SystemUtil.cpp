/*
 * Makes GUID text and probes the machine for cameras, audio input and a readable system version.
 * Each function asks the system afresh and keeps nothing, so answers follow devices that come and
 * go.
 */
#include "shell/SystemUtil.h"

#include <sys/utsname.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/base/com.h"
#include "platform/media/mixer_model.h"
#include "platform/media/video_devices.h"
#include "platform/media/wave_in.h"

CString NewGuidString() {
  GUID guid;
  if (CoCreateGuid(&guid) != S_OK) return CString();
  CString text;
  text.Format(u"{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}",
              static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
              static_cast<unsigned>(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
              guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

// Stops at the first index that yields a name; an index without one does not end the search.
bool HasVideoDevice() {
  // The cameras the client can preview and send are the ones it offers: one list for both.
  for (int index = 0; index <= 9; ++index) {
    std::u16string name;
    if (platform::media::VideoDeviceName(index, &name)) return true;
  }
  return false;
}

bool HasAudioInput() {
  if (platform::media::DeviceCount(platform::media::DeviceKind::kMixer) == 0) return false;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = kAudioProbeSamplesPerSec;
  format.wBitsPerSample = 16;
  // One channel of 16 bits makes 2 bytes a frame, hence 22050 * 2 = 44100 bytes a second below;
  // these fields must agree with the rate and sample size.
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = kAudioProbeSamplesPerSec * 2;
  HWAVEIN wave = nullptr;
  if (waveInOpen(&wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
    return false;
  // The open was only a test; keeping the handle would leave the device occupied.
  waveInClose(wave);
  return true;
}

bool GetOSVersion(int& version_class) {
  // Set before the system is asked, so the caller has a defined value even when the result is
  // false.
  version_class = -1;
  struct utsname name;
  return uname(&name) == 0;
}
