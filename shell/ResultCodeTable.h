// The server result-code table: the Chinese text shown to the user for the result code of a
// failed answer from the lobby or room server. A fixed table, never written, safe to read from
// any thread.
#pragma once

#include <cstdint>
#include <span>

#include "platform/base/CString.h"

struct ResultCodeEntry {
  uint32_t code;
  const char16_t* message;
};

// All rows in order. A code can stand in more than one row; the first row wins.
std::span<const ResultCodeEntry> ResultCodeEntries();

// The text of the first row with this code; an empty string when no row has it.
CString GetErrorText(uint32_t code);
