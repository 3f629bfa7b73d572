/*
 * Provides file reading, atomic saving and the Windows file calls on top of POSIX. The Windows
 * calls take UTF-16 paths, reject null or empty ones, convert them to native paths and turn errno
 * into a GetLastError code, mostly through SetPathError. Bounded reads share two steps: one opens
 * and checks a descriptor, the other reads and closes it. Saves write a temporary beside the
 * target, flush it and rename it into place. Searches take a sorted snapshot of the folder at the
 * first call and then only walk through it.
 */
#include "platform/base/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <vector>

#include "platform/base/background_file_writer.h"
#include "platform/base/codepage.h"
#include "platform/base/path.h"

namespace platform {

// Translates an errno value into the nearest Windows code. A value without a case of its own, such
// as EFBIG, ENOSPC or EIO, ends as ERROR_ACCESS_DENIED, so callers that must tell those apart need
// another channel, as RegularFileRead is for EFBIG.
void SetLastErrorFromErrno(int error) {
  DWORD code;
  switch (error) {
    case 0:
      code = ERROR_SUCCESS;
      break;
    case ENOENT:
      code = ERROR_FILE_NOT_FOUND;
      break;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      code = ERROR_PATH_NOT_FOUND;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
      code = ERROR_ACCESS_DENIED;
      break;
    case EEXIST:
      code = ERROR_ALREADY_EXISTS;
      break;
    case ENOTEMPTY:
      code = ERROR_DIR_NOT_EMPTY;
      break;
    case EXDEV:
      code = ERROR_NOT_SAME_DEVICE;
      break;
    case ENOMEM:
      code = ERROR_NOT_ENOUGH_MEMORY;
      break;
    case EINVAL:
      code = ERROR_INVALID_PARAMETER;
      break;
    default:
      code = ERROR_ACCESS_DENIED;
      break;
  }
  SetLastError(code);
}

namespace {

// Works on the text alone: "/x/y" gives "/x", "/x" gives "/", and a bare "y" gives "." so that the
// result can be opened as a folder.
std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// ENOENT means "file not found" when the folder exists and "path not found" when it does not.
void SetPathError(const std::string& path, int error) {
  // The check calls stat, which may change errno; taking the error by value keeps the original
  // code for the translation below.
  if (error == ENOENT && !platform::ParentFolderExists(path)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return;
  }
  SetLastErrorFromErrno(error);
}

// Repeats write until all data is out, because one call may take only part of it. On false, errno
// is still that of the failed write, and callers read it. Empty data succeeds without a write.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string RandomSuffix() {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned char bytes[8] = {};
  // Without random bytes, a counter mixed with the pid supplies the suffix. It need not be
  // unpredictable, only likely to differ: the save opens its temporary with O_EXCL and tries
  // another name on a clash.
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<unsigned> counter{0};
    unsigned value = counter.fetch_add(1) ^ static_cast<unsigned>(getpid());
    for (auto& b : bytes) b = static_cast<unsigned char>(value >>= 3);
  }
  std::string out;
  for (unsigned char b : bytes) out += kDigits[b % 36];
  return out;
}

// Temporary files of a save are named ".<target>.tmp-<pid>-<random>", so that a later save can
// tell a leftover of a killed save from another process's save in flight.
std::string TempPrefix(const std::string& base) { return "." + base + ".tmp-"; }

constexpr time_t kAbandonedAfterSeconds = 24 * 60 * 60;

// Whether the process that wrote a temporary named with 'rest' (what follows the prefix) has
// gone. A name without a pid never counts as gone here; only its age can clear it.
bool WriterIsGone(std::string_view rest) {
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  // At most nine digits keeps the number within a 32-bit pid_t and stol from throwing. For
  // "1234-ab12cd34" digits is 4 and the hyphen sits at index 4; without that hyphen the name is
  // not taken as carrying a pid.
  if (digits == 0 || digits > 9 || digits >= rest.size() || rest[digits] != '-') return false;
  const pid_t pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, digits))));
  if (pid <= 0 || pid == getpid()) return false;  // this process's own saves may be in flight
  // Signal 0 sends nothing and only probes. Just ESRCH proves the process gone; EPERM means that
  // it exists under another user.
  return kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes temporaries of 'base' left in 'folder' by saves that were killed: their writer is
// gone, or (when its pid may have been reused) they are far older than any save takes.
void RemoveAbandonedTemporaries(const std::string& folder, const std::string& base) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = TempPrefix(base);
  const time_t now = time(nullptr);
  while (dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name.substr(0, prefix.size()) != prefix) continue;
    struct stat st;
    // The name is looked up relative to the open folder and links are not followed, so a link or a
    // folder that happens to carry the prefix is left alone.
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (WriterIsGone(name.substr(prefix.size())) || now - st.st_mtime > kAbandonedAfterSeconds)
      unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

}  // namespace

bool ReadWholeFile(const std::string& native, std::string& out) {
  out.clear();
  // A save still queued for the disk is newer than the file there, so its content is looked for
  // first; reading the disk alone could return the old text or find no file.
  if (PendingFileContent(native, out)) return true;
  int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetPathError(native, errno);
    return false;
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

namespace {

// Opens the file as ReadRegularFile reads it: without blocking, a regular file of at most
// max_bytes, its last part not followed when it is a link and `link` refuses that. The
// descriptor (and the file's status in `st`), or -1 with the result and GetLastError set.
int OpenRegularFile(const std::string& native, size_t max_bytes, struct stat* st,
                    RegularFileRead* result, FinalLink link = FinalLink::kFollow) {
  const int no_follow = link == FinalLink::kRefuse ? O_NOFOLLOW : 0;
  // O_NONBLOCK keeps the open from hanging on a pipe that has no writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. Both matter because the file type is known only
  // after fstat on the open descriptor, which also rules out a swap between check and open.
  const int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | no_follow);
  if (fd < 0) {
    const int error = errno;
    SetPathError(native, error);
    // With O_NOFOLLOW, open reports ELOOP when the last part is a link, so that refusal counts as
    // "not regular" rather than as a failed read.
    if (error == ELOOP && no_follow != 0) {
      *result = RegularFileRead::kNotRegular;
    } else {
      *result = error == ENOENT || error == ENOTDIR ? RegularFileRead::kMissing
                                                    : RegularFileRead::kFailed;
    }
    return -1;
  }
  int error = 0;
  if (fstat(fd, st) != 0) {
    error = errno;
    *result = RegularFileRead::kFailed;
  } else if (!S_ISREG(st->st_mode)) {
    error = EINVAL;
    *result = RegularFileRead::kNotRegular;
  } else if (static_cast<unsigned long long>(st->st_size) > max_bytes) {
    error = EFBIG;
    *result = RegularFileRead::kTooLarge;
  }
  // On success *result is left alone, which is why callers start it at kOk and look at it only
  // when the descriptor is negative.
  if (error == 0) return fd;
  close(fd);
  SetLastErrorFromErrno(error);
  return -1;
}

// Reads the open file to its end (at most max_bytes; one byte past them tells a file that grew
// since it was opened) or, with `head`, its first head bytes only. Closes the descriptor.
RegularFileRead ReadOpenedFile(int fd, size_t max_bytes, size_t expected, bool head,
                               std::string& out) {
  // Every failure after the open goes through here, so the descriptor is closed and no partial
  // data reaches the caller. The error arrives as an argument, which saves it from being
  // overwritten by close.
  auto fail = [&](RegularFileRead result, int error) {
    close(fd);
    out.clear();
    SetLastErrorFromErrno(error);
    return result;
  };
  // With max_bytes 100 the limit is 101: a file that grew to 150 yields 101 bytes and is reported
  // as too large, while one of exactly 100 passes. SIZE_MAX gets no extra byte, since adding one
  // would wrap to 0 and read nothing. In head mode stopping at the limit is the normal end.
  const size_t limit = head || max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1;
  // The size seen at open is only a hint for the allocation; the loop below decides how much is
  // really read.
  out.reserve(std::min(expected, limit));
  char buffer[65536];
  while (out.size() < limit) {
    const size_t want = std::min(sizeof buffer, limit - out.size());
    const ssize_t n = read(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(RegularFileRead::kFailed, errno);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  if (!head && out.size() > max_bytes) return fail(RegularFileRead::kTooLarge, EFBIG);
  close(fd);
  return RegularFileRead::kOk;
}

}  // namespace

// On success the caller owns the returned descriptor and must close it; it is still in
// non-blocking mode.
int OpenRegularFile(const std::string& native, size_t max_bytes, RegularFileRead* result) {
  struct stat st {};
  return OpenRegularFile(native, max_bytes, &st, result);
}

RegularFileRead ReadRegularFile(const std::string& native, size_t max_bytes, std::string& out,
                                FinalLink link) {
  out.clear();
  struct stat st {};
  RegularFileRead result = RegularFileRead::kOk;
  const int fd = OpenRegularFile(native, max_bytes, &st, &result, link);
  if (fd < 0) return result;
  return ReadOpenedFile(fd, max_bytes, static_cast<size_t>(st.st_size), false, out);
}

RegularFileRead ReadRegularFileHead(const std::string& native, size_t max_bytes, size_t head,
                                    std::string& out) {
  out.clear();
  struct stat st {};
  RegularFileRead result = RegularFileRead::kOk;
  const int fd = OpenRegularFile(native, max_bytes, &st, &result);
  if (fd < 0) return result;
  // Two limits apply: max_bytes has already bounded the whole file at the open, and head bounds
  // what is read. A 10 MB file over max_bytes therefore fails even if only its first bytes are
  // wanted.
  return ReadOpenedFile(fd, head, std::min(head, static_cast<size_t>(st.st_size)), true, out);
}

// Device and inode together name the file itself and not its path, so ReadIdentifiedFile can later
// notice a replacement. Links are followed, and a failure does not set GetLastError.
bool IdentifyFile(const std::string& native, FileIdentity* identity) {
  struct stat st {};
  if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  identity->device = st.st_dev;
  identity->inode = st.st_ino;
  return true;
}

RegularFileRead ReadIdentifiedFile(const std::string& native, const FileIdentity& identity,
                                   size_t max_bytes, std::string& out) {
  out.clear();
  struct stat st {};
  RegularFileRead result = RegularFileRead::kOk;
  const int fd = OpenRegularFile(native, max_bytes, &st, &result);
  if (fd < 0) return result;
  // Compared on the descriptor that will be read, so the file cannot be exchanged between this
  // check and the read.
  if (st.st_dev != identity.device || st.st_ino != identity.inode) {
    close(fd);
    SetLastErrorFromErrno(ENOENT);
    return RegularFileRead::kMissing;  // the file identified is no longer at that name
  }
  return ReadOpenedFile(fd, max_bytes, static_cast<size_t>(st.st_size), false, out);
}

namespace {
// A function-local static is initialised at first use, and the atomic lets a test change the watch
// while a save on another thread loads it.
std::atomic<DiskFlushWatch>& TheDiskFlushWatch() {
  static std::atomic<DiskFlushWatch> watch{nullptr};
  return watch;
}
}  // namespace

void SetDiskFlushWatchForTests(DiskFlushWatch watch) { TheDiskFlushWatch() = watch; }

bool ParentFolderExists(const std::string& native) {
  struct stat st;
  return stat(ParentOf(native).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Replaces the target in one step, so readers see either the old content or the new. The order
// matters: write, fsync, close, rename, then fsync of the folder. Renaming before the data is
// flushed could leave an empty or partial file under the real name after a power loss. The
// temporary lives in the target's folder because rename cannot cross file systems.
bool WriteFileAtomic(const std::string& native, std::string_view data, mode_t mode) {
  const std::string folder = ParentOf(native);
  // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is taken.
  const std::string base = native.substr(native.find_last_of('/') + 1);
  RemoveAbandonedTemporaries(folder, base);
  std::string temp;
  int fd = -1;
  // O_EXCL makes a clash with an existing name fail with EEXIST, and only that earns another try
  // with a fresh suffix; other errors would just repeat.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = folder + "/" + TempPrefix(base) + std::to_string(getpid()) + "-" + RandomSuffix();
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    SetPathError(native, errno);
    return false;
  }
  bool ok = WriteAll(fd, data);
  if (ok) {
    // The watch is called on the saving thread with the target's name, after the data is written
    // and before the flush, so it runs only for saves that get that far.
    if (DiskFlushWatch watch = TheDiskFlushWatch().load()) watch(native);
    ok = fsync(fd) == 0;
  }
  // Saved at once because close and unlink may overwrite errno. After a success so far the value
  // means nothing, and each later failing step stores its own.
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temp.c_str(), native.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    SetLastErrorFromErrno(error);
    return false;
  }
  // Make the rename itself durable.
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The file is already in place here, so being unable to open the folder does not turn the save
  // into a failure.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

// Creates the missing folders from the top down. An existing folder succeeds at once, and a file
// at that path gives ERROR_ALREADY_EXISTS. A failure part-way leaves the folders made so far.
bool MakeDirs(const std::string& native, mode_t mode) {
  if (native.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  struct stat st;
  if (stat(native.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  size_t pos = 0;
  while (pos != std::string::npos) {
    // For "/a/b" the search from index 1 stops at 2 and gives "/a"; the next finds npos, so substr
    // returns the whole path and the loop ends after it. Starting past index 0 skips the leading
    // slash.
    pos = native.find('/', pos + 1);
    std::string part = native.substr(0, pos);
    if (part.empty() || part == "/") continue;
    // EEXIST is the usual answer for the upper folders and also covers another process creating
    // one at the same moment.
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
      SetLastErrorFromErrno(errno);
      return false;
    }
  }
  // EEXIST was accepted above without asking what exists, so this confirms that the path really
  // ends in a folder.
  if (stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  SetLastError(ERROR_PATH_NOT_FOUND);
  return false;
}

}  // namespace platform

namespace {

using platform::SetLastErrorFromErrno;
using platform::SetPathError;
using platform::WriteAll;

std::string Native(const WCHAR* path) { return platform::NativePath(path); }

// Returns true when the caller must stop, with the error already set: a null path is an invalid
// parameter, an empty one a path not found.
bool BadPath(const WCHAR* path) {
  if (path != nullptr && path[0] != u'\0') return false;
  SetLastError(path == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
  return true;
}

DWORD AttributesOf(const struct stat& st) {
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  // Only the owner's write bit decides, whoever runs the program. FILE_ATTRIBUTE_NORMAL is valid
  // only on its own, so it goes when READONLY is added.
  if ((st.st_mode & S_IWUSR) == 0) {
    attributes |= FILE_ATTRIBUTE_READONLY;
    attributes &= ~FILE_ATTRIBUTE_NORMAL;
  }
  return attributes;
}

FILETIME ToFileTime(const struct timespec& ts) {
  // 100-nanosecond intervals since 1601-01-01.
  constexpr uint64_t kEpochDifference = 11644473600ull;
  // Time 0 becomes 11644473600 * 10000000 = 116444736000000000 ticks. A time before 1970 has a
  // negative tv_sec, but the unsigned sum wraps back to the right value: -1 gives 11644473599
  // seconds.
  uint64_t ticks = (static_cast<uint64_t>(ts.tv_sec) + kEpochDifference) * 10000000ull +
                   static_cast<uint64_t>(ts.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Folds ASCII letters only, so accented or other letters must match exactly in a search.
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// A mismatch after a "*" lets that star take one more character and retries from there. For
// "*.tx?" and "a.b.txt", the first dot matches but "t" fails on "b"; the star then grows until it
// covers "a.b", and ".txt" fits the rest. "*.*" is accepted at once because on Windows it also
// matches names without a dot.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
  if (pattern == u"*.*") return true;
  // Iterative wildcard match with one back-tracking point for the last "*".
  size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // The name is used up here, so the pattern matches only if nothing but stars was left of it.
  return p == pattern.size();
}

// One search: the entries are complete before the handle is returned, so later changes in the
// folder do not show. 'next' is the index of the entry to hand out next and equals the size at the
// end.
class FindHandle : public platform::KernelObject {
 public:
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

FindHandle* AsFind(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  // HANDLE serves other kernel objects too; the cast yields null for those, and the callers report
  // ERROR_INVALID_HANDLE.
  return dynamic_cast<FindHandle*>(handle);
}

}  // namespace

DWORD GetFileAttributesW(const WCHAR* path) {
  if (BadPath(path)) return INVALID_FILE_ATTRIBUTES;
  std::string native = Native(path);
  struct stat st;
  if (stat(native.c_str(), &st) != 0) {
    // Kept because the lookup of pending content may change errno before the error is reported.
    const int error = errno;
    // A first save still on its way to the disk: the file exists for this process.
    std::string pending;
    if (error == ENOENT && platform::PendingFileContent(native, pending))
      return FILE_ATTRIBUTE_NORMAL;
    SetPathError(native, error);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st);
}

BOOL CreateDirectoryW(const WCHAR* path, void*) {
  if (BadPath(path)) return FALSE;
  std::string native = Native(path);
  if (mkdir(native.c_str(), 0755) != 0) {
    int error = errno;
    // For mkdir, ENOENT concerns a missing parent and not the new folder, so it maps straight to
    // "path not found".
    if (error == ENOENT)
      SetLastError(ERROR_PATH_NOT_FOUND);
    else
      SetPathError(native, error);
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileW(const WCHAR* path) {
  if (BadPath(path)) return FALSE;
  std::string native = Native(path);
  struct stat st;
  // lstat looks at the name itself, so a link to a folder passes as a file and only the link is
  // removed.
  if (lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(native.c_str()) != 0) {
    SetPathError(native, errno);
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryW(const WCHAR* path) {
  if (BadPath(path)) return FALSE;
  std::string native = Native(path);
  if (rmdir(native.c_str()) != 0) {
    if (errno == ENOTDIR) {
      SetLastError(ERROR_DIRECTORY);
    } else {
      SetPathError(native, errno);
    }
    return FALSE;
  }
  return TRUE;
}

namespace {

// Copies the bytes and, for a newly created target, the permission bits as narrowed by the umask.
// Folders are refused. The caller must rule out that both names are the same file, because O_TRUNC
// empties the target before the first read. If the copy fails, the target is removed.
bool CopyContents(const std::string& from, const std::string& to, bool fail_if_exists) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    SetPathError(from, errno);
    return false;
  }
  struct stat st;
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(in);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (fail_if_exists ? O_EXCL : 0);
  int out = open(to.c_str(), flags, st.st_mode & 0777);
  if (out < 0) {
    SetPathError(to, errno);
    close(in);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 is the end of the file and counts as success; a negative one is a read
      // error.
      ok = n == 0;
      break;
    }
    if (!WriteAll(out, std::string_view(buffer, static_cast<size_t>(n)))) {
      ok = false;
      break;
    }
  }
  int error = errno;
  close(in);
  if (close(out) != 0) ok = false;
  if (!ok) {
    unlink(to.c_str());
    SetLastErrorFromErrno(error);
  }
  return ok;
}

}  // namespace

BOOL MoveFileExW(const WCHAR* from, const WCHAR* to, DWORD flags) {
  if (BadPath(from) || BadPath(to)) return FALSE;
  std::string source = Native(from);
  std::string target = Native(to);
  struct stat st;
  // lstat, so that a link whose target is missing can still be moved; rename also acts on the link
  // itself.
  if (lstat(source.c_str(), &st) != 0) {
    SetPathError(source, errno);
    return FALSE;
  }
  if ((flags & MOVEFILE_REPLACE_EXISTING) == 0 && lstat(target.c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (rename(source.c_str(), target.c_str()) == 0) return TRUE;
  // rename cannot cross file systems, so the move becomes a copy followed by removal of the
  // source, and only if the caller allows it. The source goes last, so a failed copy leaves it in
  // place. CopyContents refuses folders, so they do not move this way.
  if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) != 0) {
    if (!CopyContents(source, target, false)) return FALSE;
    unlink(source.c_str());
    return TRUE;
  }
  SetPathError(target, errno);
  return FALSE;
}

BOOL MoveFileW(const WCHAR* from, const WCHAR* to) { return MoveFileExW(from, to, 0); }

BOOL CopyFileW(const WCHAR* from, const WCHAR* to, BOOL fail_if_exists) {
  if (BadPath(from) || BadPath(to)) return FALSE;
  std::string source = Native(from);
  std::string target = Native(to);
  struct stat a, b;
  // Equal device and inode mean the same file even under different names, such as a hard link or a
  // symbolic link.
  if (stat(source.c_str(), &a) == 0 && stat(target.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino) {
    // Copying a file onto itself would truncate it.
    SetLastError(fail_if_exists ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return CopyContents(source, target, fail_if_exists != FALSE) ? TRUE : FALSE;
}

HANDLE FindFirstFileW(const WCHAR* pattern, WIN32_FIND_DATAW* data) {
  if (BadPath(pattern) || data == nullptr) {
    if (data == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string_view text(pattern);
  size_t cut = text.find_last_of(u"\\/");
  // Splits at the last separator of either kind: "a\b\*.txt" searches "a\b" for "*.txt", a bare
  // pattern searches ".", and a separator at index 0 keeps the root itself.
  std::u16string folder_part = cut == std::u16string_view::npos
                                   ? std::u16string(u".")
                                   : std::u16string(text.substr(0, cut == 0 ? 1 : cut));
  std::u16string_view name_pattern = cut == std::u16string_view::npos ? text : text.substr(cut + 1);
  std::string folder = platform::NativePath(std::u16string_view(folder_part));

  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  auto* search = new FindHandle;
  std::vector<std::pair<std::u16string, std::string>> names;
  while (dirent* entry = readdir(dir)) {
    std::u16string name = platform::Utf8ToUtf16(entry->d_name);
    // A name needs room for its terminator among MAX_PATH units, so longer ones are left out
    // instead of being cut to a name that does not exist.
    if (name.size() >= MAX_PATH || !Matches(name_pattern, name)) continue;
    // The raw bytes are kept beside the UTF-16 name because a name that is not valid UTF-8 could
    // not be converted back for the stat below.
    names.emplace_back(std::move(name), entry->d_name);
  }
  closedir(dir);
  // readdir promises no order, so sorting with ASCII case folded makes the results repeatable and
  // close to what Windows callers expect.
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(),
                                        b.first.end(),
                                        [](char16_t x, char16_t y) { return Fold(x) < Fold(y); });
  });
  for (const auto& [name, raw] : names) {
    struct stat st;
    if (stat((folder + "/" + raw).c_str(), &st) != 0) continue;  // vanished or broken link
    WIN32_FIND_DATAW entry = {};
    entry.dwFileAttributes = AttributesOf(st);
    entry.ftCreationTime = ToFileTime(st.st_ctim);
    entry.ftLastAccessTime = ToFileTime(st.st_atim);
    entry.ftLastWriteTime = ToFileTime(st.st_mtim);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    // The 64-bit size is split in two: 5 GiB (0x140000000) gives high 1 and low 0x40000000.
    entry.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    entry.nFileSizeLow = static_cast<DWORD>(size);
    // copy writes no terminator; the entry was zeroed and the name is shorter than MAX_PATH, so a
    // zero follows it.
    name.copy(entry.cFileName, name.size());
    search->entries.push_back(entry);
  }
  // Checked after the stat pass, so a folder whose only matches vanished or are broken links also
  // reports "file not found".
  if (search->entries.empty()) {
    delete search;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = search->entries[search->next++];
  // The caller owns the handle and must pass it to FindClose, which deletes it.
  return search;
}

BOOL FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* data) {
  FindHandle* search = AsFind(handle);
  if (search == nullptr || data == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (search->next >= search->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = search->entries[search->next++];
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  if (AsFind(handle) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete handle;
  return TRUE;
}

// Reduces a Windows mode string to what fopen understands: "rt, ccs=UTF-8" stops at the comma,
// drops the "t" and opens with "re". No text translation takes place, so line ends reach the
// caller as they are in the file.
FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
  if (BadPath(path) || mode == nullptr) return nullptr;
  std::string narrow;
  for (const WCHAR* m = mode; *m != u'\0' && *m != u','; ++m) {
    if (*m == u'r' || *m == u'w' || *m == u'a' || *m == u'+' || *m == u'b' || *m == u'x')
      narrow += static_cast<char>(*m);
    else if (*m != u't' && *m != u' ')
      break;
  }
  narrow += 'e';  // close-on-exec
  std::string native = Native(path);
  FILE* file = std::fopen(native.c_str(), narrow.c_str());
  if (file == nullptr) SetPathError(native, errno);
  return file;
}
