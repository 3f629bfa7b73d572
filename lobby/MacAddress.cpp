/*
 * Walks the network folder, turns each usable adapter's small text files into an index and an
 * address text, then sorts the list and picks one text. The helpers report failure through their
 * results, so an adapter with an unreadable or malformed file is skipped and the walk goes on.
 * Nothing is cached between calls.
 */
#include "lobby/MacAddress.h"

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kEthernetType = 1;  // ARPHRD_ETHER
constexpr size_t kMaxAddressBytes = 8;

std::string NetFolder() {
  const char* env = std::getenv("PLINOVO_SYSFS_NET_DIR");
  return env != nullptr && env[0] != '\0' ? env : "/sys/class/net";
}

bool ReadLine(const std::string& path, std::string* line) {
  std::ifstream in(path);
  return static_cast<bool>(std::getline(in, *line));
}

bool ReadNumber(const std::string& path, long* value) {
  std::string line;
  if (!ReadLine(path, &line) || line.empty()) return false;
  char* end = nullptr;
  *value = std::strtol(line.c_str(), &end, 10);
  // The digits must fill the line: "1" passes, while "1x" or a line without digits fails.
  return end != line.c_str() && (*end == '\0' || *end == '\n');
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "aa:bb:..." (sysfs form) to "AA-BB-..."; empty when it is not such a text.
std::string AddressText(const std::string& sysfs) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  size_t bytes = 0;
  // Each step covers two digits and their colon: "00:1a" reads pairs at 0 and 3 and gives "00-1A".
  // A lone last digit or a ninth byte empties the result.
  for (size_t i = 0; i < sysfs.size(); i += 3) {
    if (i + 1 >= sysfs.size() || ++bytes > kMaxAddressBytes) return {};
    const int high = HexValue(sysfs[i]), low = HexValue(sysfs[i + 1]);
    if (high < 0 || low < 0) return {};
    if (i + 2 < sysfs.size() && sysfs[i + 2] != ':') return {};
    if (!out.empty()) out += '-';
    out += kDigits[high];
    out += kDigits[low];
  }
  return out;
}

struct Adapter {
  long index;
  std::string text;
};

}  // namespace

CString GetMacAddressText() {
  const std::string folder = NetFolder();
  std::vector<Adapter> adapters;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string base = folder + "/" + name + "/";
      long type = 0, index = 0;
      std::string address;
      if (!ReadNumber(base + "type", &type) || type != kEthernetType) continue;
      if (!ReadNumber(base + "ifindex", &index) || !ReadLine(base + "address", &address)) continue;
      std::string text = AddressText(address);
      if (!text.empty()) adapters.push_back({index, std::move(text)});
    }
    ::closedir(dir);
  }
  // readdir gives no fixed order, so without this sort the choice could vary.
  std::sort(adapters.begin(), adapters.end(),
            [](const Adapter& a, const Adapter& b) { return a.index < b.index; });
  std::string chosen;
  for (const Adapter& adapter : adapters) {
    // Assigned before the test, so the last text remains when no adapter ends the loop.
    chosen = adapter.text;
    if (chosen.rfind("00-00-00-00-00-00", 0) != 0) break;
  }
  // The text is pure ASCII, so widening each char gives valid UTF-16.
  return CString(std::u16string(chosen.begin(), chosen.end()));
}
