/*
 * Writes and reads key=value lines, replacing the target by rename so that a reader finds either
 * the old file or the complete new one.
 */
#include "tools/sitesim/state_file.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace sitesim {

bool WriteStateFile(const std::string& path, const StateValues& values, bool ready) {
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  std::FILE* f = std::fopen(temporary.c_str(), "w");
  if (!f) return false;
  for (const auto& [key, value] : values) std::fprintf(f, "%s=%s\n", key.c_str(), value.c_str());
  std::fprintf(f, "ready=%d\n", ready ? 1 : 0);
  // The data must reach the disk before the rename makes it visible under the real name.
  const bool written = std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
  // fclose stands first in the condition so that the file is closed even when writing failed.
  if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

StateValues ReadStateFile(const std::string& path) {
  StateValues out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    // Splits at the first '=', so "a=b=c" gives "a" and "b=c"; lines without one are skipped.
    if (eq != std::string::npos) out.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return out;
}

// The first of several equal keys wins; an absent key gives an empty string.
std::string StateValue(const StateValues& values, const std::string& key) {
  for (const auto& [k, v] : values)
    if (k == key) return v;
  return "";
}

}  // namespace sitesim
