// Names and source lines of code addresses, from the debug information of the module files
// (through libdw): the function from the symbol table, else from the DWARF function entries;
// the source line from the DWARF line table. Works with line tables only (-g1) as long as the
// module keeps its symbol table.
//
// Debug information is read only from the module files themselves: nothing is fetched from the
// network. Each module is opened once and kept until the symbolizer goes. One thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tools/crashdumper/frame_symbol.h"

namespace crashdumper {

class Symbolizer {
 public:
  Symbolizer();
  ~Symbolizer();
  Symbolizer(const Symbolizer&) = delete;
  Symbolizer& operator=(const Symbolizer&) = delete;

  // 'module' is a native path to a regular file; 'offset' is from the module's load base.
  std::optional<FrameSymbol> Resolve(const std::string& module, uint64_t offset,
                                     bool return_address);

 private:
  struct Module;
  Module* Open(const std::string& path);

  std::map<std::string, std::unique_ptr<Module>> modules_;
};

}  // namespace crashdumper
