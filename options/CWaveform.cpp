/*
 * Sound travels from the wave driver to the screen in two hops. Start queues a single buffer; when
 * the driver hands it back, OnBlock measures it, stores the result in m_nCurrentLevel and queues
 * the same buffer again. On the UI thread the timer copies that level into m_nDisplayLevel once it
 * has moved far enough, and OnPaint turns it into a bar width. Stop raises m_bClosing before it
 * resets the device, so that a buffer returned by the reset is neither measured nor queued again.
 */
#include "options/CWaveform.h"

#include <chrono>
#include <cstring>

#include "platform/media/wave_in.h"
#include "platform/wnd/CWndDC.h"
#include "shell/AudioDevices.h"
#include "shell/BitmapPool.h"
#include "shell/DrawUtil.h"
#include "ui/CSkinDC.h"

BEGIN_MESSAGE_MAP(CWaveform, CWnd)
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CWaveform::CWaveform() { InitDefaultWaveFormat(&m_format); }

// The driver holds this object as its callback instance, so the device is closed before the
// mutexes and the buffer are destroyed.
CWaveform::~CWaveform() { Stop(); }

BOOL CWaveform::Create(const CString& image_path, const RECT& rect, CWnd* parent) {
  // While this is 0, OnPaint stops after the solid background and draws neither image.
  m_nImageMode = 1;
  LoadPoolBitmap(image_path, m_bmpBack);
  LoadPoolBitmap(image_path, m_bmpBar);
  return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, kControlId);
}

// One channel of 16 bits at 48000 Hz gives 768000 bits a second, / 8 / 24 = 4000 bytes.
DWORD CWaveform::BufferLength(const WAVEFORMATEX& format) {
  return static_cast<DWORD>(format.nChannels) * format.wBitsPerSample * format.nSamplesPerSec / 8 /
         24;
}

// For mono the result is close to the block's mean with the skipped samples counted as 0: 2000
// samples of 1200 at 48000 Hz sum to 2400000, and × 24 / 48000 gives 1200. If half of them were
// negative it would be 600.
int CWaveform::MeasureLevel(const char* data, DWORD bytes, const WAVEFORMATEX& format) {
  if (data == nullptr || format.nSamplesPerSec == 0) return 0;
  const DWORD step = format.wBitsPerSample >= 16 ? format.wBitsPerSample / 8 : 2;
  uint64_t sum = 0;
  for (DWORD offset = 0; offset + 2 <= bytes; offset += step) {
    const unsigned value =
        static_cast<unsigned char>(data[offset]) |
        (static_cast<unsigned>(static_cast<unsigned char>(data[offset + 1])) << 8);
    // Read as unsigned, negative samples are 0x8000 and above, so this one test drops them
    // together with 0x7FFF.
    if (value < 0x7FFF) sum += value;
  }
  const uint64_t level = sum * 24 / format.nSamplesPerSec;
  return level < kThreshold ? 0 : static_cast<int>(std::min<uint64_t>(level, 0x7FFFFFFF));
}

int CWaveform::BarWidth(int client_width, int displayed_level) {
  if (displayed_level <= kThreshold) return 0;
  return client_width * (displayed_level / 80) / 100;
}

int CWaveform::Start() {
  if (m_hWaveIn != nullptr) return m_bRecording.load();
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_bClosing = false;
  }
  {
    // A true left over from an earlier session would let the next Stop skip its wait for
    // WIM_CLOSE.
    std::lock_guard<std::mutex> lock(m_closeMutex);
    m_bClosed = false;
  }
  HWAVEIN wave = nullptr;
  if (waveInOpen(&wave, WAVE_MAPPER, &m_format, reinterpret_cast<DWORD_PTR>(&WaveInProc),
                 reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
    return m_bRecording.load();
  m_hWaveIn = wave;
  m_buffer.assign(BufferLength(m_format), 0);
  std::memset(&m_header, 0, sizeof m_header);
  m_header.lpData = m_buffer.data();
  m_header.dwBufferLength = static_cast<DWORD>(m_buffer.size());
  if (waveInPrepareHeader(wave, &m_header, sizeof m_header) == MMSYSERR_NOERROR &&
      waveInAddBuffer(wave, &m_header, sizeof m_header) == MMSYSERR_NOERROR &&
      waveInStart(wave) == MMSYSERR_NOERROR)
    m_bRecording = 1;
  KillTimer(kTimerId);
  SetTimer(kTimerId, kTimerMs, nullptr);
  return m_bRecording.load();
}

bool CWaveform::Stop() {
  m_bRecording = 0;
  bool was_open = false;
  if (m_hWaveIn != nullptr) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_bClosing = true;
    }
    // m_lock is already released here, because the driver may deliver WIM_DATA during the reset
    // and OnBlock takes that lock.
    waveInReset(m_hWaveIn);
    waveInUnprepareHeader(m_hWaveIn, &m_header, sizeof m_header);
    waveInClose(m_hWaveIn);
    std::unique_lock<std::mutex> lock(m_closeMutex);
    // The predicate also covers a WIM_CLOSE that arrived before the wait began; its notification
    // alone would be lost.
    m_closeEvent.wait_for(lock, std::chrono::milliseconds(kCloseWaitMs), [&] { return m_bClosed; });
    m_hWaveIn = nullptr;
    was_open = true;
  }
  m_nDisplayLevel = 0;
  if (m_hWnd != nullptr) KillTimer(kTimerId);
  return was_open;
}

void CWaveform::WaveInProc(HWAVEIN wave, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                           DWORD_PTR) {
  auto* self = reinterpret_cast<CWaveform*>(instance);
  if (self == nullptr) return;
  if (message == WIM_CLOSE) {
    std::lock_guard<std::mutex> lock(self->m_closeMutex);
    self->m_bClosed = true;
    self->m_closeEvent.notify_all();
  } else if (message == WIM_DATA) {
    self->OnBlock(wave, reinterpret_cast<WAVEHDR*>(param1));
  }
}

void CWaveform::OnBlock(HWAVEIN wave, WAVEHDR* header) {
  if (header == nullptr) return;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_bClosing) return;
  waveInUnprepareHeader(wave, header, sizeof *header);
  if (header->dwBytesRecorded != 0)
    m_nCurrentLevel = MeasureLevel(header->lpData, header->dwBytesRecorded, m_format);
  // An empty block goes back too, or the meter would stop for good.
  if (m_bRecording.load() == 1) {
    std::memset(header->lpData, 0, header->dwBufferLength);
    waveInPrepareHeader(wave, header, sizeof *header);
    waveInAddBuffer(wave, header, sizeof *header);
  }
}

void CWaveform::OnTimer(UINT_PTR id) {
  if (id != kTimerId) return;
  const int current = m_nCurrentLevel.load();
  if (m_hWaveIn != nullptr) {
    if (m_nDisplayLevel == 0) m_nDisplayLevel = current;
    // With 2000 on display, a level of 2400 changes nothing, while 2600 is stored and repainted.
    if (std::abs(m_nDisplayLevel - current) <= kRepaintStep) return;
    m_nDisplayLevel = current;
    Invalidate();
  } else if (m_nDisplayLevel != 0) {
    m_nDisplayLevel = 0;
    Invalidate();
  }
}

// Reports the background as erased, since OnPaint fills the whole client area itself.
BOOL CWaveform::OnEraseBkgnd(CDC*) { return TRUE; }

void CWaveform::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client);
  dc.FillSolidRect(&client, RGB(247, 250, 255));
  if (m_nImageMode == 0) return;
  const CSize size = GetBitmapSize(&m_bmpBack);
  if (m_bmpBack.GetSafeHandle() != nullptr)
    DrawBitmapTransparent(&dc, 0, 0, client.Width(), client.Height(),
                          static_cast<HBITMAP>(m_bmpBack.GetSafeHandle()), 0, size.cy / 2,
                          kSkinKeyColor);
  // A client width of 200 and a level of 4000 give 200 * 50 / 100 = 100 pixels.
  const int bar = BarWidth(client.Width(), m_nDisplayLevel);
  if (bar > 0 && m_bmpBar.GetSafeHandle() != nullptr)
    DrawBitmapTransparent(&dc, 0, 0, bar, client.Height(),
                          static_cast<HBITMAP>(m_bmpBar.GetSafeHandle()), 0, 0, kSkinKeyColor);
}

void CWaveform::OnDestroy() {
  Default();
  Stop();
}
