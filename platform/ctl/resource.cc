#include "platform/ctl/resource.h"

#include <fstream>
#include <map>
#include <set>

#include "platform/base/codepage.h"

namespace {

std::map<UINT, CString>& Strings() {
  static auto* table = new std::map<UINT, CString>;
  return *table;
}

std::string Unescape(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\\' && i + 1 < in.size()) {
      const char c = in[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    } else {
      out += in[i];
    }
  }
  return out;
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
  HICON h = reinterpret_cast<HICON>(0x7F000000u + named->size());
  named->emplace(name, h);
  return h;
}

namespace platform::ctl {

void SetStringResource(UINT id, const CString& text) { Strings()[id] = text; }

bool LoadStringTable(const std::string& native_path) {
  std::ifstream in(native_path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) return false;
    UINT id = 0;
    for (size_t i = 0; i < tab; ++i) {
      if (line[i] < '0' || line[i] > '9' || id > 0x0FFFFFFF) return false;
      id = id * 10 + static_cast<UINT>(line[i] - '0');
    }
    std::u16string text;
    if (!platform::Utf8ToUtf16(Unescape(line.substr(tab + 1)), text)) return false;
    Strings()[id] = CString(text);
  }
  return true;
}

CString ResourceString(UINT id) {
  auto it = Strings().find(id);
  return it == Strings().end() ? CString() : it->second;
}

}  // namespace platform::ctl
