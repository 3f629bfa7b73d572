#include "platform/base/forwarding_page.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/known_folders.h"
#include "platform/base/runtime_dir.h"
#include "platform/base/tick_clock.h"
#include "platform/base/worker_threads.h"

namespace platform {

namespace {

// The pages this process wrote, with the tick they were written at. A sweeper (one of the
// program's workers) runs while any page is left and removes each one once its lifetime has
// passed, without waiting for the next page; the program's end stops it with the other workers,
// and the last pages are removed when the process ends.
class WrittenPages {
 public:
  ~WrittenPages() {
    {
      // A process that ends without the program's end (a test's) still has its sweeper: it
      // leaves at once when told to, and is waited for before what it uses goes.
      std::unique_lock<std::mutex> lock(lock_);
      stopping_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !sweeping_; });
    }
    Remove(UINT64_MAX, true);
  }

  void Add(std::string path, uint64_t at) {
    std::lock_guard<std::mutex> lock(lock_);
    pages_.emplace_back(std::move(path), at);
    if (!sweeping_ && !stopping_) {
      // Never destroyed before the end has joined its sweeper: the pages are a static, and
      // the end comes before the exit handlers.
      sweeping_ = StartWorkerThread([this] { Sweep(); }, [this] { Stop(); });
      // Without one (the end was asked for) the pages still go when the process ends.
    }
  }
  void Remove(uint64_t now, bool all) {
    std::lock_guard<std::mutex> lock(lock_);
    RemoveLocked(now, all);
  }

 private:
  void RemoveLocked(uint64_t now, bool all) {
    std::vector<std::pair<std::string, uint64_t>> kept;
    for (auto& page : pages_) {
      if (all || now - page.second >= kForwardingPageLifetimeMs)
        ::unlink(page.first.c_str());
      else
        kept.push_back(std::move(page));
    }
    pages_.swap(kept);
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
  }

  // Looks at least once a second of real time: the tick clock may be a test's, which moves
  // without waking anyone.
  void Sweep() {
    std::unique_lock<std::mutex> lock(lock_);
    while (!stopping_ && !pages_.empty()) {
      RemoveLocked(GetTickCount64(), false);
      if (pages_.empty()) break;
      changed_.wait_for(lock, std::chrono::seconds(1));
    }
    sweeping_ = false;
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, uint64_t>> pages_;
  bool sweeping_ = false;
  bool stopping_ = false;
};

WrittenPages& Pages() {
  static WrittenPages pages;
  return pages;
}

constexpr char kPagePrefix[] = "open-";

bool HasPrefixNoCase(const std::string& text, const char* prefix) {
  for (size_t i = 0; prefix[i] != 0; ++i) {
    if (i >= text.size()) return false;
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The address as an attribute value and as a script string: nothing in it can end either.
std::string Escaped(const std::string& url) {
  std::string out;
  for (char c : url) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\\': out += "&#92;"; break;
      default: out += c;
    }
  }
  return out;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string WriteForwardingPage(const std::string& url) {
  if (!HasPrefixNoCase(url, "http://") && !HasPrefixNoCase(url, "https://")) return "";
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return "";
  RemoveForwardingPages();
  const std::string folder = RuntimeDir();
  if (folder.empty()) return "";
  // The writer's process id is in the name, so a later start can tell the pages of a copy that
  // ended without removing them from those of a copy still running.
  std::string path =
      folder + "/" + kPagePrefix + std::to_string(static_cast<long>(::getpid())) + "-XXXXXX.html";
  // mkstemps makes the file owner-only under a name nobody else chose.
  const int fd = ::mkstemps(path.data(), 5);
  if (fd < 0) return "";
  const std::string target = Escaped(url);
  const std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
      "<meta name=\"referrer\" content=\"no-referrer\">"
      "<meta http-equiv=\"refresh\" content=\"0;url=" + target + "\"></head>"
      "<body><a href=\"" + target + "\">&#8594;</a></body></html>\n";
  const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, page);
  ::close(fd);
  if (!written) {
    ::unlink(path.c_str());
    return "";
  }
  Pages().Add(path, GetTickCount64());
  return path;
}

void RemoveForwardingPages(bool all) { Pages().Remove(GetTickCount64(), all); }

namespace {

// Removes the leftover pages in one folder. The folder is opened without following a link and
// must be ours; each page is looked at and removed through that open folder, so nothing a link
// points at is touched and a folder swapped for another meanwhile is not the one swept.
int RemoveLeftoverPagesIn(const std::string& folder) {
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder_fd < 0) return 0;
  struct stat folder_st {};
  if (::fstat(folder_fd, &folder_st) != 0 || folder_st.st_uid != ::geteuid()) {
    ::close(folder_fd);
    return 0;
  }
  DIR* dir = ::fdopendir(folder_fd);
  if (dir == nullptr) {
    ::close(folder_fd);
    return 0;
  }
  const pid_t self = ::getpid();
  const time_t now = ::time(nullptr);
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const size_t prefix = sizeof(kPagePrefix) - 1;
    if (name.compare(0, prefix, kPagePrefix) != 0 || name.size() < prefix + 5 ||
        name.compare(name.size() - 5, 5, ".html") != 0)
      continue;
    struct stat st {};
    if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    // "open-<pid>-XXXXXX.html": the page of a copy that is no longer running. A page without
    // a process id, or whose id was taken by another process since, goes once it is well past
    // its lifetime.
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix, &end, 10);
    const bool has_pid = end != name.c_str() + prefix && *end == '-' && pid > 0;
    const bool writer_gone =
        has_pid && pid != self && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    const bool stale =
        now - st.st_mtime > static_cast<time_t>(2 * kForwardingPageLifetimeMs / 1000);
    if ((writer_gone || stale) && (!has_pid || pid != self) &&
        ::unlinkat(folder_fd, name.c_str(), 0) == 0)
      ++removed;
  }
  ::closedir(dir);  // closes folder_fd too
  return removed;
}

}  // namespace

int RemoveLeftoverForwardingPages() {
  // Pages go to the runtime folder; without one, to the temporary folder, which is a fresh one
  // of each run when another user holds the per-user name: those are looked in too.
  std::vector<std::string> folders = FreshTempDirs();
  const std::string runtime = RuntimeDir(false);
  if (!runtime.empty() && std::find(folders.begin(), folders.end(), runtime) == folders.end())
    folders.push_back(runtime);
  int removed = 0;
  for (const std::string& folder : folders) removed += RemoveLeftoverPagesIn(folder);
  return removed;
}

}  // namespace platform
