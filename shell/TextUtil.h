// Text helpers shared by the client's windows: conversions between the ANSI code page (GBK),
// UTF-8 and UTF-16, URL encoding, and lookups of parameters in URLs and setting strings.
// None touches process-wide state (the locale in particular); all are safe on any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/CString.h"

// GBK text to UTF-16; empty when it does not convert.
CString ToWideString(const CStringA& text);
// UTF-16 to GBK; characters GBK cannot hold become "?".
CStringA ToAnsiString(const CString& text);

// HttpGetString hands over the body's bytes packed two to a UTF-16 unit (low byte first). These
// read a string's storage that way up to its first zero byte, decode the bytes (as UTF-8, or as
// GBK) and store the text in the string. Invalid sequences become U+FFFD. The result is the new
// length plus one (the terminator counted).
int Utf8ToAnsi(CString& text);
int AnsiToUtf8(CString& text);

// UTF-8 bytes of a GBK text of 'length' bytes. A byte below 0x80 is copied; a byte with the top
// bit set starts a double-byte character. A lead byte at the very end has no second byte and
// becomes U+FFFD.
CStringA GbkToUtf8(const char* text, int length);

// The text as UTF-8, percent-encoded: letters and digits stay, white space becomes "+", every
// other byte "%XX" (upper-case hexadecimal).
CStringA UrlEncode(const CStringA& text);

// The text after the first occurrence of key up to the next "&"; empty when text or key is
// empty, the key is absent, or no "&" follows.
CString GetUrlParam(const CString& text, const CString& key);
// The text after the first occurrence of key up to the next ";" or the end; empty when text or
// key is empty or the key is absent.
CString GetParamValue(const CString& text, const CString& key);

// Decimal text to a 32-bit integer the way the data files are read: leading blanks and a sign
// allowed, conversion stops at the first non-digit, no digits give 0, out-of-range values are
// clamped.
int32_t ParseLeadingInt(std::u16string_view text);

// True when 0 <= first <= last < length and every character in [first, last] is a decimal digit.
bool IsDigitString(const CString& text, int first, int last);

// Days of month 1 to 12 in the Gregorian calendar; 0 for any other month.
int GetDaysInMonth(int year, int month);
