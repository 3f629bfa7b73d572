// The process's resident memory as the kernel reports it, in kilobytes: now, and at its peak
// since the process started or the peak was last reset (ResetPeakResident). -1 when unknown.
#pragma once

#include <fstream>
#include <string>

namespace plinovo_test {

inline long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string name(field);
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(name, 0) == 0) return std::stol(line.substr(name.size()));
  return -1;
}

inline long PeakResidentKb() { return StatusKb("VmHWM:"); }
inline long ResidentKb() { return StatusKb("VmRSS:"); }
// The peak starts again from the present size; false when the kernel did not take it.
inline bool ResetPeakResident() {
  return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");
}

}  // namespace plinovo_test
