// The same-user hand-over between processes: a second copy finds the running copy's window by
// caption and hands it data with WM_COPYDATA; nothing else crosses, and a hostile local peer
// cannot get oversize or malformed requests to a window.
#include "platform/wnd/peer_link.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/wnd/test_harness.h"
#include "tests/platform/temp_dir.h"
#include "tests/test_patience.h"
#include "tests/wnd/recorder.h"

extern char** environ;

namespace {

// One run of the probe program with its standard input and output on pipes.
class Probe {
 public:
  explicit Probe(std::vector<std::string> args) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string program = PEER_PROBE;
    std::vector<char*> argv{program.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
  }
  ~Probe() {
    Stop();
    close(from_child_);
  }
  pid_t pid() const { return pid_; }
  // The next line of output, or "<timeout>" after 10 s, or "<eof>".
  std::string Line(int timeout_ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (size_t nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{from_child_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return "<timeout>";
      char chunk[512];
      const ssize_t n = read(from_child_, chunk, sizeof chunk);
      if (n <= 0) return "<eof>";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Closes standard input (a serving probe then ends) without waiting for the end.
  void CloseInput() {
    if (to_child_ >= 0) close(to_child_), to_child_ = -1;
  }
  // Closing standard input ends a serving probe the way its user would close the window.
  void Stop() {
    if (to_child_ >= 0) close(to_child_), to_child_ = -1;
    if (pid_ > 0) {
      // Waits for the child's end itself (its process descriptor turns readable), bounded.
      const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
      if (ended >= 0) {
        pollfd end{ended, POLLIN, 0};
        poll(&end, 1, plinovo_test::PatientMs(5000));
        close(ended);
      }
      if (waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;
};

class PeerLink : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("PLINOVO_RUNTIME_DIR");
    if (old) saved_ = old, had_ = true;
    setenv("PLINOVO_RUNTIME_DIR", run_dir().c_str(), 1);
    wndtest::ClearLog();
  }
  void TearDown() override {
    if (had_)
      setenv("PLINOVO_RUNTIME_DIR", saved_.c_str(), 1);
    else
      unsetenv("PLINOVO_RUNTIME_DIR");
    wndtest::ClearLog();
  }
  std::string run_dir() const { return dir_.File("run"); }

  platform_test::TempDir dir_;
  platform::wnd::Harness harness;
  std::string saved_;
  bool had_ = false;
};

LRESULT SendCopy(HWND to, ULONG_PTR data, const void* bytes, DWORD size) {
  COPYDATASTRUCT cds{data, size, const_cast<void*>(bytes)};
  return SendMessageW(to, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

TEST_F(PeerLink, ASecondCopyHandsItsTextToTheRunningCopy) {
  Probe running({"serve", "Plinovo 大厅"});
  ASSERT_EQ(running.Line(), "ready");
  Probe second({"send", "Plinovo 大厅", "Plinovo://roomid=7&type=1&/"});
  const std::u16string sent = u"Plinovo://roomid=7&type=1&/";
  const size_t bytes = (sent.size() + 1) * 2;
  EXPECT_EQ(second.Line(), "result " + std::to_string(1000 + bytes));
  EXPECT_EQ(running.Line(),
            "copy 77 " + std::to_string(bytes) + " 0 1 Plinovo://roomid=7&type=1&/");
  Probe lost({"send", "No such caption", "x"});
  EXPECT_EQ(lost.Line(), "missing");
}

TEST_F(PeerLink, LookingForPeersCreatesNothingAndLongFolderPathsStillWork) {
  EXPECT_EQ(FindWindowW(nullptr, u"Nobody"), nullptr);
  EXPECT_NE(access(run_dir().c_str(), F_OK), 0);  // no folder made just to look

  // Longer than a socket address can hold.
  std::string deep = dir_.path();
  while (deep.size() < 150) deep += "/a-rather-long-folder-name";
  ASSERT_TRUE(platform::MakeDirs(deep, 0700));
  setenv("PLINOVO_RUNTIME_DIR", deep.c_str(), 1);
  Probe running({"serve", "Deep"});
  ASSERT_EQ(running.Line(), "ready");
  Probe second({"send", "Deep", "hello"});
  EXPECT_EQ(second.Line(), "result 1012");
  EXPECT_EQ(running.Line(), "copy 77 12 0 1 hello");
}

TEST_F(PeerLink, AProxyCarriesOnlyCopyDataOfAtMost64KiB) {
  Probe running({"serve", "Running"});
  ASSERT_EQ(running.Line(), "ready");
  HWND proxy = FindWindowW(nullptr, u"Running");
  ASSERT_NE(proxy, nullptr);
  EXPECT_TRUE(IsWindow(proxy));
  EXPECT_EQ(FindWindowW(nullptr, u"Running"), proxy);         // one proxy per peer window
  EXPECT_EQ(FindWindowW(u"PeerProbe", u"Running"), nullptr);  // only a caption search crosses

  // A local window of the same caption is found before any peer.
  HWND local = wndtest::MakeTop(0, 0, 10, 10);
  SetWindowTextW(local, u"Running");
  EXPECT_EQ(FindWindowW(nullptr, u"Running"), local);
  DestroyWindow(local);

  EXPECT_EQ(SendCopy(proxy, 5, nullptr, 0), 1000);
  EXPECT_EQ(running.Line(), "copy 5 0 0 1 ");  // zero bytes still arrive terminated

  std::vector<char16_t> full(platform::wnd::kPeerCopyDataLimit / 2, u'a');
  EXPECT_EQ(SendCopy(proxy, 6, full.data(), platform::wnd::kPeerCopyDataLimit),
            1000 + static_cast<LRESULT>(platform::wnd::kPeerCopyDataLimit));
  EXPECT_EQ(running.Line().substr(0, 20), "copy 6 65536 0 1 aaa");  // unterminated, yet ends

  std::vector<char> over(platform::wnd::kPeerCopyDataLimit + 1, 'b');
  SetLastError(0);
  EXPECT_EQ(SendCopy(proxy, 7, over.data(), static_cast<DWORD>(over.size())), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SendCopy(proxy, 7, nullptr, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // No other message crosses, posted or sent.
  EXPECT_EQ(SendMessageW(proxy, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(PostMessageW(proxy, WM_CLOSE, 0, 0));
  EXPECT_TRUE(IsWindow(proxy));
  EXPECT_EQ(running.Line(300), "<timeout>");  // nothing reached the window

  running.Stop();
  EXPECT_FALSE(IsWindow(proxy));
  EXPECT_EQ(SendCopy(proxy, 8, u"x", 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(FindWindowW(nullptr, u"Running"), nullptr);
}

// The wire a hostile local program could speak, to see what the listener refuses.
struct RawHeader {
  uint32_t magic, kind;
  uint64_t hwnd, data;
  uint32_t length, reserved;
};
struct RawReply {
  uint32_t magic, status;
  int64_t value;
};
constexpr uint32_t kMagic = 0x4B574C50;

int RawConnect(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// Sends a header and `payload`, returns the reply's status (or -1 when the peer hung up).
int RawAsk(const std::string& path, RawHeader h, const std::string& payload, int64_t* value) {
  int fd = RawConnect(path);
  if (fd < 0) return -2;
  send(fd, &h, sizeof h, MSG_NOSIGNAL);
  if (!payload.empty()) send(fd, payload.data(), payload.size(), MSG_NOSIGNAL);
  RawReply reply{};
  const ssize_t n = recv(fd, &reply, sizeof reply, MSG_WAITALL);
  close(fd);
  if (n != static_cast<ssize_t>(sizeof reply) || reply.magic != kMagic) return -1;
  if (value) *value = reply.value;
  return static_cast<int>(reply.status);
}

TEST_F(PeerLink, MalformedAndOversizeRequestsNeverReachAWindow) {
  Probe running({"serve", "Target"});
  ASSERT_EQ(running.Line(), "ready");
  const std::string socket = run_dir() + "/peer-" + std::to_string(running.pid()) + ".sock";
  const std::u16string caption = u"Target";
  const std::string caption_bytes(reinterpret_cast<const char*>(caption.data()),
                                  caption.size() * 2);
  int64_t target = 0;
  ASSERT_EQ(RawAsk(socket, {kMagic, 1, 0, 0, static_cast<uint32_t>(caption_bytes.size()), 0},
                   caption_bytes, &target),
            0);
  const auto window = static_cast<uint64_t>(target);

  struct Case {
    const char* what;
    RawHeader header;
    int status;  // 2 refused, 1 no such window
  };
  const Case cases[] = {
      {"1 MiB announced", {kMagic, 3, window, 1, 1u << 20, 0}, 2},
      {"64 KiB + 1", {kMagic, 3, window, 1, 64 * 1024 + 1, 0}, 2},
      {"wrong magic", {0x12345678, 3, window, 1, 0, 0}, 2},
      {"unknown kind", {kMagic, 99, window, 1, 0, 0}, 2},
      {"odd caption", {kMagic, 1, 0, 0, 3, 0}, 2},
      {"window not published", {kMagic, 3, window + 4, 1, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    const std::string payload(std::min<uint32_t>(c.header.length, 8), 'z');
    EXPECT_EQ(RawAsk(socket, c.header, c.header.length <= 8 ? payload : "", nullptr), c.status)
        << c.what;
  }
  // A peer that connects and goes quiet, or stops half-way, does not stop the listener.
  int quiet = RawConnect(socket);
  RawHeader half{kMagic, 3, window, 1, 100, 0};
  int partial = RawConnect(socket);
  send(partial, &half, sizeof half, MSG_NOSIGNAL);
  send(partial, "abc", 3, MSG_NOSIGNAL);
  close(partial);
  close(quiet);

  // Zero bytes from a raw peer is a valid, empty hand-over.
  int64_t result = 0;
  EXPECT_EQ(RawAsk(socket, {kMagic, 3, window, 9, 0, 0}, "", &result), 0);
  EXPECT_EQ(result, 1000);
  EXPECT_EQ(running.Line(), "copy 9 0 0 1 ");
  EXPECT_EQ(running.Line(300), "<timeout>");  // none of the refused ones was delivered
}

// Descriptors the process `pid` holds open.
int OpenDescriptors(pid_t pid) {
  int count = 0;
  if (DIR* fds = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (const dirent* entry = readdir(fds))
      if (entry->d_name[0] != '.') ++count;
    closedir(fds);
  }
  return count;
}

// A peer that connects and says nothing is being served when the program ends: the listener
// gives it up at once rather than waiting for the peer's time-out.
TEST_F(PeerLink, AQuietPeerDoesNotHoldTheEnd) {
  Probe running({"serve", "Target"});
  ASSERT_EQ(running.Line(), "ready");
  const std::string socket = run_dir() + "/peer-" + std::to_string(running.pid()) + ".sock";
  const int before = OpenDescriptors(running.pid());
  const int quiet = RawConnect(socket);
  ASSERT_GE(quiet, 0);
  // Taken once the listener holds its end of the connection; nothing tells of it, so it is
  // looked at again and again, within a bound.
  const auto limit =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(5000));
  while (OpenDescriptors(running.pid()) == before && std::chrono::steady_clock::now() < limit)
    std::this_thread::yield();
  ASSERT_GT(OpenDescriptors(running.pid()), before) << "the quiet peer was never taken";
  const auto asked = std::chrono::steady_clock::now();
  running.CloseInput();
  EXPECT_EQ(running.Line(), "ended");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - asked);
  // An end that waited for the quiet peer took the peer's whole time-out.
  EXPECT_LT(took.count(), platform::wnd::kPeerTimeoutMs) << took.count() << " ms";
  close(quiet);
}

}  // namespace
