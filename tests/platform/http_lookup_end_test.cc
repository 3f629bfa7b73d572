// A transfer given up while the HTTP library looks its host name up returns at once: the
// library lets its resolver's thread go on alone instead of waiting for the resolver, so a
// worker stopped at the program's end is not held for the resolver's time-out.
//
// The transfer runs in a child with a network and mounts of its own: only a loopback, and a
// resolver configuration that names a server on it which takes the question and never answers.
// Nothing leaves the machine. The child needs the right to make namespaces (root here); without
// it the test is skipped.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/base/curl_library.h"
#include "tests/forked_child.h"
#include "tests/platform/temp_dir.h"

namespace {

// The child's exit codes.
enum ChildResult {
  kReturnedAtOnce = 0,
  kNoNamespaces = 10,  // the test cannot run here
  kSetUpFailed = 11,
  kNeverAsked = 12,  // the resolver's question never reached the silent server
  kHeld = 13,        // the transfer given up waited for the resolver
};

struct GiveUp {
  std::atomic<bool> now{false};
};

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<GiveUp*>(user)->now.load() ? 1 : 0;
}

bool LoopbackUp() {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(s, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ioctl(s, SIOCSIFFLAGS, &request) == 0;
  close(s);
  return up;
}

int RunChild(const std::string& resolver_conf) {
  if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return kNoNamespaces;
  if (!LoopbackUp()) return kSetUpFailed;
  const int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(53);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (silent < 0 || bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
    return kSetUpFailed;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount(resolver_conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
    return kSetUpFailed;
  const platform::CurlApi* http = platform::Curl();
  if (http == nullptr) return kSetUpFailed;
  CURL* easy = http->easy_init();
  if (easy == nullptr) return kSetUpFailed;
  GiveUp give_up;
  http->SetOption(easy, CURLOPT_URL, "http://stalled.test/");
  http->SetOption(easy, CURLOPT_NOSIGNAL, 1L);
  http->SetOption(easy, CURLOPT_NOPROGRESS, 0L);
  http->SetOption(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  http->SetOption(easy, CURLOPT_XFERINFODATA, static_cast<void*>(&give_up));
  // The transfer is given up once its question reached the server that never answers.
  std::atomic<bool> asked{false};
  std::chrono::steady_clock::time_point given_up;
  std::thread watcher([&] {
    pollfd question{silent, POLLIN, 0};
    asked = poll(&question, 1, plinovo_test::PatientMs(10000)) == 1;
    given_up = std::chrono::steady_clock::now();
    give_up.now = true;
  });
  http->easy_perform(easy);
  const auto returned = std::chrono::steady_clock::now();
  watcher.join();
  if (!asked) return kNeverAsked;
  // The resolver's time-out is 30 s; the progress call comes at least once a second.
  if (returned - given_up > std::chrono::milliseconds(plinovo_test::PatientMs(5000))) return kHeld;
  return kReturnedAtOnce;  // the resolver's thread is still asking: the process ends under it
}

TEST(HttpLookupEndTest, ATransferGivenUpDuringItsNameLookupReturnsAtOnce) {
  platform_test::TempDir dir;
  const std::string conf = dir.File("resolv.conf");
  std::ofstream(conf) << "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(RunChild(conf));
  const std::optional<int> ended = plinovo_test::WaitForChild(child, 60000);
  ASSERT_TRUE(ended.has_value()) << "the child hung";
  ASSERT_TRUE(WIFEXITED(*ended)) << *ended;
  if (WEXITSTATUS(*ended) == kNoNamespaces) GTEST_SKIP() << "no right to make namespaces here";
  EXPECT_EQ(WEXITSTATUS(*ended), kReturnedAtOnce)
      << "11: set-up failed, 12: the question never came, 13: held by the resolver";
}

}  // namespace
