// The reactor clock: milliseconds of a monotonic clock. Tests replace the source with a virtual
// clock (and wake the reactors they drive after moving it), so long time-outs take no real time.
#pragma once

#include <cstdint>

uint64_t usys_clock_now();
// Null restores the monotonic clock. Any thread.
void usys_clock_set_source(uint64_t (*source)());
