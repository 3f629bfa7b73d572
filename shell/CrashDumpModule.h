// The module the crash report program is told to blame ("dumpmodule"): the first of our own
// libraries met while the report walks the faulting address and then the stack from the
// innermost frame; the executable's name when none is met.
//
// Our own libraries are the shared libraries beside the executable, except a few that ship with
// it but are not ours. Names are compared exactly, letter case included, so a library whose
// name differs from an excluded one only in case counts as ours.
//
// FindOwnModules runs at install time (it lists a folder and may allocate); Begin, Offer and
// name() run in the signal handler and only copy bytes.
#pragma once

#include <cstddef>
#include <string>

namespace crash {

class DumpModuleChoice {
 public:
  static constexpr int kMaxOwnModules = 64;
  static constexpr size_t kMaxName = 256;

  void FindOwnModules(const std::string& folder);
  int own_module_count() const { return own_count_; }

  // Starts a choice with 'fallback' (the executable's name) as the answer.
  void Begin(const char* fallback);
  // Offers the module at 'path' (a native path, not terminated); the first own one wins.
  void Offer(const char* path, size_t length);
  const char* name() const { return name_; }

 private:
  char own_[kMaxOwnModules][kMaxName] = {};
  int own_count_ = 0;
  char name_[kMaxName] = {};
  bool chosen_ = false;
};

}  // namespace crash
