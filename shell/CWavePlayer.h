// CWavePlayer: plays short WAV files (room sounds) through the audio output, several at once,
// each once or looping.
//
// Lifecycle: construct -> Init once -> any number of PlayFile -> Close (the destructor closes
// too). Playing entries are kept in a list guarded by the player's own lock: when more than
// ten are kept, the oldest one that does not loop is stopped and released to make room. An
// entry whose sound has ended stays in the list until it is pushed out that way or Close runs.
// PlayFile and Close may be called from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/CString.h"
#include "platform/base/kernel_object.h"
#include "platform/base/win_handles.h"
#include "platform/media/sound_output.h"

class CWavePlayer {
 public:
  CWavePlayer();
  ~CWavePlayer();
  CWavePlayer(const CWavePlayer&) = delete;
  CWavePlayer& operator=(const CWavePlayer&) = delete;

  // Opens the audio output (the window is the owner of the sounds; it is not needed here). Returns
  // at once, true: the device opens on the audio worker, and the sounds played meanwhile start
  // when it is open (see SoundOutput).
  bool Init(HWND window);
  // True once the file's sound is playing. False without an output, for a null path, a
  // missing file, a file that is not a PCM WAV file (RIFF "WAVE" with "fmt " and "data"), or
  // a sound the output cannot play.
  bool PlayFile(const WCHAR* path, BOOL loop);
  // Stops and releases every sound, empties the list and releases the output.
  void Close();

  struct EntryInfo {
    CString path;
    bool loop;
    bool playing;
    WAVEFORMATEX format;
  };
  // The kept entries, oldest first (for inspection).
  std::vector<EntryInfo> Entries() const;

 private:
  struct Entry {
    std::shared_ptr<platform::media::SoundBuffer> buffer;
    CString path;
    bool loop;
  };

  mutable std::mutex m_lock;
  std::unique_ptr<platform::media::SoundOutput> m_pDevice;  // guarded by m_lock
  HANDLE m_hEvent = nullptr;                                // guarded by m_lock
  std::vector<Entry> m_entries;                             // guarded by m_lock
};
