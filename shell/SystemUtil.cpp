#include "shell/SystemUtil.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/base/com.h"
#include "platform/media/wave_in.h"
#include "shell/AudioDevices.h"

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

bool HasVideoDevice() {
  for (int index = 0; index <= 9; ++index) {
    const std::string path = "/dev/video" + std::to_string(index);
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) return true;
  }
  return false;
}

bool HasAudioInput() {
  WAVEFORMATEX format;
  InitDefaultWaveFormat(&format);
  HWAVEIN wave = nullptr;
  if (waveInOpen(&wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
    return false;
  waveInClose(wave);
  return true;
}

bool GetOSVersion(int& version_class) {
  version_class = -1;
  struct utsname name;
  return uname(&name) == 0;
}
