// The wave-in model: buffers filled from the recording source and returned on the driver
// thread, reset and close.
#include "platform/media/wave_in.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/mixer_model.h"
#include "tests/test_patience.h"

namespace {

// Filled by the callback and read by the test, both under mutex; changed is signalled after every
// message.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<UINT> messages;
  std::vector<DWORD> recorded;
  std::thread::id thread;
  // When set, the callback queues each filled buffer again.
  bool requeue = false;
};

// The instance value given to waveInOpen is the Recorder's address. For WIM_DATA, param1 is the
// returned header.
void CALLBACK_Proc(HWAVEIN wave, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  auto* r = reinterpret_cast<Recorder*>(instance);
  std::lock_guard<std::mutex> lock(r->mutex);
  r->messages.push_back(message);
  if (message == WIM_DATA) {
    auto* header = reinterpret_cast<WAVEHDR*>(param1);
    r->recorded.push_back(header->dwBytesRecorded);
    r->thread = std::this_thread::get_id();
    // A reset hands buffers back with 0 bytes recorded. Queuing those again would leave the device
    // with a buffer after waveInReset, and the later unprepare and close would fail.
    if (r->requeue && header->dwBytesRecorded != 0)
      waveInAddBuffer(wave, header, sizeof(WAVEHDR));
  }
  r->changed.notify_all();
}

// 16-bit mono: 11025 samples of 2 bytes make 22050 bytes a second.
WAVEFORMATEX DefaultFormat() { return {WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0}; }

TEST(WaveInTest, RecordsFromTheSourceOnTheDriverThread) {
  // Every byte is 0x11, so each 16-bit sample is 0x1111, or 4369, whatever the buffer's size.
  platform::media::SetWaveInSource([](const WAVEFORMATEX&, char* data, DWORD size) {
    std::memset(data, 0x11, size);
  });
  Recorder r;
  r.requeue = true;
  WAVEFORMATEX format = DefaultFormat();
  HWAVEIN wave = nullptr;
  ASSERT_EQ(MMSYSERR_NOERROR, waveInOpen(&wave, WAVE_MAPPER, &format,
                                         reinterpret_cast<DWORD_PTR>(&CALLBACK_Proc),
                                         reinterpret_cast<DWORD_PTR>(&r), CALLBACK_FUNCTION));
  std::vector<char> buffer(918);  // a twenty-fourth of a second
  WAVEHDR header{};
  header.lpData = buffer.data();
  header.dwBufferLength = static_cast<DWORD>(buffer.size());
  // A header has to be prepared before it can be queued.
  EXPECT_EQ(WAVERR_UNPREPARED, waveInAddBuffer(wave, &header, sizeof header));
  ASSERT_EQ(MMSYSERR_NOERROR, waveInPrepareHeader(wave, &header, sizeof header));
  ASSERT_EQ(MMSYSERR_NOERROR, waveInAddBuffer(wave, &header, sizeof header));
  ASSERT_EQ(MMSYSERR_NOERROR, waveInStart(wave));
  {
    std::unique_lock<std::mutex> lock(r.mutex);
    // The single buffer must come back twice, which happens only if the callback's waveInAddBuffer
    // worked.
    ASSERT_TRUE(r.changed.wait_for(lock, std::chrono::milliseconds(plinovo_test::PatientMs(5000)),
                                   [&] { return r.recorded.size() >= 2; }));
    EXPECT_EQ(918u, r.recorded[0]);
    EXPECT_NE(std::this_thread::get_id(), r.thread);
  }
  // The recording passes the software mixer's recording gain (microphone at its default 75%).
  const auto sample = static_cast<int16_t>(0x1111 * platform::media::RecordingGain(0));
  // 4369 * 0.75 is 3276.75 and the cast drops the fraction, hence the tolerance of 1.
  EXPECT_NEAR(0x1111 * 0.75, sample, 1.0);
  // The last sample of the 918 bytes, low byte first: 3276 is 0x0CCC, so 0xCC and then 0x0C.
  EXPECT_EQ(static_cast<char>(sample & 0xFF), buffer[916]);
  EXPECT_EQ(static_cast<char>(sample >> 8), buffer[917]);
  EXPECT_EQ(WAVERR_STILLPLAYING, waveInClose(wave));  // the buffer is queued again
  // Reset empties the queue, and only then can the header be unprepared and the device closed.
  EXPECT_EQ(MMSYSERR_NOERROR, waveInReset(wave));
  EXPECT_EQ(0u, header.dwFlags & WHDR_INQUEUE);
  EXPECT_EQ(MMSYSERR_NOERROR, waveInUnprepareHeader(wave, &header, sizeof header));
  ASSERT_EQ(MMSYSERR_NOERROR, waveInClose(wave));
  EXPECT_EQ(MMSYSERR_INVALHANDLE, waveInStart(wave));
  std::lock_guard<std::mutex> lock(r.mutex);
  EXPECT_EQ(WIM_OPEN, r.messages.front());
  EXPECT_EQ(WIM_CLOSE, r.messages.back());
  // The source is shared by the whole process, so it is removed for the tests that follow.
  platform::media::SetWaveInSource(nullptr);
}

TEST(WaveInTest, RefusesBadRequests) {
  WAVEFORMATEX format = DefaultFormat();
  // Starts as a non-null value, so the check for null below proves that a failed open clears the
  // handle.
  HWAVEIN wave = reinterpret_cast<HWAVEIN>(1);
  EXPECT_EQ(MMSYSERR_BADDEVICEID, waveInOpen(&wave, 3, &format, 0, 0, CALLBACK_NULL));
  EXPECT_EQ(nullptr, wave);
  WAVEFORMATEX adpcm = format;
  // Only the format tag differs from the accepted format, so the refusal is due to the tag.
  adpcm.wFormatTag = 2;
  EXPECT_EQ(WAVERR_BADFORMAT, waveInOpen(&wave, 0, &adpcm, 0, 0, CALLBACK_NULL));
  EXPECT_EQ(MMSYSERR_INVALFLAG, waveInOpen(&wave, 0, &format, 0, 0, 0x50000));
  platform::media::AudioSystemSpec none;
  // An empty spec has no recording devices, so even WAVE_MAPPER finds nothing to open.
  platform::media::InstallAudioSystem(none);
  EXPECT_EQ(0u, waveInGetNumDevs());
  EXPECT_EQ(MMSYSERR_NODRIVER, waveInOpen(&wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL));
  // The devices have to be back before device 0 is opened below.
  platform::media::ResetAudioSystem();
  // Stopped before the buffer is due: reset hands it back unrecorded.
  ASSERT_EQ(MMSYSERR_NOERROR, waveInOpen(&wave, 0, &format, 0, 0, CALLBACK_NULL));
  std::vector<char> buffer(22050 * 4);  // four seconds: never due within the test
  WAVEHDR header{buffer.data(), static_cast<DWORD>(buffer.size()), 0, 0, 0, 0, nullptr, 0};
  ASSERT_EQ(MMSYSERR_NOERROR, waveInPrepareHeader(wave, &header, sizeof header));
  ASSERT_EQ(MMSYSERR_NOERROR, waveInAddBuffer(wave, &header, sizeof header));
  ASSERT_EQ(MMSYSERR_NOERROR, waveInStart(wave));
  // A queued header still belongs to the device and cannot be unprepared.
  EXPECT_EQ(WAVERR_STILLPLAYING, waveInUnprepareHeader(wave, &header, sizeof header));
  ASSERT_EQ(MMSYSERR_NOERROR, waveInReset(wave));
  // Zero bytes together with WHDR_DONE mark a buffer that was returned without being filled.
  EXPECT_EQ(0u, header.dwBytesRecorded);
  EXPECT_NE(0u, header.dwFlags & WHDR_DONE);
  EXPECT_EQ(MMSYSERR_NOERROR, waveInClose(wave));
}

}  // namespace
