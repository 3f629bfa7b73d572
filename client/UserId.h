// User, room and registration numbers are 64-bit. These helpers turn a whole decimal text into
// a number and back, so an id above 2^31 - 1 names the same user or room everywhere; for ids
// below 2^31 the text is the same as a 32-bit format would give.
#pragma once

#include <cstdint>

#include "platform/base/CString.h"

// Decimal text of the id ("-5", "4294967296").
CString FormatUserId(int64_t id);

// The number at the start of the text, as `_wtoi` reads it (leading blanks, an optional sign,
// digits up to the first other character) but over the full 64-bit range; 0 for no digits.
// Values outside the 64-bit range saturate.
int64_t ParseUserId(const CString& text);
int64_t ParseUserId(const CStringA& text);

// A text that must be a whole id: decimal digits only (no sign, blanks or other characters), at
// most the 64-bit range. 0 when the text is empty, holds anything else or overflows, so a
// malformed or oversized id never names some other user.
int64_t ParseId64(const CString& text);
