// A resolver that a test holds, put in the system's place (platform/base/name_lookup.h): each
// name asked waits until the test lets the resolver answer, as a name whose servers do not
// answer holds getaddrinfo. "site.test" is 127.0.0.1; every other name is not found. No
// network is asked.
#pragma once

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/base/name_lookup.h"
#include "tests/test_patience.h"

namespace plinovo_test {

class StalledResolver {
 public:
  // Installs the resolver, holding every name asked from now on.
  StalledResolver() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.held = true;
    s.asked = 0;
    platform::SetNameResolverForTests(&Resolve);
  }
  // Lets every name be answered and puts the system's resolver back; a look-up still in this
  // resolver answers by itself (the state is never freed).
  ~StalledResolver() {
    Release();
    platform::SetNameResolverForTests(nullptr);
  }
  void Release() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.held = false;
    s.changed.notify_all();
  }
  // Whether `count` names were asked within `ms` (stretched by Patience()).
  bool AwaitAsked(int count, int ms = 5000) {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
    return s.changed.wait_for(lock, std::chrono::milliseconds(PatientMs(ms)),
                              [&] { return s.asked >= count; });
  }
  // Whether every look-up left this resolver within `ms`; looked at each few milliseconds (a
  // look-up's thread has no end to wait on).
  static bool AwaitNoneInResolver(int ms = 5000) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(PatientMs(ms));
    while (platform::LookupsInResolver() != 0) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      State& s = S();
      std::unique_lock<std::mutex> lock(s.mutex);
      s.changed.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    int asked = 0;
  };
  static State& S() {
    static State* state = new State;  // a look-up may outlive the test
    return *state;
  }
  static bool Resolve(const std::string& host, in_addr* out) {
    State& s = S();
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      ++s.asked;
      s.changed.notify_all();
      s.changed.wait(lock, [&] { return !s.held; });
    }
    return host == "site.test" && ::inet_pton(AF_INET, "127.0.0.1", out) == 1;
  }
};

}  // namespace plinovo_test
