// File and folder calls in the Windows shape, plus the native helpers the layer builds on.
// The Windows-shaped calls take Windows-form or POSIX paths (through NativePath, so letter case
// is resolved) and report failures through SetLastError with the Windows codes mapped from errno.
// Every call is safe from any thread; a search handle belongs to one thread at a time.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/base/kernel_object.h"
#include "platform/base/win_types.h"

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;

constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_DIRECTORY = 267;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};

// INVALID_FILE_ATTRIBUTES when the path does not exist. A folder gives FILE_ATTRIBUTE_DIRECTORY,
// a file FILE_ATTRIBUTE_NORMAL; FILE_ATTRIBUTE_READONLY is added when the owner cannot write. A
// file whose first save is still with the background writer (background_file_writer.h) is a
// file.
DWORD GetFileAttributesW(const WCHAR* path);
BOOL CreateDirectoryW(const WCHAR* path, void* security);
BOOL DeleteFileW(const WCHAR* path);
BOOL RemoveDirectoryW(const WCHAR* path);
BOOL MoveFileExW(const WCHAR* from, const WCHAR* to, DWORD flags);
BOOL MoveFileW(const WCHAR* from, const WCHAR* to);
BOOL CopyFileW(const WCHAR* from, const WCHAR* to, BOOL fail_if_exists);

// Searches one folder: the last component is a pattern of "*" and "?" (ASCII letters match
// without regard to case; "*.*" matches every name, as on Windows). Entries come in sorted
// order, "." and ".." included when they match. INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND
// when nothing matches, ERROR_PATH_NOT_FOUND when the folder does not exist.
HANDLE FindFirstFileW(const WCHAR* pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data);  // ERROR_NO_MORE_FILES at the end
BOOL FindClose(HANDLE search);
constexpr DWORD ERROR_NO_MORE_FILES = 18;

// fopen with a wide path and mode; "t" and a ",ccs=..." suffix in the mode are accepted and
// ignored (files are bytes here). The stream is close-on-exec.
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);

namespace platform {

// Maps an errno value to the Windows code and stores it with SetLastError.
void SetLastErrorFromErrno(int error);

// Reads a whole file; false (and GetLastError set) when it cannot be read. A save of the file
// handed to WriteFileLater (background_file_writer.h) and not on disk yet is read in its place.
bool ReadWholeFile(const std::string& native, std::string& out);
// Reads a file that may come from outside (a picture a page names, a file a person chose): the
// path is opened without blocking (a FIFO or a device cannot hold the caller), must be a regular
// file by fstat, and at most max_bytes are taken. kTooLarge when the file holds more; on any
// failure `out` is empty and GetLastError is set. With FinalLink::kRefuse a path whose last
// part is a symbolic link is not followed (kNotRegular): for a program's own files in a folder
// others may write, where a link would make it read someone else's file as its own.
enum class RegularFileRead { kOk, kMissing, kNotRegular, kTooLarge, kFailed };
enum class FinalLink { kFollow, kRefuse };
RegularFileRead ReadRegularFile(const std::string& native, size_t max_bytes, std::string& out,
                                FinalLink link = FinalLink::kFollow);
// Opens the file as ReadRegularFile does (no blocking open, a regular file by fstat, at most
// max_bytes) for a reader that takes it in pieces: the descriptor (close-on-exec; the caller
// closes it), or -1 with `result` saying why and GetLastError set.
int OpenRegularFile(const std::string& native, size_t max_bytes, RegularFileRead* result);
// The same opening and checks, and at most the first `head` bytes read (a reader that looks at
// a file's header before it reads the rest).
RegularFileRead ReadRegularFileHead(const std::string& native, size_t max_bytes, size_t head,
                                    std::string& out);
// A file as one was shown it: its device and inode, taken when it was chosen (links followed,
// as a listing shows them). ReadIdentifiedFile reads the file at `native` as ReadRegularFile
// does, only when it is still that file: a file or a link put at the name since is kMissing.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};
// False when the path names no regular file.
bool IdentifyFile(const std::string& native, FileIdentity* identity);
RegularFileRead ReadIdentifiedFile(const std::string& native, const FileIdentity& identity,
                                   size_t max_bytes, std::string& out);
// Replaces the file with 'data' so that readers see the old or the new content, never a mix:
// a temporary file in the same folder is written, flushed to disk and renamed over the target.
// No temporary file is left behind on failure, and temporaries of earlier saves of the same
// target that were killed on the way (their process is gone, or they are a day old) are removed.
// Several processes may save the same file at once (the last rename wins); a load -> change ->
// save that must not lose another process's change holds a platform::FileLock around it.
bool WriteFileAtomic(const std::string& native, std::string_view data, mode_t mode = 0644);
// Whether the folder a file at `native` would be in exists (a save there can be made).
bool ParentFolderExists(const std::string& native);
// Called by WriteFileAtomic on the saving thread just before it waits for the disk, with the
// target's path; null stops it. Lets a test see which thread waits.
using DiskFlushWatch = void (*)(const std::string& native);
void SetDiskFlushWatchForTests(DiskFlushWatch watch);
// Creates the folder and its missing parents; true when it exists as a folder afterwards.
bool MakeDirs(const std::string& native, mode_t mode = 0755);

}  // namespace platform
