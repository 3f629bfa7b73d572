/*
 * Keeps a fixed table of library file names taken from a folder and matches module paths against
 * it to settle on one name. FindOwnModules fills the table in advance, so that matching needs no
 * allocation or file access. For each choice Begin must come before the first Offer, and the order
 * of the offers decides the outcome.
 */
#include "shell/CrashDumpModule.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "shell/CrashModules.h"

namespace crash {
namespace {

constexpr const char* kNotOurs[] = {"ImageOle.dll", "mfc100u.dll", "msvcp100.dll", "msvcr100.dll"};

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  // The name must be longer than the suffix, so a file called just ".so" does not count. Neither
  // does "libx.so.1", which ends in something else.
  return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

void CopyName(char* out, const char* text, size_t length) {
  if (length >= DumpModuleChoice::kMaxName) length = DumpModuleChoice::kMaxName - 1;
  std::memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace

void DumpModuleChoice::FindOwnModules(const std::string& folder) {
  own_count_ = 0;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (!EndsWith(name, ".so") && !EndsWith(name, ".dll")) continue;
    bool excluded = false;
    for (const char* e : kNotOurs) excluded = excluded || name == e;
    struct stat st;
    // A name too long for its slot is skipped, not cut, because Offer compares whole names. stat
    // follows links, so a link to a library file counts and a dangling one does not.
    if (excluded || name.size() >= kMaxName || stat((folder + "/" + name).c_str(), &st) != 0 ||
        S_ISDIR(st.st_mode))
      continue;
    if (own_count_ == kMaxOwnModules) break;
    CopyName(own_[own_count_++], name.data(), name.size());
  }
  closedir(dir);
}

void DumpModuleChoice::Begin(const char* fallback) {
  CopyName(name_, fallback, std::strlen(fallback));
  chosen_ = false;
}

void DumpModuleChoice::Offer(const char* path, size_t length) {
  if (chosen_) return;
  size_t start = FileNameStart(path, length);
  const char* file = path + start;
  size_t file_length = length - start;
  if (file_length == 0) return;
  for (int i = 0; i < own_count_; ++i)
    if (std::strlen(own_[i]) == file_length && std::memcmp(own_[i], file, file_length) == 0) {
      CopyName(name_, file, file_length);
      chosen_ = true;
      return;
    }
}

}  // namespace crash
