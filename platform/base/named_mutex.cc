#include "platform/base/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/runtime_dir.h"
#include "platform/base/sync.h"

namespace {

// Letters, digits, '-' and '_' stay; every other byte of the UTF-8 name becomes %XX. A '/' or
// '.' can therefore never reach the file system, and distinct names stay distinct. Very long
// names keep a readable head and a hash of the whole.
std::string EscapeName(std::u16string_view name) {
  const std::string utf8 = platform::Utf16ToUtf8(name);
  std::string out;
  for (unsigned char c : utf8) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  constexpr size_t kMaxLength = 180;
  if (out.size() > kMaxLength) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the full escaped name
    for (unsigned char c : out) hash = (hash ^ c) * 1099511628211ull;
    char tail[24];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
    out = out.substr(0, kMaxLength - 17) + tail;
  }
  return out;
}

// One mutex object: shared by every handle this process has to the same name.
struct MutexState {
  int fd = -1;  // the lock file, held while open (named mutexes that this process locked)
  std::mutex mutex;
  std::condition_variable released;
  DWORD owner = 0;  // thread id, 0 when unowned
  int recursion = 0;

  ~MutexState() {
    if (fd >= 0) close(fd);
  }
};

std::mutex g_names_mutex;
std::map<std::string, std::weak_ptr<MutexState>>& Names() {
  static auto* names = new std::map<std::string, std::weak_ptr<MutexState>>;
  return *names;
}

class MutexObject : public platform::KernelObject {
 public:
  explicit MutexObject(std::shared_ptr<MutexState> state) : state_(std::move(state)) {}
  ~MutexObject() override {
    // Dropping the last reference closes the lock file; doing it under the names lock means a
    // concurrent CreateMutexW of the same name sees either the old holder or none at all.
    std::lock_guard<std::mutex> lock(g_names_mutex);
    state_.reset();
  }

  DWORD Wait(DWORD ms) override {
    MutexState& s = *state_;
    const DWORD self = GetCurrentThreadId();
    std::unique_lock<std::mutex> lock(s.mutex);
    auto free_or_mine = [&] { return s.owner == 0 || s.owner == self; };
    if (ms == INFINITE) {
      s.released.wait(lock, free_or_mine);
    } else if (!s.released.wait_for(lock, std::chrono::milliseconds(ms), free_or_mine)) {
      return WAIT_TIMEOUT;
    }
    s.owner = self;
    ++s.recursion;
    return WAIT_OBJECT_0;
  }

  BOOL Release() {
    MutexState& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.owner != GetCurrentThreadId() || s.recursion == 0) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--s.recursion == 0) {
      s.owner = 0;
      s.released.notify_one();
    }
    return TRUE;
  }

 private:
  std::shared_ptr<MutexState> state_;
};

HANDLE NewHandle(std::shared_ptr<MutexState> state, BOOL initial_owner) {
  auto* object = new MutexObject(std::move(state));
  if (initial_owner) object->Wait(0);
  return object;
}

}  // namespace

namespace platform {

std::string MutexLockPath(LPCWSTR name) {
  const std::string dir = RuntimeDir();
  if (dir.empty() || name == nullptr) return {};
  return dir + "/mutex-" + EscapeName(name);
}

}  // namespace platform

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCWSTR name) {
  if (name == nullptr || name[0] == 0) {
    SetLastError(ERROR_SUCCESS);
    return NewHandle(std::make_shared<MutexState>(), initial_owner);
  }
  const std::string path = platform::MutexLockPath(name);
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  std::unique_lock<std::mutex> lock(g_names_mutex);
  auto& names = Names();
  if (auto it = names.find(path); it != names.end()) {
    if (std::shared_ptr<MutexState> existing = it->second.lock()) {
      lock.unlock();
      HANDLE handle = NewHandle(std::move(existing), FALSE);
      SetLastError(ERROR_ALREADY_EXISTS);
      return handle;
    }
    names.erase(it);
  }
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto state = std::make_shared<MutexState>();
  bool existed = false;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    state->fd = fd;
  } else {
    // Another process holds the name. This process's handles still share one object, so a
    // second create here reports the mutex as existing too.
    close(fd);
    existed = true;
  }
  names[path] = state;
  lock.unlock();
  HANDLE handle = NewHandle(std::move(state), existed ? FALSE : initial_owner);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto* object = mutex == INVALID_HANDLE_VALUE ? nullptr : dynamic_cast<MutexObject*>(mutex);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return object->Release();
}
