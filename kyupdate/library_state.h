// Process-wide state of the update library and the seams tests use to replace the outside world.
//
//   update state     -1 idle, 0 .. 100 downloading, 101 ready, -2 error, -3 not needed; an
//                    atomic written by the update thread and read by any thread
//   installed version from the local "ver.xml"; set once per process, under a lock
//   product name     from the last kyupdate_check; names the record and the download folder
//
// The clock, the process end and the update-thread count are seams: production uses the system,
// tests install their own. All functions are thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kyupdate {

void SetUpdateState(int value);
int GetUpdateState();

std::u16string CurrentVersion();
// Keeps `version` only while no version is known yet.
void SetCurrentVersionIfEmpty(const std::u16string& version);

void SetProductName(std::u16string name);
std::u16string ProductName();

// Seconds since 1970-01-01 UTC.
int64_t NowSeconds();
void SetWallClockForTests(std::function<int64_t()> clock);

// Ends the process at once with the code: the host's shutdown code does not run.
// A test hook that returns lets the caller go on as if the process had ended.
void EndProcess(int code);
void SetEndProcessHookForTests(std::function<void(int)> hook);

// Update threads: counted so that tests can wait until every run has ended.
void UpdateThreadStarted();
void UpdateThreadEnded();
bool WaitForUpdateThreadsForTests(int timeout_ms);

// Back to the state of a freshly loaded library (state -1, no version, no product name).
void ResetLibraryStateForTests();

}  // namespace kyupdate
