/*
 * Works out the user's folders from environment variables, the password database and
 * user-dirs.dirs, and hands them out in Windows form through the calls at the end. An override
 * variable takes precedence over the XDG or home lookup. An empty string travels up when nothing
 * fits, and the Windows-shaped calls turn it into their own failure results. The one folder
 * remembered between calls is the fallback temporary folder, kept under a mutex.
 */
#include "platform/base/known_folders.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/base/codepage.h"
#include "platform/base/file.h"
#include "platform/base/path.h"

namespace platform {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// The size test keeps the root: "/home/u//" becomes "/home/u", but "/" stays "/".
std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An absolute path from an XDG variable; relative values are invalid and ignored.
std::string XdgDir(const char* name) {
  std::string value = Env(name);
  if (value.empty() || value.front() != '/') return {};
  return StripTrailingSlashes(value);
}

std::string HomeDir() {
  std::string home = Env("HOME");
  if (!home.empty()) return StripTrailingSlashes(home);
  struct passwd pw;
  struct passwd* result = nullptr;
  char buffer[4096];
  // The entry's strings lie in the local buffer, so the folder is copied into a string before
  // returning. An entry too long for the buffer counts as no home.
  if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr)
    return StripTrailingSlashes(result->pw_dir);
  return {};
}

std::string XdgConfigHome() {
  std::string dir = XdgDir("XDG_CONFIG_HOME");
  if (!dir.empty()) return dir;
  std::string home = HomeDir();
  return home.empty() ? std::string() : home + "/.config";
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" from user-dirs.dirs; empty when absent or unusable.
std::string UserDirsDocuments(const std::string& home) {
  std::string config = XdgConfigHome();
  if (config.empty()) return {};
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    // The key must open the line, so commented lines are passed over. The first match settles the
    // answer, even when its value is unusable.
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
    value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0) {
      if (home.empty()) return {};
      // Drops the five characters of "$HOME": with home "/home/u", "$HOME/Papers" becomes
      // "/home/u/Papers".
      value = home + value.substr(5);
    }
    if (value.empty() || value.front() != '/') return {};
    // Must come before the comparison with home, which HomeDir has stripped too: "/home/u/" would
    // not equal "/home/u".
    value = StripTrailingSlashes(value);
    // "$HOME/" alone means the feature is switched off; fall back to ~/Documents.
    return value == home ? std::string() : value;
  }
  return {};
}

// True when 'path' is a real folder (not a link) owned by us; tightens it to 0700.
bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  // lstat examines a link itself, not its target, so a link to a folder fails the S_ISDIR test
  // below.
  if (lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  // Mode 0755 leaves 055 under the mask and is tightened; 0700 leaves 0 and needs no chmod.
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

std::string TempBase() {
  std::string base = XdgDir("TMPDIR");
  return base.empty() ? std::string("/tmp") : base;
}

std::string PrivateTempName() { return "plinovo-" + std::to_string(geteuid()); }

std::string MakePrivateTemp() {
  const std::string base = TempBase();
  std::string dir = base + "/" + PrivateTempName();
  // EEXIST is the usual result after the first run. Either way the folder must still pass
  // IsPrivateFolder before it is used.
  if (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
    if (IsPrivateFolder(dir)) return dir;
  }
  // Someone else holds the predictable name: use a fresh unique folder for this process.
  static std::mutex mutex;
  static std::string fallback;
  std::lock_guard<std::mutex> lock(mutex);
  // The remembered folder is reused only while it lies under the present base, since TMPDIR may
  // change between calls, and still passes the check. Otherwise a new one replaces it.
  if (!fallback.empty() && fallback.compare(0, base.size() + 1, base + "/") == 0 &&
      IsPrivateFolder(fallback))
    return fallback;
  std::string pattern = base + "/" + PrivateTempName() + "-XXXXXX";
  // mkdtemp writes the chosen characters over the X's in place, so on success the pattern holds
  // the real path.
  fallback = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  return fallback;
}

}  // namespace

std::string DocumentsDir() {
  std::string dir = Env("PLINOVO_DOCUMENTS_DIR");
  if (!dir.empty()) return StripTrailingSlashes(dir);
  std::string home = HomeDir();
  dir = UserDirsDocuments(home);
  if (!dir.empty()) return dir;
  return home.empty() ? std::string() : home + "/Documents";
}

std::string AppDataDir() {
  std::string dir = Env("PLINOVO_APPDATA_DIR");
  if (!dir.empty()) return StripTrailingSlashes(dir);
  dir = XdgDir("XDG_DATA_HOME");
  if (!dir.empty()) return dir;
  std::string home = HomeDir();
  return home.empty() ? std::string() : home + "/.local/share";
}

std::string TempDir() {
  std::string dir = Env("PLINOVO_TEMP_DIR");
  if (!dir.empty()) {
    dir = StripTrailingSlashes(dir);
    return MakeDirs(dir, 0700) ? dir : std::string();
  }
  return MakePrivateTemp();
}

std::vector<std::string> FreshTempDirs() {
  std::vector<std::string> found;
  if (!Env("PLINOVO_TEMP_DIR").empty()) return found;
  const std::string base = TempBase();
  // The dash ends the user id, so user 100 does not match the folders of user 1000, and the plain
  // per-user folder is left out.
  const std::string prefix = PrivateTempName() + "-";
  DIR* dir = opendir(base.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // mkdtemp's six characters after the prefix, nothing else.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat st;
    const std::string path = base + "/" + name;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid())
      found.push_back(path);
  }
  closedir(dir);
  return found;
}

std::string ConfigDir() {
  std::string dir = Env("PLINOVO_CONFIG_DIR");
  if (!dir.empty()) return StripTrailingSlashes(dir);
  std::string config = XdgConfigHome();
  return config.empty() ? std::string() : config + "/plinovo";
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned count; -1 on failure
  // gives an empty path.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string real = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  std::string dir = Env("PLINOVO_EXE_DIR");
  if (dir.empty()) return real;
  size_t slash = real.rfind('/');
  // The override replaces the folder and keeps the file name: "/opt/a/prog" with "/t/bin" gives
  // "/t/bin/prog".
  return StripTrailingSlashes(dir) + "/" +
         (slash == std::string::npos ? real : real.substr(slash + 1));
}

std::string ExecutableDir() {
  std::string dir = Env("PLINOVO_EXE_DIR");
  if (!dir.empty()) return StripTrailingSlashes(dir);
  std::string path = ExecutablePath();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace platform

namespace {

// Copies 'text' with its terminator when it fits in 'size' units.
bool CopyOut(const std::u16string& text, WCHAR* out, size_t size) {
  if (out == nullptr || text.size() + 1 > size) return false;
  text.copy(out, text.size());
  out[text.size()] = u'\0';
  return true;
}

}  // namespace

HRESULT SHGetFolderPathW(void*, int csidl, void*, DWORD, WCHAR* out) {
  std::string dir;
  // The low byte selects the folder, so flag bits do not disturb the choice: 0x801a is still
  // CSIDL_APPDATA.
  switch (csidl & 0xFF) {
    case CSIDL_PERSONAL:
      dir = platform::DocumentsDir();
      break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
      dir = platform::AppDataDir();
      break;
    default:
      return E_FAIL;
  }
  if (dir.empty()) return E_FAIL;
  if ((csidl & CSIDL_FLAG_CREATE) != 0 && !platform::MakeDirs(dir, 0700)) return E_FAIL;
  return CopyOut(platform::WindowsPath(dir), out, MAX_PATH) ? S_OK : E_FAIL;
}

DWORD GetTempPathW(DWORD size, WCHAR* out) {
  std::string dir = platform::TempDir();
  if (dir.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  std::u16string text = platform::WindowsPath(dir);
  // Added before the size check, so both returned lengths count the backslash.
  if (text.empty() || text.back() != u'\\') text += u'\\';
  // A text of 10 units needs size 11: size 10 returns 11 and copies nothing, while size 11 returns
  // 10.
  if (!CopyOut(text, out, size)) return static_cast<DWORD>(text.size() + 1);
  return static_cast<DWORD>(text.size());
}

DWORD GetModuleFileNameW(void* module, WCHAR* out, DWORD size) {
  if (module != nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::string path = platform::ExecutablePath();
  if (path.empty() || out == nullptr || size == 0) {
    SetLastError(path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::u16string text = platform::WindowsPath(path);
  if (text.size() + 1 > size) {
    // Size 0 was turned away above, so size - 1 cannot wrap. With size 4, three units and the
    // terminator are written.
    text.copy(out, size - 1);
    out[size - 1] = u'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  CopyOut(text, out, size);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(text.size());
}
