// The reactor clock: the program's millisecond tick clock (GetTickCount64). Tests replace the source with a virtual
// clock (and wake the reactors they drive after moving it), so long time-outs take no real time.
#pragma once

#include <cstdint>

uint64_t usys_clock_now();
// Null restores the tick clock. Any thread.
void usys_clock_set_source(uint64_t (*source)());
