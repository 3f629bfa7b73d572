// Conversions between UTF-16, UTF-8 and the ANSI code page (936, GBK).
// UTF-8 is our own strict codec: overlong forms, surrogates encoded in UTF-8, code points above
// U+10FFFF and truncated sequences are errors. GBK goes through iconv; nothing here touches the
// process-wide locale, and every function is safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/win_types.h"

constexpr UINT CP_ACP = 0;  // the ANSI code page, which is 936 here
constexpr UINT CP_GBK = 936;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;

namespace platform {

// Strict decoders: false on any invalid input (out then holds what decoded before the error).
bool Utf8ToUtf16(std::string_view in, std::u16string& out);
bool GbkToUtf16(std::string_view in, std::u16string& out);

// Lenient forms: every invalid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view in);
std::u16string GbkToUtf16(std::string_view in);

// A lone surrogate becomes U+FFFD; the result is always valid UTF-8.
std::string Utf16ToUtf8(std::u16string_view in);
// The size of Utf16ToUtf8(in), without converting.
size_t Utf8Length(std::u16string_view in);
// Appends one code point as UTF-8; a surrogate or a value past U+10FFFF appends U+FFFD.
void AppendUtf8(std::string& out, char32_t code_point);
// Characters GBK cannot hold become "?"; *lossy (when given) reports whether that happened.
std::string Utf16ToGbk(std::u16string_view in, bool* lossy = nullptr);

}  // namespace platform

// The Windows-shaped entry points. A length of -1 means "up to and including the terminator";
// an output size of 0 asks only for the needed size. Code pages: CP_ACP, 936, CP_UTF8.
int MultiByteToWideChar(UINT code_page, DWORD flags, const char* in, int in_length, WCHAR* out,
                        int out_size);
int WideCharToMultiByte(UINT code_page, DWORD flags, const WCHAR* in, int in_length, char* out,
                        int out_size, const char* default_char, BOOL* used_default);
