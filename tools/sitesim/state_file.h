// The state file: what a test or the run script needs to find the running site, as key=value
// lines (UTF-8, no quoting), written atomically once every listener is up. "ready=1" is the last
// line.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sitesim {

using StateValues = std::vector<std::pair<std::string, std::string>>;

// Writes `values` then "ready=1" through a temporary file and a rename. False on failure.
bool WriteStateFile(const std::string& path, const StateValues& values);
// Reads a state file back (tests); empty when missing.
StateValues ReadStateFile(const std::string& path);
std::string StateValue(const StateValues& values, const std::string& key);

}  // namespace sitesim
