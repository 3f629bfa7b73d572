// The state file: what a test or the run script needs to find the running site, as key=value
// lines (UTF-8, no quoting), written atomically once every listener is up. "ready=1" is the last
// line. A site that stops writes it again with "ready=0": the ports stay for a later run
// started with --ports-from, and nobody mistakes the stopped site for a running one.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sitesim {

using StateValues = std::vector<std::pair<std::string, std::string>>;

// Writes `values` then "ready=1" ("ready=0" when `ready` is false) through a temporary file and
// a rename. False on failure.
bool WriteStateFile(const std::string& path, const StateValues& values, bool ready = true);
// Reads a state file back (tests); empty when missing.
StateValues ReadStateFile(const std::string& path);
std::string StateValue(const StateValues& values, const std::string& key);

}  // namespace sitesim
