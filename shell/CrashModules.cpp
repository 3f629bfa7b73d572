/*
 * Reads the text of a memory map in place and answers two questions: which module holds an
 * address, and which modules there are. NextMapping parses one line and returns where the next
 * begins, and both Locate and NextModule are loops over it. The paths they hand out point into the
 * snapshot, so they last only as long as it does and must be used with their lengths.
 */
#include "shell/CrashModules.h"

#include <cstring>

namespace crash {
namespace {

// Leaves 'p' on the first character that is not a digit or a lower-case a to f; with no digits the
// value is 0.
uint64_t ParseHex(const char*& p) {
  uint64_t v = 0;
  for (;; ++p) {
    char c = *p;
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return v;
    v = v * 16 + static_cast<uint64_t>(d);
  }
}

// Leaves out anonymous mappings, which have no path, and special ones such as "[stack]".
bool IsModule(const Mapping& m) { return m.path_length > 0 && m.path[0] == '/'; }

bool SamePath(const Mapping& m, const char* path, size_t length) {
  return m.path_length == length && std::memcmp(m.path, path, length) == 0;
}

}  // namespace

const char* NextMapping(const char* p, Mapping* m) {
  if (!p || !*p) return nullptr;
  m->start = ParseHex(p);
  if (*p == '-') ++p;
  m->end = ParseHex(p);
  if (*p == ' ') ++p;
  m->perms = p;
  for (int i = 0; i < 4 && *p && *p != '\n'; ++i) ++p;
  if (*p == ' ') ++p;
  m->offset = ParseHex(p);
  // Skip the device and inode fields.
  for (int field = 0; field < 2; ++field) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ' && *p != '\n') ++p;
  }
  while (*p == ' ') ++p;
  m->path = p;
  while (*p && *p != '\n') ++p;
  m->path_length = static_cast<size_t>(p - m->path);
  // After a last line without a newline this points at the terminator, which makes the next call
  // return null.
  return *p == '\n' ? p + 1 : p;
}

bool Locate(const char* maps, uint64_t address, Location* found) {
  Mapping m;
  bool located = false;
  for (const char* p = maps; (p = NextMapping(p, &m));)
    if (address >= m.start && address < m.end && IsModule(m)) {
      found->mapping = m;
      found->module_base = m.start;
      located = true;
      break;
    }
  if (!located) return false;
  // A module is usually mapped in several pieces, so a second pass looks for its start. With
  // pieces at 0x7f0000 (offset 0) and 0x7f2000 (offset 0x2000), address 0x7f2a10 is found in the
  // second, the base becomes 0x7f0000, and the address lies 0x2a10 into the module.
  for (const char* p = maps; (p = NextMapping(p, &m));)
    if (m.offset == 0 && IsModule(m) &&
        SamePath(m, found->mapping.path, found->mapping.path_length) &&
        m.start <= found->mapping.start) {
      found->module_base = m.start;
      break;
    }
  return true;
}

const char* NextModule(const char* p, Module* module) {
  Mapping m;
  const char* next;
  while ((next = NextMapping(p, &m)) && !IsModule(m)) p = next;
  if (!next) return nullptr;
  module->path = m.path;
  module->path_length = m.path_length;
  module->base = m.start;
  module->end = m.end;
  p = next;
  // Looks one line ahead and moves on only while the path stays the same, so the returned position
  // is the first line that does not belong to this module.
  while ((next = NextMapping(p, &m)) && SamePath(m, module->path, module->path_length)) {
    module->end = m.end;
    p = next;
  }
  return p;
}

}  // namespace crash
