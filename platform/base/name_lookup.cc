/*
 * Answers dotted numbers on the spot and hands any other name to a detached thread, then waits for
 * it in short slices. The answer passes through a shared Lookup record: the thread fills it under
 * the record's mutex and notifies, and the caller copies the address out only after seeing done.
 * Two process-wide atomics hold the test resolver and the count of threads inside a resolver.
 */
#include "platform/base/name_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/base/worker_threads.h"

namespace platform {
namespace {

// What the caller and the look-up's thread share; freed by whichever lets go last.
struct Lookup {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool found = false;
  in_addr address{};
};

std::atomic<NameResolver> g_resolver{nullptr};
std::atomic<int> g_in_resolver{0};

bool SystemResolver(const std::string& host, in_addr* out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;  // one entry an address: only the address is taken
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return true;
}

bool Stopped(const std::atomic<bool>* stop) {
  return (stop != nullptr && stop->load()) || WorkerThreadsEnding();
}

}  // namespace

LookupResult LookUpIpv4(const std::string& host, in_addr* out, const std::atomic<bool>* stop) {
  // c_str() ends at the first zero byte, so a name holding one would be looked up as its shorter
  // head.
  if (host.empty() || host.find('\0') != std::string::npos) return LookupResult::kNotFound;
  if (::inet_pton(AF_INET, host.c_str(), out) == 1) return LookupResult::kFound;
  if (Stopped(stop)) return LookupResult::kStopped;
  NameResolver resolver = g_resolver.load();
  if (resolver == nullptr) resolver = SystemResolver;
  auto lookup = std::make_shared<Lookup>();
  // Counted before the thread starts, so the thread's own decrement cannot come first; the catch
  // below takes the count back when no thread could be made.
  g_in_resolver.fetch_add(1);
  try {
    // The thread holds the record and its own copy of the name: the caller may be gone when the
    // resolver answers.
    std::thread([lookup, resolver, name = host] {
      in_addr address{};
      const bool found = resolver(name, &address);
      g_in_resolver.fetch_sub(1);
      std::lock_guard<std::mutex> lock(lookup->mutex);
      lookup->done = true;
      lookup->found = found;
      lookup->address = address;
      lookup->answered.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    g_in_resolver.fetch_sub(1);
    return LookupResult::kNotFound;
  }
  std::unique_lock<std::mutex> lock(lookup->mutex);
  // done is tested before the stop, so an answer already in the record wins; the loop also absorbs
  // spurious wake-ups.
  while (!lookup->done) {
    if (Stopped(stop)) return LookupResult::kStopped;
    lookup->answered.wait_for(lock, kLookupStopLatency);
  }
  if (!lookup->found) return LookupResult::kNotFound;
  *out = lookup->address;
  return LookupResult::kFound;
}

void SetNameResolverForTests(NameResolver resolver) { g_resolver.store(resolver); }

int LookupsInResolver() { return g_in_resolver.load(); }

}  // namespace platform
