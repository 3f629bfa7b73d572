/*
 * Starts programs with posix_spawn, collects them when they end, reads the process list from /proc
 * and hands checked links and folders to xdg-open. The openers go through SpawnProcess, which
 * calls the installed hook or, without one, Spawn. A child that Spawn starts goes to
 * ReapInBackground, which records it in the one Reaper and starts a worker if none runs. That
 * worker loops in ReapChildren, sleeping in poll between rounds. The Reaper's mutex guards its map
 * and both flags; the hook has a mutex of its own.
 */
#include "platform/base/process.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/forwarding_page.h"
#include "platform/base/worker_threads.h"

extern char** environ;

namespace platform {
namespace {

std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}

SpawnHook& Hook() {
  static SpawnHook* hook = new SpawnHook;
  return *hook;
}

// The children started and not waited for, collected by one worker of the program's list
// (platform/base/worker_threads.h) as each ends, so that no zombie stays (a zombie's process
// number still looks alive to whoever checks it). The worker waits on the children's process
// descriptors (every quarter of a second without them) and ends when none is left; the
// program's end stops it at once, and a child still running then is left to the system.
struct Reaper {
  std::mutex mutex;
  std::map<pid_t, int> children;                        // with its process descriptor, or -1
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // a new child, or the end
  bool running = false;                                 // the worker is in its loop
  bool ending = false;
};

Reaper& TheReaper() {
  static auto* reaper = new Reaper;  // never destroyed: the worker may outlive the statics
  return *reaper;
}

void WakeReaper(Reaper& reaper) {
  // An eventfd takes writes of eight bytes, hence the fixed type. The count stays until the worker
  // reads it, so a wake sent just before poll is not lost.
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(reaper.wake, &one, sizeof one);
}

void ReapChildren(Reaper& reaper) {
  for (;;) {
    std::vector<pollfd> waits;
    bool every_child_watched = reaper.wake >= 0;  // and the worker can be woken
    {
      std::lock_guard<std::mutex> lock(reaper.mutex);
      // waitpid gives 0 while the child runs, its pid once collected, and ECHILD when it was
      // collected elsewhere; the last two drop the entry. The erase shares the lock with the
      // insert in ReapInBackground, so a pid freed by this call and reused by the kernel finds its
      // old entry gone.
      std::erase_if(reaper.children, [](const std::pair<const pid_t, int>& child) {
        int status = 0;
        const pid_t seen = waitpid(child.first, &status, WNOHANG);
        if (seen != child.first && !(seen < 0 && errno == ECHILD)) return false;
        if (child.second >= 0) ::close(child.second);
        return true;
      });
      // running is cleared under the same lock that finds the map empty: a child added later sees
      // false and starts a new worker, one added earlier was seen here.
      if (reaper.children.empty() || reaper.ending) {
        reaper.running = false;
        return;
      }
      waits.push_back(pollfd{reaper.wake, POLLIN, 0});
      for (const auto& [pid, fd] : reaper.children) {
        if (fd >= 0)
          waits.push_back(pollfd{fd, POLLIN, 0});
        else
          every_child_watched = false;
      }
    }
    ::poll(waits.data(), waits.size(), every_child_watched ? -1 : 250);
    // Reading resets the count to zero; left set, it would make every later poll return at once.
    // The descriptor is non-blocking, so the read does not hang when a child's end or the time-out
    // woke the loop.
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(reaper.wake, &count, sizeof count);
  }
}

void ReapInBackground(pid_t pid) {
  Reaper& reaper = TheReaper();
  std::lock_guard<std::mutex> lock(reaper.mutex);
  reaper.children.emplace(pid, static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (reaper.running) {
    WakeReaper(reaper);
    return;
  }
  if (reaper.ending) return;
  // The lock is held across the start, so a quick worker cannot clear running before this
  // assignment sets it; otherwise the flag could stay true with no worker left to collect later
  // children.
  reaper.running = StartWorkerThread([&reaper] { ReapChildren(reaper); },
                                     [&reaper] {
                                       std::lock_guard<std::mutex> lock(reaper.mutex);
                                       reaper.ending = true;
                                       WakeReaper(reaper);
                                     });
}

SpawnResult Spawn(const std::string& program, const std::vector<std::string>& args,
                  const std::string& working_dir) {
  if (program.empty()) return {ENOENT, 0};
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // The folder change happens in the child alone; this process keeps its own current folder.
  if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // Ignored signals and the signal mask survive exec, so both are reset; the flags below make
  // posix_spawn apply the two settings.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = 0;
  int error = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (error != 0) return {error, 0};
  ReapInBackground(pid);
  return {0, static_cast<int>(pid)};
}

std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    start = end + 1;
    if (dir.empty() || dir.front() != '/') continue;  // never the current folder
    std::string candidate = dir + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

bool HasSchemeNoCase(const std::string& url, const std::string& scheme) {
  if (url.size() <= scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  return true;
}

// xdg-open with one argument; true when it was started.
bool XdgOpen(const std::string& argument) {
  std::string opener = FindInPath("xdg-open");
  if (opener.empty()) opener = "/usr/bin/xdg-open";  // the spawn then reports it missing
  return SpawnProcess(opener, {argument}).error == 0;
}

}  // namespace

SpawnResult SpawnProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& working_dir) {
  SpawnHook hook;
  {
    // The hook is copied under the lock and called outside it, so a hook may itself call
    // SetSpawnHook or SpawnProcess without a deadlock.
    std::lock_guard<std::mutex> lock(HookMutex());
    hook = Hook();
  }
  if (hook) return hook(program, args, working_dir);
  return Spawn(program, args, working_dir);
}

void SetSpawnHook(SpawnHook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  Hook() = std::move(hook);
}

std::vector<ProcessInfo> ListProcesses() {
  std::vector<ProcessInfo> list;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return list;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // 'self' parses to 0 and '12ab' leaves text behind; only whole numbers above zero are process
    // folders.
    if (pid <= 0 || *end != '\0') continue;
    std::string base = std::string("/proc/") + entry->d_name;
    ProcessInfo info{static_cast<int>(pid), {}, {}};
    char buffer[PATH_MAX];
    ssize_t n = readlink((base + "/exe").c_str(), buffer, sizeof buffer - 1);
    if (n > 0) {
      info.exe.assign(buffer, static_cast<size_t>(n));
      // The kernel adds this ending when the running executable's file was removed or replaced:
      // '/opt/app/run (deleted)' becomes '/opt/app/run', so the name still matches.
      const std::string deleted = " (deleted)";
      if (info.exe.size() > deleted.size() &&
          info.exe.compare(info.exe.size() - deleted.size(), deleted.size(), deleted) == 0)
        info.exe.resize(info.exe.size() - deleted.size());
      info.name = info.exe.substr(info.exe.rfind('/') + 1);
    } else {
      std::ifstream comm(base + "/comm");
      if (!std::getline(comm, info.name)) continue;  // gone meanwhile
    }
    list.push_back(std::move(info));
  }
  closedir(proc);
  return list;
}

bool OpenUrlInBrowser(const std::string& url) {
  return OpenUrlInBrowserWithReason(url) == BrowserOpening::kOpened;
}

BrowserOpening OpenUrlInBrowserWithReason(const std::string& url) {
  if (!HasSchemeNoCase(url, "http://") && !HasSchemeNoCase(url, "https://"))
    return BrowserOpening::kNotWebAddress;
  // The bytes are read unsigned so that UTF-8 ones such as 0xC3 pass; as signed values they would
  // be negative and count as control characters.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return BrowserOpening::kNotWebAddress;
  return XdgOpen(url) ? BrowserOpening::kOpened : BrowserOpening::kNoBrowser;
}

BrowserOpening OpenUrlInBrowserPrivately(const std::string& url) {
  if (!HasSchemeNoCase(url, "http://") && !HasSchemeNoCase(url, "https://"))
    return BrowserOpening::kNotWebAddress;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return BrowserOpening::kNotWebAddress;
  const std::string page = WriteForwardingPage(url);
  if (page.empty()) return BrowserOpening::kNoBrowser;
  return XdgOpen(page) ? BrowserOpening::kOpened : BrowserOpening::kNoBrowser;
}

bool OpenFolderInFileManager(const std::string& native_dir) {
  if (native_dir.empty() || native_dir.front() != '/') return false;
  // Unlike in a URL, a space (0x20) is allowed here, as folder names may hold one.
  for (unsigned char c : native_dir)
    if (c < 0x20 || c == 0x7f) return false;
  struct stat st;
  if (stat(native_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return XdgOpen(native_dir);
}

}  // namespace platform
