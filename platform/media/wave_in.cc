#include "platform/media/wave_in.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/media/machine_audio.h"
#include "platform/media/mixer_model.h"
#include "platform/media/sdl_audio.h"

namespace {

// The machine's capture device of one recording. It is opened and closed on the audio worker
// (opening waits for the sound server); the driver thread reads it once it is open.
struct Capture {
  std::mutex mutex;
  std::condition_variable answered;
  bool has_answer = false;
  uint32_t device = 0;  // 0 until open, and when it could not be opened

  uint32_t Device() {
    std::lock_guard<std::mutex> lock(mutex);
    return device;
  }
};

struct WaveIn {
  WAVEFORMATEX format;
  int device = 0;                    // the model's wave-in device (the mapper takes device 0)
  std::shared_ptr<Capture> capture;  // the machine's capture device; null for the model's source
  WAVEINPROC callback;
  DWORD_PTR instance;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<WAVEHDR*> queue;
  bool started = false;
  bool closing = false;
  bool in_callback = false;
  std::thread driver;
};

std::mutex& TableMutex() {
  static std::mutex mutex;
  return mutex;
}
std::map<uintptr_t, std::shared_ptr<WaveIn>>& Table() {
  static auto* table = new std::map<uintptr_t, std::shared_ptr<WaveIn>>;
  return *table;
}
uintptr_t& NextHandle() {
  static uintptr_t next = 1;
  return next;
}
std::mutex& SourceMutex() {
  static std::mutex mutex;
  return mutex;
}
platform::media::WaveInSource& Source() {
  static auto* source = new platform::media::WaveInSource;
  return *source;
}

std::atomic<int>& CaptureAnswerMs() {
  static std::atomic<int> ms{static_cast<int>(platform::media::kCaptureAnswerWait.count())};
  return ms;
}

// Asks the audio worker to open the capture device and waits a little for its answer, so that
// a device that is busy or gone is reported at once where the server answers in time; past
// that the recording starts with silence and records from the device once it is open.
// Null when the answer came in time and the device did not open.
std::shared_ptr<Capture> OpenCapture(const std::u16string& name, const WAVEFORMATEX& format) {
  auto capture = std::make_shared<Capture>();
  platform::media::PostSdlAudioJob([capture, name, format] {
    const uint32_t device = platform::media::OpenCaptureDevice(name, format);
    std::lock_guard<std::mutex> lock(capture->mutex);
    capture->device = device;
    capture->has_answer = true;
    capture->answered.notify_all();
  });
  std::unique_lock<std::mutex> lock(capture->mutex);
  const bool answered =
      capture->answered.wait_for(lock, std::chrono::milliseconds(CaptureAnswerMs().load()),
                                 [&] { return capture->has_answer; });
  if (answered && capture->device == 0) return nullptr;
  return capture;
}

// Closes the capture device on the audio worker, after its open has run.
void CloseCapture(std::shared_ptr<Capture> capture) {
  if (!capture) return;
  platform::media::PostSdlAudioJob([capture] {
    uint32_t device;
    {
      std::lock_guard<std::mutex> lock(capture->mutex);
      device = capture->device;
      capture->device = 0;
    }
    platform::media::CloseCaptureDevice(device);
  });
}

std::atomic<int>& MapperChoice() {
  static std::atomic<int> choice{0};
  return choice;
}

int MapperDevice(UINT count) {
  const int choice = MapperChoice().load();
  return choice >= 0 && static_cast<UINT>(choice) < count ? choice : 0;
}

std::shared_ptr<WaveIn> Lookup(HWAVEIN wave) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto it = Table().find(reinterpret_cast<uintptr_t>(wave));
  return it == Table().end() ? nullptr : it->second;
}

void Notify(HWAVEIN handle, WaveIn& w, UINT message, DWORD_PTR param) {
  if (w.callback) w.callback(handle, message, w.instance, param, 0);
}

// A buffer of recording: the test source when one is set, else the machine's capture device
// (silence where it has not recorded enough yet), else silence; then the software mixer's
// recording gain.
void Fill(const WaveIn& w, char* data, DWORD size) {
  const WAVEFORMATEX& format = w.format;
  platform::media::WaveInSource source;
  {
    std::lock_guard<std::mutex> lock(SourceMutex());
    source = Source();
  }
  std::memset(data, format.wBitsPerSample == 8 ? 0x80 : 0, size);
  if (source)
    source(format, data, size);
  else if (const uint32_t device = w.capture ? w.capture->Device() : 0; device != 0)
    platform::media::ReadCapture(device, data, size);
  platform::media::ApplyGain(format, platform::media::RecordingGain(w.device), data, size);
}

// Gives back one buffer per buffer length of real time while started.
void DriverLoop(HWAVEIN handle, std::shared_ptr<WaveIn> w) {
  pthread_setname_np(pthread_self(), "wave-in");
  std::unique_lock<std::mutex> lock(w->mutex);
  while (!w->closing) {
    if (!w->started || w->queue.empty()) {
      w->changed.wait(lock);
      continue;
    }
    WAVEHDR* header = w->queue.front();
    auto duration =
        std::chrono::microseconds(static_cast<int64_t>(header->dwBufferLength) * 1000000 /
                                  std::max<DWORD>(1, w->format.nAvgBytesPerSec));
    auto due = std::chrono::steady_clock::now() + duration;
    bool reset = w->changed.wait_until(lock, due, [&] {
      return w->closing || !w->started || w->queue.empty() || w->queue.front() != header;
    });
    if (reset) continue;  // stopped, reset or closing meanwhile
    w->queue.pop_front();
    Fill(*w, header->lpData, header->dwBufferLength);
    header->dwBytesRecorded = header->dwBufferLength;
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    w->in_callback = true;
    lock.unlock();
    Notify(handle, *w, WIM_DATA, reinterpret_cast<DWORD_PTR>(header));
    lock.lock();
    w->in_callback = false;
    w->changed.notify_all();
  }
}

// Waits until the driver thread is outside the callback, unless we are that thread.
void WaitOutsideCallback(WaveIn& w, std::unique_lock<std::mutex>& lock) {
  if (std::this_thread::get_id() == w.driver.get_id()) return;
  w.changed.wait(lock, [&] { return !w.in_callback; });
}

}  // namespace

UINT waveInGetNumDevs() {
  return static_cast<UINT>(platform::media::DeviceCount(platform::media::DeviceKind::kWaveIn));
}

MMRESULT waveInOpen(HWAVEIN* out, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags) {
  if (out) *out = nullptr;
  if (!out || !format) return MMSYSERR_INVALPARAM;
  UINT count = waveInGetNumDevs();
  if (count == 0) return MMSYSERR_NODRIVER;
  if (device != WAVE_MAPPER && device >= count) return MMSYSERR_BADDEVICEID;
  if (flags != CALLBACK_FUNCTION && flags != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
  if (format->wFormatTag != WAVE_FORMAT_PCM ||
      (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) || format->nChannels == 0 ||
      format->nAvgBytesPerSec == 0)
    return WAVERR_BADFORMAT;
  auto w = std::make_shared<WaveIn>();
  w->format = *format;
  w->device = device == WAVE_MAPPER ? MapperDevice(count) : static_cast<int>(device);
  if (platform::media::MachineDevices()) {
    std::u16string name;
    if (!platform::media::DeviceName(platform::media::DeviceKind::kWaveIn, w->device, &name))
      return MMSYSERR_BADDEVICEID;
    w->capture = OpenCapture(name, *format);
    if (!w->capture) return MMSYSERR_ALLOCATED;  // busy, gone or refused
  }
  w->callback = flags == CALLBACK_FUNCTION ? reinterpret_cast<WAVEINPROC>(callback) : nullptr;
  w->instance = instance;
  HWAVEIN handle;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    handle = reinterpret_cast<HWAVEIN>(NextHandle()++);
    Table()[reinterpret_cast<uintptr_t>(handle)] = w;
  }
  {
    std::lock_guard<std::mutex> lock(w->mutex);
    w->driver = std::thread(DriverLoop, handle, w);
  }
  *out = handle;
  Notify(handle, *w, WIM_OPEN, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN wave, WAVEHDR* header, UINT size) {
  auto w = Lookup(wave);
  if (!w) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(w->mutex);
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN wave, WAVEHDR* header, UINT size) {
  auto w = Lookup(wave);
  if (!w) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(w->mutex);
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN wave, WAVEHDR* header, UINT size) {
  auto w = Lookup(wave);
  if (!w) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(w->mutex);
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  header->dwBytesRecorded = 0;
  w->queue.push_back(header);
  w->changed.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN wave) {
  auto w = Lookup(wave);
  if (!w) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> lock(w->mutex);
  w->started = true;
  w->changed.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN wave) {
  auto w = Lookup(wave);
  if (!w) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> lock(w->mutex);
  w->started = false;
  w->changed.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN wave) {
  auto w = Lookup(wave);
  if (!w) return MMSYSERR_INVALHANDLE;
  std::deque<WAVEHDR*> returned;
  {
    std::unique_lock<std::mutex> lock(w->mutex);
    w->started = false;
    returned.swap(w->queue);
    for (WAVEHDR* header : returned)
      header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    w->changed.notify_all();
    WaitOutsideCallback(*w, lock);
  }
  for (WAVEHDR* header : returned) Notify(wave, *w, WIM_DATA, reinterpret_cast<DWORD_PTR>(header));
  return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN wave) {
  auto w = Lookup(wave);
  if (!w) return MMSYSERR_INVALHANDLE;
  {
    std::unique_lock<std::mutex> lock(w->mutex);
    if (!w->queue.empty()) return WAVERR_STILLPLAYING;
    w->closing = true;
    w->changed.notify_all();
    WaitOutsideCallback(*w, lock);
  }
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    Table().erase(reinterpret_cast<uintptr_t>(wave));
  }
  if (std::this_thread::get_id() == w->driver.get_id())
    w->driver.detach();  // closed from its own callback: it ends when the callback returns
  else
    w->driver.join();
  CloseCapture(std::move(w->capture));
  Notify(wave, *w, WIM_CLOSE, 0);
  return MMSYSERR_NOERROR;
}

namespace platform::media {
void SetWaveMapperDevice(int device) { MapperChoice() = device; }

void SetCaptureAnswerWait(std::chrono::milliseconds limit) {
  CaptureAnswerMs() = static_cast<int>(limit.count());
}

void SetWaveInSource(WaveInSource source) {
  std::lock_guard<std::mutex> lock(SourceMutex());
  Source() = std::move(source);
}
}  // namespace platform::media
