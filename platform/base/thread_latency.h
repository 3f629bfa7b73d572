// Asking the scheduler to serve a thread promptly. A thread that mostly waits and must answer
// quickly when woken (the window thread: input, posted messages, timers) asks for short time
// slices: on a busy machine its wake-up then preempts a thread that runs long stretches,
// instead of waiting for that thread's slice to end. Its share of the CPU stays the same (the
// slices are shorter, not more), and nothing needs privileges. Linux 6.12 and later honour
// the request; elsewhere it changes nothing.
//
// Threads the calling thread starts afterwards keep the ordinary slice: a worker that inherited
// the short one would preempt its own window thread as readily as that thread preempts others.
#pragma once

#include <chrono>

namespace platform {

// Asks for slices of `slice` (the scheduler keeps it between 0.1 and 100 ms) for the calling
// thread, keeping its policy and nice value. False when the scheduler refused or does not know
// the request; the first refusal in the process is reported on stderr.
bool RequestShortSlices(std::chrono::microseconds slice);

}  // namespace platform
