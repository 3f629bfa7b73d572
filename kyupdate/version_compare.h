// Version texts: "newer than" over dot-separated numeric fields, and wildcard patterns of the
// installed versions an update setup applies to. Pure functions.
#pragma once

#include <string_view>

namespace kyupdate {

// True when candidate is a newer version than current. Fields are compared as unsigned 32-bit
// numbers (leading digits of each field, none gives 0); when one text runs out, the remaining
// texts are compared by code units and the candidate is newer when current's rest sorts first.
bool is_newer_version(std::u16string_view candidate, std::u16string_view current);

// Whole-text match: "*" any run (also empty), "?" exactly one character, others themselves
// (case-sensitive).
bool match_version_pattern(std::u16string_view pattern, std::u16string_view version);

}  // namespace kyupdate
