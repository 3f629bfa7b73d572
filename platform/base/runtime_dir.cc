#include "platform/base/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/known_folders.h"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Makes `path` (one level) if missing and checks it is a directory of ours that only we may
// enter.
bool EnsurePrivateFolder(const std::string& path, bool create) {
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

namespace platform {

std::string RuntimeDir(bool create) {
  std::string dir = Env("PLINOVO_RUNTIME_DIR");
  if (!dir.empty()) {
    dir = WithoutTrailingSlashes(dir);
    return EnsurePrivateFolder(dir, create) ? dir : std::string();
  }
  std::string xdg = Env("XDG_RUNTIME_DIR");
  if (!xdg.empty()) {
    dir = WithoutTrailingSlashes(xdg) + "/plinovo";
    if (EnsurePrivateFolder(dir, create)) return dir;
  }
  if (create) return TempDir();
  // The temporary folder is made on demand; without it there is nothing to find.
  dir = Env("PLINOVO_TEMP_DIR");
  if (dir.empty()) {
    const std::string base = Env("TMPDIR");
    dir = (base.empty() ? std::string("/tmp") : WithoutTrailingSlashes(base)) + "/plinovo-" +
          std::to_string(geteuid());
  }
  return EnsurePrivateFolder(WithoutTrailingSlashes(dir), false) ? TempDir() : std::string();
}

}  // namespace platform
