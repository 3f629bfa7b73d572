// CWaveform: the microphone level meter. A child window (id 1001) that records from the
// default wave-in device while started and shows the loudness of the last block of samples
// as a horizontal bar drawn from a two-part image strip (lower half background, upper half
// bar). No audio is kept: each block of 1/24 s is measured, cleared and queued again.
//
// Threads: the wave driver calls WaveInProc on its own thread; it measures under m_lock and
// stores the level in an atomic that the UI thread's timer reads. Start, Stop, painting and
// the timer run on the UI thread. Stop waits at most kCloseWaitMs for the device to close.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/media/mmsystem.h"
#include "platform/wnd/CWnd.h"
#include "ui/CBitmapEx.h"

class CWaveform : public CWnd {
 public:
  static constexpr UINT kControlId = 1001;
  static constexpr UINT_PTR kTimerId = 200;
  static constexpr UINT kTimerMs = 50;
  static constexpr int kThreshold = 500;    // lower levels count as silence
  static constexpr int kRepaintStep = 500;  // smaller changes are not shown
  static constexpr int kCloseWaitMs = 2000;

  CWaveform();
  ~CWaveform() override;

  // Loads the image strip into both images and creates the visible child window.
  BOOL Create(const CString& image_path, const RECT& rect, CWnd* parent);
  // 1 while recording; 0 when the device could not be opened (nothing else changes).
  int Start();
  // True when a device was open.
  bool Stop();

  // The level of one block of 16-bit samples: the sum of the non-negative samples below
  // 32767, times 24, divided by the sample rate; below kThreshold it is 0. Only samples that
  // lie wholly within 'bytes' are read.
  static int MeasureLevel(const char* data, DWORD bytes, const WAVEFORMATEX& format);
  // The bar's width for a displayed level: client width × (level / 80) / 100.
  static int BarWidth(int client_width, int displayed_level);
  // One twenty-fourth of a second of the format, in bytes.
  static DWORD BufferLength(const WAVEFORMATEX& format);

  int displayed_level() const { return m_nDisplayLevel; }
  int current_level() const { return m_nCurrentLevel.load(); }
  int recording() const { return m_bRecording.load(); }
  bool is_open() const { return m_hWaveIn != nullptr; }

 protected:
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  static void WaveInProc(HWAVEIN wave, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                         DWORD_PTR param2);
  void OnBlock(HWAVEIN wave, WAVEHDR* header);

  int m_nImageMode = 0;
  int m_nDisplayLevel = 0;
  std::atomic<int> m_nCurrentLevel{0};
  std::atomic<int> m_bRecording{0};
  CBitmapEx m_bmpBack;
  CBitmapEx m_bmpBar;
  WAVEFORMATEX m_format{};
  HWAVEIN m_hWaveIn = nullptr;
  WAVEHDR m_header{};
  std::vector<char> m_buffer;
  std::mutex m_lock;  // the measurement, the re-queueing and the closing flag
  bool m_bClosing = false;
  std::mutex m_closeMutex;
  std::condition_variable m_closeEvent;
  bool m_bClosed = false;
};
