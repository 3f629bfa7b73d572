/*
 * Answers existence questions, builds client paths, removes folder trees and hashes file contents.
 * The existence checks and path builders use the Win32-style calls on the path as given; deletion
 * and hashing convert it to a native path first and then work on POSIX descriptors. GetUserDataDir
 * asks PathExists before it creates its folder. No state is kept between calls.
 */
#include "shell/FileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/base/file.h"
#include "platform/base/known_folders.h"
#include "platform/base/nettle_library.h"
#include "platform/base/path.h"
#include "platform/base/worker_threads.h"

bool FileExists(const CString& path) {
  if (path.IsEmpty()) return false;
  const DWORD attributes = GetFileAttributesW(path.GetString());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool PathExists(const CString& path) {
  CString folder = path;
  // A lone backslash becomes empty here and so gives false below.
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] == u'\\')
    folder.Truncate(folder.GetLength() - 1);
  if (folder.IsEmpty()) return false;
  const DWORD attributes = GetFileAttributesW(folder.GetString());
  // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit among them, so without the
  // first test a missing path would pass for a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

// Empties the folder open as dir_fd. Entries are opened relative to their folder and without
// following links, so a link swapped in while we work cannot lead outside.
void EmptyFolder(int dir_fd) {
  // On success the stream takes dir_fd over and closedir closes it; only a failure leaves the
  // descriptor to be closed by hand. Callers must not use or close dir_fd afterwards.
  DIR* dir = fdopendir(dir_fd);
  if (dir == nullptr) {
    close(dir_fd);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // Descending into these two would recurse into the folder itself or climb to its parent.
    if (name == "." || name == "..") continue;
    struct stat info;
    if (fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      const int child =
          openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) continue;
      EmptyFolder(child);
      // The call above has emptied the child and closed its descriptor. If something inside
      // stayed, this removal fails and the loop goes on with the next entry.
      unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(dirfd(dir), name.c_str(), 0);
    }
  }
  closedir(dir);
}

}  // namespace

void DeleteDirectory(const CString& folder) {
  // Trailing slashes must go before the open: with one left, a link to a folder would be resolved
  // in spite of O_NOFOLLOW.
  std::string native = platform::NativePath(folder);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (native.empty() || native == "/") return;
  const int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  EmptyFolder(fd);
  rmdir(native.c_str());
}

CString GetUserDataDir(const CString& relative) {
  WCHAR documents[MAX_PATH] = {};
  // Without a Documents folder the buffer is emptied, so the result is 'relative' alone.
  if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents) != S_OK)
    documents[0] = 0;
  CString path;
  path.Format(u"%s%s", documents, relative.GetString());
  if (!PathExists(path)) platform::MakeDirs(platform::NativePath(path));
  return path;
}

CString GetAppFilePath(const WCHAR* name) {
  WCHAR module[4096] = {};
  GetModuleFileNameW(nullptr, module, 4096);
  CString path(module);
  // For "C:\app\x.exe" the last backslash is at 6, so 7 characters stay: "C:\app\". With no
  // backslash ReverseFind gives -1 and the path becomes empty.
  path.Truncate(path.ReverseFind(u'\\') + 1);
  if (name != nullptr) path += name;
  return path;
}

CString GetFileMD5(const CString& path) {
  if (path.IsEmpty()) return CString();
  // A file from outside: opened without blocking and read only when it is a regular file (a
  // FIFO or a device put in its place never holds the caller).
  platform::RegularFileRead opened = platform::RegularFileRead::kOk;
  const int fd = platform::OpenRegularFile(platform::NativePath(path), SIZE_MAX, &opened);
  if (fd < 0) return CString();
  // Closes the descriptor on every return below, the early ones included.
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  const platform::NettleApi* nettle = platform::Nettle();
  if (nettle == nullptr) return CString();
  md5_ctx md5;
  nettle->nettle_md5_init(&md5);
  uint8_t block[65536];
  for (;;) {
    if (platform::WorkerThreadsEnding()) return CString();  // a worker stopped at the end
    const ssize_t count = read(fd, block, sizeof block);
    // A read interrupted by a signal is tried again; any other error drops the partial hash
    // instead of returning it as if it covered the file.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return CString();
    if (count == 0) break;
    nettle->nettle_md5_update(&md5, static_cast<size_t>(count), block);
  }
  uint8_t digest[MD5_DIGEST_SIZE];
  nettle->nettle_md5_digest(&md5, sizeof digest, digest);
  CString text;
  // Two digits with a leading zero for each of the 16 bytes, so 0x0A gives "0a" and the text
  // always has 32 characters.
  for (uint8_t byte : digest) text.AppendFormat(u"%02x", static_cast<unsigned>(byte));
  return text;
}
