// Completes a crash report written by the crash handler: each frame line of the call stack
// (" 0x<address> [<kind>]:0x<offset> <module path>") gets the function's name and
// displacement (" name+<hex>") and the source line (" <file> line <n>") when its module's
// debug information knows them. The handler cannot look these up itself.
//
// The report is the handler's UTF-16 text: blocks framed by dash lines, lines ending in CR LF.
// Only the newest block of the given process is changed; every other byte stays as it was.
#pragma once

#include <cstdint>
#include <string>

#include "tools/crashdumper/frame_symbol.h"

namespace crashdumper {

// The number of frame lines completed (0 when the block is missing or nothing resolved).
int AnnotateReport(std::u16string& report, uint32_t pid, const FrameResolver& resolve);

}  // namespace crashdumper
