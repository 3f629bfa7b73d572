/*
 * Reads whole WAV files into memory and plays each through its own buffer on one shared output
 * device. PlayFile works only between Init, which opens that device, and Close, which takes it
 * away. The device, the event and the entry list change only under one lock, while file reading
 * and the final stops run outside it.
 */
#include "shell/CWavePlayer.h"

#include "platform/base/path.h"
#include "platform/base/sync.h"
#include "platform/media/riff_file.h"

namespace {

constexpr size_t kMaxKeptEntries = 10;

}  // namespace

CWavePlayer::CWavePlayer() = default;

CWavePlayer::~CWavePlayer() { Close(); }

bool CWavePlayer::Init(HWND /*window*/) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_pDevice || m_hEvent) return true;
  auto device = std::make_unique<platform::media::SoundOutput>();
  if (!device->Open()) return false;
  m_pDevice = std::move(device);
  m_hEvent = CreateEventW(nullptr, FALSE, FALSE, u"{7D35A0BA-98F7-4082-A569-8993272DD402}");
  return true;
}

bool CWavePlayer::PlayFile(const WCHAR* path, BOOL loop) {
  if (!path) return false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_pDevice) return false;
  }
  WAVEFORMATEX format;
  std::vector<uint8_t> data;
  if (!platform::media::ReadPcmWave(platform::NativePath(path), &format, &data)) return false;

  std::vector<Entry> evicted;  // released after the lock is let go
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_pDevice) return false;  // closed meanwhile
  std::shared_ptr<platform::media::SoundBuffer> buffer = m_pDevice->CreateBuffer(format, data);
  if (!buffer) return false;
  // The test runs before the new entry is added, so the list settles at 11: with 11 kept, the
  // first non-looping one goes and the push restores 11. If all of them loop, nothing is dropped
  // and the list grows.
  if (m_entries.size() > kMaxKeptEntries) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
      if (!it->loop) {
        it->buffer->Stop();
        evicted.push_back(std::move(*it));
        m_entries.erase(it);
        break;
      }
  }
  m_entries.push_back({buffer, CString(path), loop == 1});
  return buffer->Play(loop == 1);
}

void CWavePlayer::Close() {
  std::vector<Entry> entries;
  std::unique_ptr<platform::media::SoundOutput> device;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Taking the contents out under the lock leaves a repeated Close, such as the destructor's,
    // with nothing to do.
    entries.swap(m_entries);
    device = std::move(m_pDevice);
    if (m_hEvent) {
      SetEvent(m_hEvent);
      CloseHandle(m_hEvent);
      m_hEvent = nullptr;
    }
  }
  for (Entry& entry : entries) entry.buffer->Stop();
}

std::vector<CWavePlayer::EntryInfo> CWavePlayer::Entries() const {
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<EntryInfo> list;
  for (const Entry& e : m_entries)
    list.push_back({e.path, e.loop, e.buffer->IsPlaying(), e.buffer->format()});
  return list;
}
