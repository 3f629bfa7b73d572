// What the crash-report program learns about one stack frame from its module's debug
// information.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace crashdumper {

struct FrameSymbol {
  std::string function;       // empty when unknown
  uint64_t displacement = 0;  // from the function's start to the frame's address
  std::string file;           // empty when no source line is known
  unsigned line = 0;
};

// Resolves a frame given its module's path and the offset from the module's base. Every frame
// but the faulting one holds a return address, which points after its call: such frames are
// looked up one byte earlier so that the call itself, not the next line, is named.
using FrameResolver = std::function<std::optional<FrameSymbol>(
    const std::string& module, uint64_t offset, bool return_address)>;

}  // namespace crashdumper
