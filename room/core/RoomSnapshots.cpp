// Pictures of another user's video and of the own camera that the media engine hands the room:
// each is saved once, in a file of its own in the user's snapshot folder, and the room says so
// in the chat.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "client/CheckedFormat.h"
#include "platform/base/file.h"
#include "platform/base/path.h"
#include "platform/wnd/message_loop.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"

namespace {

constexpr int kNameTries = 100;
constexpr int64_t kMaxPictureSide = 16384;

// Writes `data` to a new file at `native` that no other file may already hold: the bytes go to a
// private temporary file first, which then takes the name only if it is still free, so an
// earlier picture is never overwritten and no half-written picture ever carries the name.
bool WriteNewFile(const std::string& native, const uint8_t* data, size_t count) {
  const std::string temporary = native + ".part." + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = write(fd, data + done, count - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool written = done == count && fsync(fd) == 0;
  close(fd);
  const bool named = written && link(temporary.c_str(), native.c_str()) == 0;
  unlink(temporary.c_str());
  return named;
}

}  // namespace

LPARAM NewSnapshotBuffer(const void* bytes, size_t count) {
  auto* copy = new uint8_t[count == 0 ? 1 : count];
  if (count != 0) std::memcpy(copy, bytes, count);
  return reinterpret_cast<LPARAM>(copy);
}

void FreeSnapshotBuffer(LPARAM buffer) { delete[] reinterpret_cast<uint8_t*>(buffer); }

void FreeQueuedSnapshot(UINT, WPARAM, LPARAM buffer) { FreeSnapshotBuffer(buffer); }

bool CChatRoomWnd::SaveRemoteSnapshot(const uint8_t* data, size_t count) {
  if (data == nullptr) return false;
  return WriteSnapshotFile(data, count);
}

bool CChatRoomWnd::SaveSnapshot(const BYTE* pixels, const BITMAPINFOHEADER* header) {
  if (pixels == nullptr || header == nullptr || header->biBitCount <= 8) return false;
  // The pixel size comes from the picture's own dimensions, never from its size field: a
  // frame that claims more bytes than it has would be read past its end.
  const int64_t width = header->biWidth;
  const int64_t height =
      header->biHeight < 0 ? -static_cast<int64_t>(header->biHeight) : header->biHeight;
  if (width < 1 || width > kMaxPictureSide || height < 1 || height > kMaxPictureSide ||
      header->biBitCount > 32)
    return false;
  const size_t image = static_cast<size_t>((header->biBitCount * width + 31) / 32 * 4 * height);
  constexpr size_t kFileHeaderBytes = 14;
  constexpr size_t kInfoBytes = sizeof(BITMAPINFOHEADER);
  std::vector<uint8_t> file(kFileHeaderBytes + kInfoBytes + image);
  auto put16 = [&](size_t at, uint32_t v) {
    file[at] = static_cast<uint8_t>(v);
    file[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, static_cast<uint32_t>(kFileHeaderBytes + kInfoBytes));
  BITMAPINFOHEADER info = *header;
  info.biSize = kInfoBytes;
  info.biSizeImage = static_cast<DWORD>(image);
  std::memcpy(file.data() + kFileHeaderBytes, &info, kInfoBytes);
  std::memcpy(file.data() + kFileHeaderBytes + kInfoBytes, pixels, image);
  return WriteSnapshotFile(file.data(), file.size());
}

bool CChatRoomWnd::WriteSnapshotFile(const uint8_t* data, size_t count) {
  if (m_pOwnUser != nullptr && !m_pOwnUser->lobbyText.IsEmpty())
    m_snapshotFolder = m_pOwnUser->lobbyText;
  const CString base = m_snapshotFolder.IsEmpty() ? m_dataFolder : m_snapshotFolder;
  if (base.IsEmpty()) return false;
  const CString folder = base + u"\\snapshot\\";
  if (!platform::MakeDirs(platform::NativePath(folder))) return false;
  const time_t now = time(nullptr);
  struct tm local {};
  if (localtime_r(&now, &local) == nullptr) return false;
  const int first = rand() % 100;
  for (int i = 0; i < kNameTries; ++i) {
    const CString name =
        FormatChecked(u"%s\\snapshot\\%02d%02d%02d%02d%02d%02d%02d.bmp",
                      {base, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min, local.tm_sec, (first + i) % 100});
    const std::string native = platform::NativePath(name);
    struct stat existing {};
    if (lstat(native.c_str(), &existing) == 0) continue;
    if (!WriteNewFile(native, data, count)) {
      if (errno == EEXIST) continue;
      return false;
    }
    PostMessage(WM_ROOM_SNAPSHOT_SAVED, 0, 0);
    return true;
  }
  return false;
}
