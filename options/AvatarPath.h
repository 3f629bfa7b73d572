// Where the avatar pictures of the current skin lie: <skin root><skin folder>/imageheader/N.bmp.
// Avatar numbers travel as 16-bit values, so only the decimal texts of 0 to 65535 name a
// picture; anything else (a sign, a letter, "..", a separator) is not a number here.
#pragma once

#include <optional>

#include "platform/base/CString.h"

CString AvatarPicturePath(int number);
// The number a text names: decimal digits only, at most 65535.
std::optional<int> ParseAvatarNumber(const CString& text);
