/*
 * Serves strings, icons and bitmaps by resource id without a resource section. String lookups and
 * changes go through one table in memory, which the first access fills from the file beside the
 * executable, by the plain reader or, when that declines, by libxml2. Icons are made-up handle
 * values, and bitmaps are read from picture files at each call.
 */
#include "platform/ctl/resource.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <map>
#include <set>

#include "platform/base/codepage.h"
#include "platform/base/file.h"
#include "platform/base/known_folders.h"
#include "platform/ctl/plain_string_table.h"
#include "platform/gdi/image.h"

namespace {

struct StringTable {
  bool loaded = false;
  std::map<UINT, CString> strings;
};

// Never freed, so the table can still be used while static objects are being destroyed.
StringTable& Table() {
  static auto* table = new StringTable;
  return *table;
}

// Reads the table from the file: in its plain form directly, else through the XML library.
bool ParseStringTable(const std::string& native_path, std::map<UINT, CString>& into) {
  std::string text;
  if (!platform::ReadWholeFile(native_path, text) || text.size() > INT_MAX) return false;
  // A declined text leaves `into` untouched, so the XML pass below starts from the same entries.
  if (platform::ctl::ReadPlainStringTable(text, &into)) return true;
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), native_path.c_str(),
                                nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return false;
  const xmlNode* root = xmlDocGetRootElement(doc);
  const bool ok = root != nullptr && xmlStrcmp(root->name, BAD_CAST "STRINGTABLE") == 0;
  for (const xmlNode* node = ok ? root->children : nullptr; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    xmlChar* id = xmlGetProp(node, BAD_CAST "id");
    xmlChar* value = xmlGetProp(node, BAD_CAST "value");
    UINT number = 0;
    if (id != nullptr && platform::ctl::ParseStringId(reinterpret_cast<const char*>(id), &number))
      into[number] = CString(
          platform::Utf8ToUtf16(value != nullptr ? reinterpret_cast<const char*>(value) : ""));
    // xmlGetProp returns a copy the caller owns, or null, which xmlFree accepts.
    xmlFree(id);
    xmlFree(value);
  }
  xmlFreeDoc(doc);
  return ok;
}

std::map<UINT, CString>& Strings() {
  StringTable& table = Table();
  if (!table.loaded) {
    // Set before reading, so a missing or broken file is tried once and not again at each lookup.
    table.loaded = true;
    const std::string dir = platform::ExecutableDir();
    if (!dir.empty()) ParseStringTable(dir + "/strings.xml", table.strings);
  }
  return table.strings;
}

}  // namespace

int LoadStringW(HINSTANCE, UINT id, LPWSTR buffer, int max) {
  auto it = Strings().find(id);
  if (!buffer) return 0;
  if (max == 0) {
    if (it == Strings().end()) return 0;
    *reinterpret_cast<LPCWSTR*>(buffer) = it->second.GetString();
    return it->second.GetLength();
  }
  buffer[0] = 0;
  if (it == Strings().end() || max < 0) return 0;
  // Leaves room for the terminator: a string of 10 with max 5 copies 4 characters and returns 4.
  const int n = std::min(it->second.GetLength(), max - 1);
  std::copy_n(it->second.GetString(), n, buffer);
  buffer[n] = 0;
  return n;
}

HICON LoadIconW(HINSTANCE, LPCWSTR name) {
  // A stable, non-null handle per resource id; names that are strings share one handle each.
  static std::map<std::u16string, HICON>* named = new std::map<std::u16string, HICON>;
  if (IS_INTRESOURCE(name))
    return reinterpret_cast<HICON>(0x7E000000u + reinterpret_cast<uintptr_t>(name));
  if (!name) return nullptr;
  auto it = named->find(name);
  if (it != named->end()) return it->second;
  // Names are never removed, so the map's size gives each new name an unused value, from
  // 0x7F000000 up. Numeric ids stay below that, at 0x7E000000 plus at most 0xFFFF. The values
  // point at nothing.
  HICON h = reinterpret_cast<HICON>(0x7F000000u + named->size());
  named->emplace(name, h);
  return h;
}

HBITMAP LoadBitmapW(HINSTANCE, LPCWSTR name) {
  if (name == nullptr || !IS_INTRESOURCE(name)) return nullptr;
  const std::string dir = platform::ExecutableDir();
  if (dir.empty()) return nullptr;
  const auto id = static_cast<unsigned>(reinterpret_cast<uintptr_t>(name));
  return platform::gdi::LoadImageFile(dir + "/res/" + std::to_string(id) + ".bmp");
}

namespace platform::ctl {

// Strings() reads the file first, so a string set here replaces the file's entry and is not
// overwritten by a later first read.
void SetStringResource(UINT id, const CString& text) { Strings()[id] = text; }

bool LoadStringTable(const std::string& native_path) {
  return ParseStringTable(native_path, Strings());
}

void ResetStringTableForTests() {
  Table().strings.clear();
  Table().loaded = false;
}

CString ResourceString(UINT id) {
  auto it = Strings().find(id);
  return it == Strings().end() ? CString() : it->second;
}

}  // namespace platform::ctl
