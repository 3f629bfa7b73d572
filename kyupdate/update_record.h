// The update record under HKEY_CURRENT_USER "Software\kyupdate\<product>" and the download
// folder "<application data>/kyupdate/<product>". Thread-safe (the registry store locks itself).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/registry.h"

namespace kyupdate {

constexpr int64_t kRecordFreshSeconds = 201600;  // 56 hours

std::u16string RecordKeyPath(const std::u16string& product);

// The setup's path in the download folder, which is created when missing. The setup name is
// reduced to a plain file name first. nullopt when there is no product name, no application
// data folder, the folder cannot be created or the name is not usable.
std::optional<std::string> get_update_folder_path(const std::u16string& setup);

// A REG_SZ value of at most max_units UTF-16 units (terminator not counted); nullopt when it is
// missing, of another type or longer.
std::optional<std::u16string> ReadRegString(HKEY key, const char16_t* name, size_t max_units);
std::optional<uint32_t> ReadRegDword(HKEY key, const char16_t* name);
bool WriteRegString(HKEY key, const char16_t* name, const std::u16string& value);
bool WriteRegDword(HKEY key, const char16_t* name, uint32_t value);

// Record freshness: the stored time is an unsigned 32-bit count of seconds; a record written in
// the future counts as fresh.
bool IsRecordFresh(uint32_t written, int64_t now);

}  // namespace kyupdate
