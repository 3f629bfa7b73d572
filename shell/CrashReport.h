// The plain-text crash report appended to "Errorcode.exception" for every crash: one block
// framed by dash lines, UTF-16LE without a byte-order mark, lines ending in CR LF.
//
// Each stack frame is written as " 0x<address> [<mapping kind>]:0x<offset> <module path>",
// where the offset is from the module's base (so the module's own debug information can
// resolve it), followed by an empty "  Variables" list. The crash-report program appends the
// function name (" name+0x<displacement>") and the source line (" <file> line <n>") to those
// frame lines later: names are never looked up inside the signal handler.
//
// Runs inside the signal handler: no allocation, no locks, only write(2) to 'fd' (-1 drops
// every line).
#pragma once

#include "shell/CrashDumpModule.h"
#include "shell/CrashFacts.h"

namespace crash {

inline constexpr char kReportFrame[] = "-----------------------------------------------------";

// Writes the block. Every module located (the faulting address, then each frame from the
// innermost) is offered to 'dump_module'.
void WriteReport(int fd, const CrashFacts& facts, DumpModuleChoice& dump_module);

}  // namespace crash
