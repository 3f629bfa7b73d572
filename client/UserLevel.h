// UserLevel: the site's 24 user levels. A level value (points from the server) or a room rank
// value maps to a level index 0..23 through one threshold table; each index has a display name.
// Pure computation, no state.
#pragma once

#include <cstdint>

#include "platform/base/CString.h"

namespace UserLevel {

inline constexpr int kCount = 24;

// The lowest level value of the index; 0 for an index outside 0..23.
int Threshold(int index);
// The index i with Threshold(i) <= value < Threshold(i + 1); 0 for values <= 0, 23 from 1850.
int IndexOf(int64_t value);
// The display name of the index; empty outside 0..23.
CString Name(int index);
// The same name as characters that stay valid for the life of the program (status messages
// carry it by pointer); "" outside 0..23.
const WCHAR* NameText(int index);
CString NameOfValue(int64_t value);

}  // namespace UserLevel
