#include "platform/wnd/peer_link.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/base/runtime_dir.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/window.h"
#include "platform/wnd/window_state.h"

using namespace platform::wnd::internal;

namespace {

using Clock = std::chrono::steady_clock;

// --- Wire format: one request, one reply, then the connection closes. ---

constexpr uint32_t kMagic = 0x4B574C50;  // "PLWK"
enum Kind : uint32_t { kFind = 1, kAlive = 2, kCopyData = 3 };
enum Status : uint32_t { kOk = 0, kNoWindow = 1, kRefused = 2, kBusy = 3 };

struct RequestHeader {
  uint32_t magic;
  uint32_t kind;
  uint64_t hwnd;    // kAlive, kCopyData: the window as the peer numbers it
  uint64_t data;    // kCopyData: dwData
  uint32_t length;  // payload bytes: the caption (UTF-16) or the copied data
  uint32_t reserved;
};
static_assert(sizeof(RequestHeader) == 32);

struct Reply {
  uint32_t magic;
  uint32_t status;
  int64_t value;  // kFind: the window; kCopyData: the handler's result
};
static_assert(sizeof(Reply) == 16);

// Captions are short; the limit only keeps a hostile query from costing memory.
constexpr size_t kCaptionLimit = 4096;

// A message number no program uses: the layer's own request to deliver a WM_COPYDATA.
constexpr UINT kPeerCopyDataMessage = 0x7FFF0001;

// --- Socket helpers (non-blocking descriptors, every wait bounded by a deadline). ---

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// `stop_fd` (or -1): a descriptor that turns readable when the wait is to be given up (the
// listener's wake pipe, so that a quiet peer does not hold its end).
bool WaitFor(int fd, short events, Clock::time_point deadline, int stop_fd) {
  for (;;) {
    pollfd p[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
    const int r = poll(p, stop_fd >= 0 ? 2 : 1, RemainingMs(deadline));
    if (r > 0) return p[1].revents == 0 && (p[0].revents & (events | POLLHUP | POLLERR)) != 0;
    if (r == 0 || errno != EINTR) return false;
  }
}

bool ReadFull(int fd, void* buffer, size_t size, Clock::time_point deadline, int stop_fd = -1) {
  auto* p = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t n = recv(fd, p, size, 0);
    if (n > 0) {
      p += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitFor(fd, POLLIN, deadline, stop_fd))
      return false;
  }
  return true;
}

bool WriteFull(int fd, const void* buffer, size_t size, Clock::time_point deadline,
               int stop_fd = -1) {
  auto* p = static_cast<const char*>(buffer);
  while (size > 0) {
    const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        WaitFor(fd, POLLOUT, deadline, stop_fd))
      continue;
    return false;
  }
  return true;
}

bool SameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A socket address for a path. A path too long for sun_path is reached through the folder's
// descriptor ("/proc/self/fd/<n>/<name>"), which must stay open while the address is used.
struct SocketAddress {
  sockaddr_un addr{};
  std::unique_ptr<Fd> folder;

  bool Set(const std::string& path) {
    std::string usable = path;
    if (usable.size() >= sizeof addr.sun_path) {
      const size_t slash = path.rfind('/');
      if (slash == std::string::npos) return false;
      folder = std::make_unique<Fd>(
          open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (folder->get() < 0) return false;
      usable = "/proc/self/fd/" + std::to_string(folder->get()) + path.substr(slash);
      if (usable.size() >= sizeof addr.sun_path) return false;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, usable.c_str(), usable.size() + 1);
    return true;
  }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr); }
};

// --- The listening side. ---

// A WM_COPYDATA waiting for the UI thread, shared by the listener (which waits for it) and the
// posted request (which completes it, or the queue's freer when the window goes first).
struct PendingCopy {
  HWND hwnd = nullptr;
  uint64_t data = 0;
  std::vector<char> bytes;  // the payload plus two zero bytes
  size_t size = 0;
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  Status status = kNoWindow;
  LRESULT result = 0;

  void Complete(Status s, LRESULT r) {
    std::lock_guard<std::mutex> lock(mutex);
    if (done) return;
    done = true;
    status = s;
    result = r;
    done_cv.notify_all();
  }
};

struct Listener {
  std::string socket_path;
  int socket_fd = -1;
  int wake_pipe[2] = {-1, -1};
  std::thread thread;

  std::mutex mutex;  // guards captions and posted
  std::vector<std::pair<HWND, std::u16string>> captions;
  // The requests posted to the queue: lParam values are checked against this set before use.
  std::unordered_map<uintptr_t, std::shared_ptr<PendingCopy>> posted;
};

std::mutex g_listener_mutex;
Listener* g_listener = nullptr;  // set and cleared on the UI thread, read by its own thread

bool CaptionPublished(Listener& l, HWND hwnd) {
  std::lock_guard<std::mutex> lock(l.mutex);
  for (const auto& entry : l.captions)
    if (entry.first == hwnd) return true;
  return false;
}

void FreeQueuedCopy(UINT, WPARAM, LPARAM lparam) {
  std::shared_ptr<PendingCopy> pending;
  {
    std::lock_guard<std::mutex> lock(g_listener_mutex);
    if (!g_listener) return;
    std::lock_guard<std::mutex> inner(g_listener->mutex);
    auto it = g_listener->posted.find(static_cast<uintptr_t>(lparam));
    if (it == g_listener->posted.end()) return;
    pending = std::move(it->second);
    g_listener->posted.erase(it);
  }
  pending->Complete(kNoWindow, 0);
}

Reply HandleCopy(Listener& l, const RequestHeader& h, std::vector<char> payload,
                 Clock::time_point deadline) {
  const HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(h.hwnd));
  if (!CaptionPublished(l, hwnd)) return Reply{kMagic, kNoWindow, 0};
  auto pending = std::make_shared<PendingCopy>();
  pending->hwnd = hwnd;
  pending->data = h.data;
  pending->size = payload.size();
  pending->bytes = std::move(payload);
  pending->bytes.resize(pending->size + 2, 0);
  const auto key = reinterpret_cast<uintptr_t>(pending.get());
  {
    std::lock_guard<std::mutex> lock(l.mutex);
    l.posted[key] = pending;
  }
  // A refused post has completed the request unheard and taken it out of the list already.
  if (!platform::wnd::PostRecordMessage(hwnd, kPeerCopyDataMessage, 0, static_cast<LPARAM>(key),
                                        FreeQueuedCopy)) {
    return Reply{kMagic, GetLastError() == ERROR_NOT_ENOUGH_QUOTA ? kBusy : kNoWindow, 0};
  }
  std::unique_lock<std::mutex> lock(pending->mutex);
  if (!pending->done_cv.wait_until(lock, deadline, [&] { return pending->done; }))
    return Reply{kMagic, kBusy, 0};  // the request stays queued and is completed unheard
  return Reply{kMagic, pending->status, pending->result};
}

void Serve(Listener& l, int fd) {
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(platform::wnd::kPeerTimeoutMs);
  if (!SameUser(fd)) return;
  RequestHeader h{};
  const int stop = l.wake_pipe[0];
  if (!ReadFull(fd, &h, sizeof h, deadline, stop)) return;
  Reply reply{kMagic, kRefused, 0};
  const bool known_kind = h.kind == kFind || h.kind == kAlive || h.kind == kCopyData;
  const size_t limit = h.kind == kFind ? kCaptionLimit : platform::wnd::kPeerCopyDataLimit;
  if (h.magic != kMagic || !known_kind || h.length > limit ||
      (h.kind == kFind && h.length % 2 != 0) || (h.kind == kAlive && h.length != 0)) {
    WriteFull(fd, &reply, sizeof reply, deadline, stop);
    return;
  }
  std::vector<char> payload(h.length);
  if (h.length > 0 && !ReadFull(fd, payload.data(), payload.size(), deadline, stop)) return;
  switch (h.kind) {
    case kFind: {
      std::u16string caption(h.length / 2, u'\0');
      std::memcpy(caption.data(), payload.data(), payload.size());
      reply.status = kNoWindow;
      std::lock_guard<std::mutex> lock(l.mutex);
      for (const auto& [hwnd, text] : l.captions) {
        if (text != caption) continue;
        reply.status = kOk;
        reply.value = static_cast<int64_t>(reinterpret_cast<uintptr_t>(hwnd));
        break;
      }
      break;
    }
    case kAlive:
      reply.status = CaptionPublished(l, reinterpret_cast<HWND>(static_cast<uintptr_t>(h.hwnd)))
                         ? kOk
                         : kNoWindow;
      break;
    case kCopyData:
      reply = HandleCopy(l, h, std::move(payload), deadline);
      break;
  }
  WriteFull(fd, &reply, sizeof reply, deadline, stop);
}

void ListenLoop(Listener* l) {
  for (;;) {
    pollfd fds[2] = {{l->socket_fd, POLLIN, 0}, {l->wake_pipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    Fd client(accept4(l->socket_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (client.get() >= 0) Serve(*l, client.get());
  }
}

void StopAtExit() { platform::wnd::StopListeningForPeers(); }

// --- The asking side. ---

struct Proxy {
  std::string socket_path;
  pid_t pid = 0;
  uint64_t remote = 0;
};

std::unordered_map<HWND, Proxy>& Proxies() {
  static auto* proxies = new std::unordered_map<HWND, Proxy>;
  return *proxies;
}
uintptr_t g_next_proxy = 1;

HWND NewProxyHandle() {
  // Far above every local window number (0x10000 + 4n), so the two can never meet.
  constexpr uintptr_t kProxyBase = uintptr_t{1} << (sizeof(uintptr_t) * 8 - 2);
  return reinterpret_cast<HWND>(kProxyBase + 4 * g_next_proxy++);
}

// "peer-<pid>.sock" -> pid; 0 for any other name.
pid_t PidOfSocketName(const char* name) {
  const char* p = name;
  if (std::strncmp(p, "peer-", 5) != 0) return 0;
  p += 5;
  long pid = 0;
  const char* digits = p;
  while (*p >= '0' && *p <= '9' && pid < 0x7FFFFFFF) pid = pid * 10 + (*p++ - '0');
  if (p == digits || std::strcmp(p, ".sock") != 0) return 0;
  return static_cast<pid_t>(pid);
}

// Connects to a peer's socket; -1 when nobody listens there (a stale socket of a process that
// ended without clean-up is then removed) or the listener is not the same user.
int ConnectPeer(const std::string& path, Clock::time_point deadline) {
  SocketAddress addr;
  if (!addr.Set(path)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int r;
  int error = 0;
  // A local socket whose backlog is full refuses with EAGAIN instead of completing later.
  while ((r = connect(fd, addr.get(), sizeof addr.addr)) != 0) {
    error = errno;
    if ((error != EAGAIN && error != EINTR) || RemainingMs(deadline) == 0) break;
    if (error == EAGAIN) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (r != 0) {
    if (error == ECONNREFUSED) {
      struct stat st;
      if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid())
        unlink(path.c_str());
    }
    close(fd);
    return -1;
  }
  if (!SameUser(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool Ask(const std::string& path, const RequestHeader& h, const void* payload, Reply* reply,
         Clock::time_point deadline) {
  Fd fd(ConnectPeer(path, deadline));
  if (fd.get() < 0) return false;
  if (!WriteFull(fd.get(), &h, sizeof h, deadline)) return false;
  if (h.length > 0 && !WriteFull(fd.get(), payload, h.length, deadline)) return false;
  if (!ReadFull(fd.get(), reply, sizeof *reply, deadline)) return false;
  return reply->magic == kMagic;
}

bool ProcessAlive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

namespace platform::wnd {

bool ListenForPeers() {
  if (g_listener) return true;
  const std::string dir = platform::RuntimeDir();
  if (dir.empty()) return false;
  auto l = std::make_unique<Listener>();
  const std::string pid = std::to_string(getpid());
  l->socket_path = dir + "/peer-" + pid + ".sock";
  // Bound under a name no peer looks at and renamed once listening: a peer never finds the
  // socket in the moment between bind and listen and takes it for a stale one.
  const std::string temp_path = dir + "/peer-" + pid + ".new";
  SocketAddress addr;
  if (!addr.Set(temp_path)) return false;
  l->socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (l->socket_fd < 0) return false;
  unlink(temp_path.c_str());
  if (bind(l->socket_fd, addr.get(), sizeof addr.addr) != 0 ||
      chmod(temp_path.c_str(), 0600) != 0 || listen(l->socket_fd, 16) != 0 ||
      rename(temp_path.c_str(), l->socket_path.c_str()) != 0 ||
      pipe2(l->wake_pipe, O_CLOEXEC) != 0) {
    unlink(temp_path.c_str());
    close(l->socket_fd);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(g_listener_mutex);
    g_listener = l.release();
  }
  PublishCaptions();
  g_listener->thread = std::thread(ListenLoop, g_listener);
  static bool registered = std::atexit(StopAtExit) == 0;
  (void)registered;
  return true;
}

void StopListeningForPeers() {
  Listener* l = g_listener;
  if (!l) return;
  const char byte = 0;
  if (write(l->wake_pipe[1], &byte, 1) < 0) {
    // The pipe cannot be full with one byte; a failure leaves the thread running, so wait.
  }
  // The byte stays in the pipe: a peer being served is given up too (its reads and writes watch
  // the pipe), and one waiting for the window thread's answer hears "no window" now, so that
  // the join below never waits for a peer's time-out.
  std::vector<std::shared_ptr<PendingCopy>> waiting;
  {
    std::lock_guard<std::mutex> lock(l->mutex);
    for (auto& entry : l->posted) waiting.push_back(entry.second);
  }
  for (auto& pending : waiting) pending->Complete(kNoWindow, 0);
  if (l->thread.joinable()) l->thread.join();
  unlink(l->socket_path.c_str());
  close(l->socket_fd);
  close(l->wake_pipe[0]);
  close(l->wake_pipe[1]);
  std::unordered_map<uintptr_t, std::shared_ptr<PendingCopy>> posted;
  {
    std::lock_guard<std::mutex> lock(g_listener_mutex);
    g_listener = nullptr;
    std::lock_guard<std::mutex> inner(l->mutex);
    posted.swap(l->posted);
  }
  // Requests still queued reach nobody now; their next dispatch or discard finds nothing.
  for (auto& entry : posted) entry.second->Complete(kNoWindow, 0);
  delete l;
}

bool ListeningForPeers() { return g_listener != nullptr; }

}  // namespace platform::wnd

namespace platform::wnd::internal {

void PublishCaptions() {
  Listener* l = g_listener;
  if (!l) return;
  std::vector<std::pair<HWND, std::u16string>> captions;
  for (HWND h : S().top_levels) {
    Window* w = Find(h);
    if (!w || w->destroying || w->owner) continue;
    captions.emplace_back(h, w->text.str());
  }
  std::lock_guard<std::mutex> lock(l->mutex);
  l->captions.swap(captions);
}

bool IsPeerProxy(HWND hwnd) { return Proxies().count(hwnd) != 0; }

HWND FindPeerWindow(LPCWSTR caption) {
  if (!caption) return nullptr;
  const std::u16string text(caption);
  if (text.size() * 2 > kCaptionLimit) return nullptr;
  const std::string dir = platform::RuntimeDir(/*create=*/false);
  if (dir.empty()) return nullptr;
  std::vector<std::pair<pid_t, std::string>> peers;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const pid_t pid = PidOfSocketName(e->d_name);
      if (pid > 0 && pid != getpid()) peers.emplace_back(pid, dir + "/" + e->d_name);
    }
    closedir(d);
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kPeerTimeoutMs);
  for (const auto& [pid, path] : peers) {
    RequestHeader h{kMagic, kFind, 0, 0, static_cast<uint32_t>(text.size() * 2), 0};
    Reply reply{};
    if (!Ask(path, h, text.data(), &reply, deadline) || reply.status != kOk) continue;
    for (const auto& [handle, proxy] : Proxies())  // one proxy per peer window
      if (proxy.pid == pid && proxy.remote == static_cast<uint64_t>(reply.value)) return handle;
    HWND handle = NewProxyHandle();
    Proxies()[handle] = Proxy{path, pid, static_cast<uint64_t>(reply.value)};
    return handle;
  }
  return nullptr;
}

bool PeerWindowAlive(HWND proxy) {
  auto it = Proxies().find(proxy);
  if (it == Proxies().end() || !ProcessAlive(it->second.pid)) return false;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kPeerTimeoutMs);
  RequestHeader h{kMagic, kAlive, it->second.remote, 0, 0, 0};
  Reply reply{};
  return Ask(it->second.socket_path, h, nullptr, &reply, deadline) && reply.status == kOk;
}

LRESULT SendToPeer(HWND proxy, UINT message, WPARAM, LPARAM lparam) {
  auto it = Proxies().find(proxy);
  if (it == Proxies().end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (message != WM_COPYDATA) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
  if (!cds || cds->cbData > kPeerCopyDataLimit || (cds->cbData > 0 && !cds->lpData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kPeerTimeoutMs);
  RequestHeader h{kMagic,      kCopyData, it->second.remote, static_cast<uint64_t>(cds->dwData),
                  cds->cbData, 0};
  Reply reply{};
  if (!Ask(it->second.socket_path, h, cds->lpData, &reply, deadline)) {
    SetLastError(ProcessAlive(it->second.pid) ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (reply.status) {
    case kOk:
      return static_cast<LRESULT>(reply.value);
    case kBusy:
      SetLastError(ERROR_TIMEOUT);
      return 0;
    case kNoWindow:
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

bool DispatchPeerRequest(const MSG& msg, LRESULT* result) {
  if (msg.message != kPeerCopyDataMessage) return false;
  *result = 0;
  std::shared_ptr<PendingCopy> pending;
  {
    std::lock_guard<std::mutex> lock(g_listener_mutex);
    if (!g_listener) return true;
    std::lock_guard<std::mutex> inner(g_listener->mutex);
    auto it = g_listener->posted.find(static_cast<uintptr_t>(msg.lParam));
    if (it == g_listener->posted.end()) return true;  // not one of ours: nothing to deliver
    pending = std::move(it->second);
    g_listener->posted.erase(it);
  }
  if (pending->hwnd != msg.hwnd || !Find(msg.hwnd)) {
    pending->Complete(kNoWindow, 0);
    return true;
  }
  COPYDATASTRUCT cds{static_cast<ULONG_PTR>(pending->data), static_cast<DWORD>(pending->size),
                     pending->bytes.data()};
  *result = Send(msg.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  pending->Complete(kOk, *result);
  return true;
}

}  // namespace platform::wnd::internal
