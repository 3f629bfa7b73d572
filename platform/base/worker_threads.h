// Worker threads that the program's end waits for. A worker that works inside a library with
// process-wide state (the HTTP library and the TLS library under it, the picture decoders) must
// not be inside it when the process ends: the exit handlers tear that state down (the TLS
// library frees its locks) under whatever thread still uses it. Such workers are started here;
// EndWorkerThreads, called by the main thread once its loop has returned and before the exit
// handlers run, tells them to stop (WorkerThreadsEnding turns true and each is woken through the
// call it gave) and joins them.
//
// A worker looks at WorkerThreadsEnding between pieces of its work and gives up there: a
// transfer from its progress call, a decode between its pieces, a queue wait when woken. A
// library's process-wide set-up (the HTTP library's global init) is done on the thread that
// starts the worker, before it starts, never on the worker (see platform/base/curl_library.h).
//
// Threads: any thread may start a worker; EndWorkerThreads is for the main thread, once.
#pragma once

#include <chrono>
#include <functional>

namespace platform {

// Runs `body` on a new thread that EndWorkerThreads joins. `wake` (may be empty) is called once
// when the end is asked for, on the ending thread, to wake a worker that sleeps on a queue; it
// must not block. False (nothing runs) when the thread cannot start or the end was asked for.
bool StartWorkerThread(std::function<void()> body, std::function<void()> wake = nullptr);

// True once the end was asked for: a worker gives up what it does.
bool WorkerThreadsEnding();

// Asks every worker to stop and joins them, waiting at most `limit` for them together. True when
// every worker was joined; false when some still run (the caller then ends the process without
// the exit handlers, which would run under them). Later starts are refused.
bool EndWorkerThreads(std::chrono::milliseconds limit);

// Workers started and not yet ended.
int RunningWorkerThreads();

}  // namespace platform
