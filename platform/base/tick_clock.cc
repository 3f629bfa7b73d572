/*
 * Serves tick counts through one atomic function pointer, loaded and called on each read, so
 * swapping it redirects both tick functions at once. A virtual clock points it at a shared counter
 * that moves only when told to. Wall-clock time comes from the system's real-time clock and
 * ignores the installed source.
 */
#include "platform/base/tick_clock.h"

#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <ctime>

namespace {

uint64_t MonotonicMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

std::atomic<platform::TickSource> tick_source{&MonotonicMs};
std::atomic<uint64_t> virtual_now{0};

uint64_t VirtualNow() { return virtual_now.load(); }

// tm counts years from 1900 and months from 0: tm_year 124 and tm_mon 0 become 2024 and 1.
void Fill(const struct tm& t, long ms, SYSTEMTIME* out) {
  out->wYear = static_cast<WORD>(t.tm_year + 1900);
  out->wMonth = static_cast<WORD>(t.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  out->wDay = static_cast<WORD>(t.tm_mday);
  out->wHour = static_cast<WORD>(t.tm_hour);
  out->wMinute = static_cast<WORD>(t.tm_min);
  out->wSecond = static_cast<WORD>(t.tm_sec);
  out->wMilliseconds = static_cast<WORD>(ms);
}

void Now(bool local, SYSTEMTIME* out) {
  if (out == nullptr) return;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t = {};
  if (local)
    localtime_r(&ts.tv_sec, &t);
  else
    gmtime_r(&ts.tv_sec, &t);
  Fill(t, ts.tv_nsec / 1000000, out);
}

}  // namespace

ULONGLONG GetTickCount64() { return tick_source.load()(); }
// Keeps the low 32 bits: a count of 4294967301 reads as 5.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void GetLocalTime(SYSTEMTIME* out) { Now(true, out); }
void GetSystemTime(SYSTEMTIME* out) { Now(false, out); }

namespace platform {

void SetTickSource(TickSource source) {
  tick_source.store(source != nullptr ? source : &MonotonicMs);
}
void ResetTickSource() { tick_source.store(&MonotonicMs); }

// The old source is saved before it is replaced, and the counter is set before VirtualNow is
// installed, so a reader that reaches the new source finds start_ms already there.
VirtualClock::VirtualClock(uint64_t start_ms) : previous_(tick_source.load()) {
  virtual_now.store(start_ms);
  tick_source.store(&VirtualNow);
}

VirtualClock::~VirtualClock() { tick_source.store(previous_); }

void VirtualClock::Advance(uint64_t ms) { virtual_now.fetch_add(ms); }
void VirtualClock::Set(uint64_t now_ms) { virtual_now.store(now_ms); }
uint64_t VirtualClock::Now() { return virtual_now.load(); }

}  // namespace platform
