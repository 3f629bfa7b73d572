#include "tools/crashdumper/symbolizer.h"

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <gelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace crashdumper {
namespace {

// The module files are named by path; no other place is searched for them or for their debug
// information (a separate search could reach out to the network).
int NoOtherElf(Dwfl_Module*, void**, const char*, Dwarf_Addr, char**, Elf**) { return -1; }
int NoSeparateDebugInfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*,
                        GElf_Word, char**) {
  return -1;
}

const Dwfl_Callbacks kCallbacks = {
    .find_elf = NoOtherElf,
    .find_debuginfo = NoSeparateDebugInfo,
    .section_address = dwfl_offline_section_address,
    .debuginfo_path = nullptr,
};

std::string Demangle(const char* name) {
  int status = 0;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = status == 0 && plain ? plain : name;
  std::free(plain);
  return out;
}

// The module's load base as an address of its own: the page of its first loadable segment.
// The crashed process's map starts the module there, so base + offset is the address its debug
// information speaks of.
uint64_t FirstLoadPage(Dwfl_Module* mod) {
  GElf_Addr bias = 0;
  Elf* elf = dwfl_module_getelf(mod, &bias);
  size_t count = 0;
  if (!elf || elf_getphdrnum(elf, &count) != 0) return 0;
  long page = sysconf(_SC_PAGESIZE);
  for (size_t i = 0; i < count; ++i) {
    GElf_Phdr header;
    if (gelf_getphdr(elf, static_cast<int>(i), &header) && header.p_type == PT_LOAD)
      return header.p_vaddr & ~static_cast<uint64_t>(page > 0 ? page - 1 : 4095);
  }
  return 0;
}

// The function around 'address' from the DWARF function entries (for modules without a symbol
// table entry for it).
bool FunctionFromDwarf(Dwfl_Module* mod, uint64_t address, FrameSymbol* out) {
  Dwarf_Addr bias = 0;
  Dwarf_Die* cu = dwfl_module_addrdie(mod, address, &bias);
  if (!cu) return false;
  Dwarf_Die* scopes = nullptr;
  int count = dwarf_getscopes(cu, address - bias, &scopes);
  bool found = false;
  for (int i = 0; i < count && !found; ++i) {
    if (dwarf_tag(&scopes[i]) != DW_TAG_subprogram) continue;
    Dwarf_Attribute attribute;
    const char* linkage =
        dwarf_formstring(dwarf_attr_integrate(&scopes[i], DW_AT_linkage_name, &attribute));
    const char* name = linkage ? linkage : dwarf_diename(&scopes[i]);
    Dwarf_Addr low = 0;
    if (!name) continue;
    out->function = Demangle(name);
    if (dwarf_lowpc(&scopes[i], &low) == 0) out->displacement = address - (low + bias);
    found = true;
  }
  std::free(scopes);
  return found;
}

}  // namespace

struct Symbolizer::Module {
  Dwfl* dwfl = nullptr;
  Dwfl_Module* mod = nullptr;
  uint64_t first_load_page = 0;
  ~Module() {
    if (dwfl) dwfl_end(dwfl);
  }
};

Symbolizer::Symbolizer() = default;
Symbolizer::~Symbolizer() = default;

Symbolizer::Module* Symbolizer::Open(const std::string& path) {
  auto found = modules_.find(path);
  if (found != modules_.end()) return found->second.get();
  auto module = std::make_unique<Module>();
  struct stat st;
  // Only regular files: a device or a pipe named in a report must not block or be read.
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      (module->dwfl = dwfl_begin(&kCallbacks)) != nullptr) {
    dwfl_report_begin(module->dwfl);
    // Each module in a session of its own at its own addresses: base 0 relative to its
    // segments' addresses.
    module->mod = dwfl_report_elf(module->dwfl, path.c_str(), path.c_str(), -1, 0, true);
    dwfl_report_end(module->dwfl, nullptr, nullptr);
    if (module->mod) module->first_load_page = FirstLoadPage(module->mod);
  }
  return modules_.emplace(path, std::move(module)).first->second.get();
}

std::optional<FrameSymbol> Symbolizer::Resolve(const std::string& module, uint64_t offset,
                                               bool return_address) {
  Module* m = Open(module);
  if (!m->mod) return std::nullopt;
  const uint64_t address = m->first_load_page + offset;
  const uint64_t lookup = return_address && address > 0 ? address - 1 : address;
  FrameSymbol symbol;
  GElf_Off from_start = 0;
  GElf_Sym entry;
  if (const char* name =
          dwfl_module_addrinfo(m->mod, lookup, &from_start, &entry, nullptr, nullptr, nullptr)) {
    symbol.function = Demangle(name);
    symbol.displacement = address - (lookup - from_start);
  } else {
    FunctionFromDwarf(m->mod, lookup, &symbol);
    if (!symbol.function.empty()) symbol.displacement += address - lookup;
  }
  if (Dwfl_Line* line = dwfl_module_getsrc(m->mod, lookup)) {
    int number = 0;
    const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr);
    if (file && number > 0) {
      symbol.file = file;
      symbol.line = static_cast<unsigned>(number);
    }
  }
  if (symbol.function.empty() && symbol.file.empty()) return std::nullopt;
  return symbol;
}

}  // namespace crashdumper
