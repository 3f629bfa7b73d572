#include "platform/media/kydec/kydec.h"

#include "platform/media/kydec/kydec_test_control.h"

extern "C" {
int KYDEC_Init(void) { return 1; }
int KYDEC_Uninit(void) { return 1; }
KYDEC_HANDLE KYDEC_New(void) { return 0; }
int KYDEC_Delete(KYDEC_HANDLE) { return 0; }
int KYDEC_StartStream(KYDEC_HANDLE, LPCWSTR, int, DWORD, int, DWORD, DWORD, DWORD, DWORD, int,
                      const char*) {
  return 0;
}
int KYDEC_StopStream(KYDEC_HANDLE) { return 0; }
int KYDEC_SetAudioPlayCallback(KYDEC_HANDLE, KYDEC_AudioPlayCallback, void*) { return 0; }
int KYDEC_SetEventCallback(KYDEC_HANDLE, KYDEC_EventCallback, void*) { return 0; }
int KYDEC_StartDecode2(KYDEC_HANDLE, int, DWORD, HWND, int, LPCWSTR, LPCWSTR) { return 0; }
int KYDEC_PlayPause(KYDEC_HANDLE, int, int) { return 0; }
int KYDEC_StopDecode(KYDEC_HANDLE, int) { return 0; }
int KYDEC_Display(KYDEC_HANDLE, intptr_t) { return 0; }
int KYDEC_SnapShot(KYDEC_HANDLE, int, BYTE*, int) { return 0; }
int KYDEC_OnTimer(KYDEC_HANDLE) { return 0; }
}

namespace kydec_test {
void FailNext(FailPoint) {}
void SetOffline(bool) {}
void SetSoundOutput(bool) {}
bool PushFrame(KYDEC_HANDLE, int, int, int, const uint8_t*, size_t) { return false; }
bool PushAudio(KYDEC_HANDLE, int, const WAVEFORMATEX&, const uint8_t*, size_t) { return false; }
bool RaiseEvent(KYDEC_HANDLE, int, intptr_t, intptr_t) { return false; }
ChannelCounters Counters(KYDEC_HANDLE, int) { return {}; }
std::vector<std::string> CallLog() { return {}; }
void ClearCallLog() {}
}  // namespace kydec_test
