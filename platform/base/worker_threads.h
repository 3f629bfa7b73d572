// Worker threads that the program's end waits for. A worker that works inside a library with
// process-wide state (the HTTP library and the TLS library under it, the picture decoders, the
// sound library) must not be inside it when the process ends: the exit handlers tear that state
// down (the TLS library frees its locks) under whatever thread still uses it. Every thread of
// the program that is not joined by its owner before the loop returns is started here, so that
// one list holds them all; EndWorkerThreads, called by the main thread once its loop has
// returned and before the exit handlers run, tells them to stop (WorkerThreadsEnding turns true
// and each is woken through the call it gave) and joins them within one bound.
//
// A shared library links its own copy of this list: its threads are not in the program's. Its
// interface then has a call that ends them (the same two steps on its own list), and the
// program adds that call to its list with AddThreadOwner, so that the one end covers them too.
//
// A worker looks at WorkerThreadsEnding between pieces of its work and gives up there: a
// transfer from its progress call, a decode between its pieces, a queue wait when woken, a pause
// through PauseWorker. A library's process-wide set-up (the HTTP library's global init) is done
// on the thread that starts the worker, before it starts, never on the worker (see
// platform/base/curl_library.h).
//
// Threads: any thread may start a worker; EndWorkerThreads is for the main thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace platform {

// Runs `body` on a new thread that EndWorkerThreads joins. `wake` (may be empty) is called when
// the end is asked for, on the ending thread, to wake a worker that sleeps on a queue; it must
// not block, may be called more than once and may be called after `body` has returned (it must
// not hold a pointer to what the body frees). False (nothing runs) when the thread cannot start
// or the end was asked for.
bool StartWorkerThread(std::function<void()> body, std::function<void()> wake = nullptr);

// True once the end was asked for: a worker gives up what it does.
bool WorkerThreadsEnding();

// Sleeps for `pause` unless the end is asked for first; true when the whole pause passed.
bool PauseWorker(std::chrono::milliseconds pause);

// Threads that another list holds (a shared library's own): `end` asks them to stop and waits
// at most the time it is given for them, true when none is left. EndWorkerThreads calls it first
// with a zero limit (it must then only ask, at once), then with what is left of its own limit.
// Kept for the life of the process; `name` is what the end reports when they outlast it.
void AddThreadOwner(std::string name, std::function<bool(std::chrono::milliseconds)> end);

// Asks every worker and every owner's threads to stop, at once, without waiting for any and
// without a word on what still runs: the first step of an end that is waited for elsewhere (a
// shared library's list, asked by the program's end with a zero limit). True when no worker of
// this list runs any more. Later starts are refused.
bool AskWorkerThreadsToEnd();

// Asks every worker and every owner's threads to stop and joins them, waiting at most `limit`
// for them together. True when every one ended; false when some still run (the caller then
// ends the process without the exit handlers, which would run under them; what still runs is
// named on stderr). Later starts are refused. A later call asks again and waits again.
bool EndWorkerThreads(std::chrono::milliseconds limit);

// Workers started and not yet ended.
int RunningWorkerThreads();

}  // namespace platform
