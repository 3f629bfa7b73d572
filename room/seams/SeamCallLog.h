// SeamCallLog: the calls a stand-in of a room panel or dialog received, oldest first, as short
// texts ("SetMicButton 1"), so tests can read what the room asked of it. The stand-ins keep
// the class names and operations the room calls and do the least that keeps the room
// working; the real panels replace them file by file. The log keeps the latest kMaxCalls
// entries, so a long session never grows it without bound. UI thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "platform/base/CString.h"
#include "platform/base/codepage.h"

class SeamCallLog {
 public:
  static constexpr size_t kMaxCalls = 512;

  const std::deque<std::string>& calls() const { return calls_; }
  // The number of logged calls that start with `name`.
  size_t CountCalls(const std::string& name) const {
    size_t n = 0;
    for (const std::string& call : calls_)
      if (call.compare(0, name.size(), name) == 0) ++n;
    return n;
  }
  void ClearCalls() { calls_.clear(); }

 protected:
  static std::string Utf8(const CString& text) {
    return platform::Utf16ToUtf8(std::u16string_view(text.GetString()));
  }
  void LogCall(std::string call) {
    if (calls_.size() == kMaxCalls) calls_.pop_front();
    calls_.push_back(std::move(call));
  }

 private:
  std::deque<std::string> calls_;
};
