// The library's log: each line is "(<source line>): <text>\n" on the debugger output, which here
// is standard error. printf-style; pass UTF-16 texts through U8() first. Thread-safe.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kyupdate {

void LogLine(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));

// UTF-8 form of a UTF-16 text for a "%s" argument.
std::string U8(std::u16string_view text);

// Tests capture the lines instead of writing them; an empty function restores standard error.
void SetLogSinkForTests(std::function<void(const std::string&)> sink);

}  // namespace kyupdate

#define KYLOG(...) ::kyupdate::LogLine(__LINE__, __VA_ARGS__)
