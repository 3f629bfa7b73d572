// The dump "dumpInpro.dmp", replaced on every crash: our own text format, one item a line.
//
//   PLINOVO CRASH DUMP 1
//   signal <n> code <si_code> address 0x<fault address>
//   pid <n> tid <n>
//   registers
//    <name> <hex>          (one line per register)
//   backtrace
//    0x<hex>               (one line per frame, innermost first)
//   modules
//   <the /proc/self/maps snapshot, as read>
//
// Runs inside the signal handler: write(2) only.
#pragma once

#include "shell/CrashFacts.h"

namespace crash {

// True when every line was written.
bool WriteDump(int fd, const CrashFacts& facts);

}  // namespace crash
