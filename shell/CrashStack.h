// The crashing thread's stack as return addresses, captured inside the signal handler into
// memory the caller owns. Names and source lines are not looked up here: that needs the
// modules' debug information, which only the crash-report program reads, after the process
// has gone.
//
// The capture uses the C library's unwinder. It loads itself on first use, which must not
// happen inside a handler, so PrepareStackCapture() runs at install time; after that the
// unwinder finds each module's unwind tables without locks or allocation.
#pragma once

#include <cstdint>

namespace crash {

void PrepareStackCapture();

// Fills 'frames' from the faulting instruction outward: the frames of the handler itself (and
// the signal trampoline) are left out when the faulting address 'pc' is among those captured.
// The count written.
int CaptureStack(uint64_t pc, uint64_t* frames, int capacity);

}  // namespace crash
