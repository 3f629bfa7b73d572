// Name look-ups that their caller, or the program's end, can walk away from.
//
// The system's resolver (getaddrinfo) cannot be interrupted: a name whose servers do not answer
// holds the thread that asks for the resolver's whole time-out, and a thread that the end joins
// would hold the end with it. So each look-up of a name runs on a thread of its own, detached,
// that shares the look-up's record with the caller: the caller waits for the answer, for its
// stop flag or for the end (WorkerThreadsEnding), whichever comes first, and lets go of the
// record; the look-up's thread writes its answer into the record alone, and whoever lets go last
// frees it. A look-up walked away from ends by itself when the resolver answers, or is still in
// the resolver when the process ends: it touches nothing but the C library's resolver and its
// own record, so the exit handlers tear down nothing under it.
//
// A stop flag or the end is seen within kLookupStopLatency. Dotted numbers are read at once,
// without a thread.
//
// Threads: any thread.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <string>

namespace platform {

enum class LookupResult {
  kFound,
  kNotFound,  // no such name, no answer from the resolver, or no thread for the look-up
  kStopped,   // the stop flag was set, or the end was asked for, before the answer: walked away
};

inline constexpr std::chrono::milliseconds kLookupStopLatency{50};

// The IPv4 address of `host` (a name or dotted numbers) into `out`. `stop` (may be null) is
// looked at while the look-up waits.
LookupResult LookUpIpv4(const std::string& host, in_addr* out,
                        const std::atomic<bool>* stop = nullptr);

// Tests put a resolver of their own in the system's place (null: the system's again). It runs
// on the look-up's thread and may block; true with `out` set when it found the name.
using NameResolver = bool (*)(const std::string& host, in_addr* out);
void SetNameResolverForTests(NameResolver resolver);

// Look-ups whose thread is still in the resolver (walked away from or not).
int LookupsInResolver();

}  // namespace platform
