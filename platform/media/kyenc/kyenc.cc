#include "platform/media/kyenc/kyenc.h"

#include "platform/media/kyenc/kyenc_test_control.h"

extern "C" {
int kyenc_init(void) { return 1; }
KYENC_HANDLE kyenc_new(void) { return 0; }
int kyenc_delete(KYENC_HANDLE) { return 0; }
int kyenc_prepare_transfer(KYENC_HANDLE, const char*, DWORD* out) {
  if (out) *out = 0;
  return 0;
}
int kyenc_start_transfer(KYENC_HANDLE, LPCWSTR, int, DWORD, const BYTE*, int) { return 0; }
KYENC_DEVICEINFO* kyenc_enum_device(void) { return nullptr; }
void kyenc_free_deviceinfo(KYENC_DEVICEINFO*) {}
int kyenc_start_audio(KYENC_HANDLE, int, KYENC_AUDIO_FORMAT, KYENC_AudioCallback, INT_PTR, HWND,
                      UINT) {
  return 0;
}
int kyenc_start_video(KYENC_HANDLE, int, KYENC_VIDEO_FORMAT, KYENC_VideoCallback, HWND, HWND, HWND,
                      UINT) {
  return 0;
}
int kyenc_stop_audio(KYENC_HANDLE) { return 0; }
int kyenc_stop_video(KYENC_HANDLE) { return 0; }
int kyenc_color_convert(const BYTE*, BYTE*, const BITMAPINFOHEADER*) { return 0; }
int kyenc_event(KYENC_HANDLE, WPARAM, LPARAM) { return 0; }
int kyenc_resize_video(KYENC_HANDLE) { return 0; }
HRESULT KyCreateInstanceW(LPCWSTR, REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                          void** out) {
  return CoCreateInstance(clsid, outer, context, iid, out);
}
}

namespace kyenc_test {
void FailNext(FailPoint) {}
void SetManual(bool) {}
bool PushFrame(KYENC_HANDLE) { return false; }
bool PushRawFrame(KYENC_HANDLE, const uint8_t*, const BITMAPINFOHEADER&, int) { return false; }
bool PushAudio(KYENC_HANDLE, const uint8_t*, size_t) { return false; }
bool Notify(KYENC_HANDLE, int) { return false; }
Sent SentCounts(KYENC_HANDLE) { return {}; }
void MakeTestFrame(int, int, uint32_t, const std::u16string&, std::vector<uint8_t>*) {}
std::vector<std::string> CallLog() { return {}; }
void ClearCallLog() {}
}  // namespace kyenc_test
