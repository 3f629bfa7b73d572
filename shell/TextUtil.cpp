/*
 * Converts text between GBK, UTF-8 and UTF-16, encodes it for URLs, and picks values and numbers
 * out of strings. Utf8ToAnsi and AnsiToUtf8 first unpack the bytes that HttpGetString packed into
 * UTF-16 units, then decode them into the same string. UrlEncode passes its input through
 * GbkToUtf8, so the escapes are of UTF-8 bytes. The lookups and number helpers are independent of
 * these and of each other.
 */
#include "shell/TextUtil.h"

#include <string>
#include <string_view>

#include "platform/base/codepage.h"

CString ToWideString(const CStringA& text) {
  std::u16string wide;
  if (!platform::GbkToUtf16(text.view(), wide)) return CString();
  return CString(std::move(wide));
}

CStringA ToAnsiString(const CString& text) { return CStringA(platform::Utf16ToGbk(text.view())); }

namespace {

// Undoes the packing, low byte first: 0x6261 and 0x0063 give "abc". The zero high half left by an
// odd number of bytes ends the text, as does any earlier zero byte.
std::string UnpackBytes(const CString& text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.GetLength()) * 2);
  for (char16_t unit : text.view()) {
    const char low = static_cast<char>(unit & 0xFF);
    if (low == 0) break;
    bytes += low;
    const char high = static_cast<char>(unit >> 8);
    if (high == 0) break;
    bytes += high;
  }
  return bytes;
}

}  // namespace

int Utf8ToAnsi(CString& text) {
  text = CString(platform::Utf8ToUtf16(UnpackBytes(text)));
  return text.GetLength() + 1;
}

int AnsiToUtf8(CString& text) {
  text = CString(platform::GbkToUtf16(UnpackBytes(text)));
  return text.GetLength() + 1;
}

CStringA GbkToUtf8(const char* text, int length) {
  std::string out;
  if (text == nullptr || length <= 0) return CStringA();
  const std::string_view in(text, static_cast<size_t>(length));
  // Walks byte by byte for ASCII and in pairs otherwise. A pair always advances by two, even if it
  // does not decode, and a second byte below 0x80 is consumed with its lead byte.
  for (size_t i = 0; i < in.size();) {
    if (static_cast<unsigned char>(in[i]) < 0x80) {
      out += in[i++];
      continue;
    }
    if (i + 1 >= in.size()) {
      out += "\xEF\xBF\xBD";
      break;
    }
    out += platform::Utf16ToUtf8(platform::GbkToUtf16(in.substr(i, 2)));
    i += 2;
  }
  return CStringA(std::move(out));
}

CStringA UrlEncode(const CStringA& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const CStringA utf8 = GbkToUtf8(text.GetString(), text.GetLength());
  std::string out;
  for (char c : utf8.view()) {
    // Unsigned, since a negative char would give a negative index into kHex. The GBK bytes D6 D0
    // become E4 B8 AD in UTF-8 and leave here as "%E4%B8%AD".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
        (byte >= 'A' && byte <= 'Z')) {
      out += c;
    } else if (byte == ' ' || (byte >= '\t' && byte <= '\r')) {
      out += '+';
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return CStringA(std::move(out));
}

// The key is matched as plain text, so it has to include its "=": in "id=7&x=1&" the key "id=" is
// found at 0, the value starts at 3, the "&" is at 4, and the result is "7".
CString GetUrlParam(const CString& text, const CString& key) {
  if (text.IsEmpty() || key.IsEmpty()) return CString();
  const int at = text.Find(key.GetString());
  if (at < 0) return CString();
  const int start = at + key.GetLength();
  const int end = text.Find(u'&', start);
  if (end < 0) return CString();
  return text.Mid(start, end - start);
}

CString GetParamValue(const CString& text, const CString& key) {
  if (text.IsEmpty() || key.IsEmpty()) return CString();
  const int at = text.Find(key.GetString());
  if (at < 0) return CString();
  const int start = at + key.GetLength();
  // Searched from the key's start: a ";" inside the key itself leaves an empty value.
  const int end = text.Find(u';', at);
  // The last value needs no ";": "a=1;b=2" with the key "b=" gives "2".
  if (end < 0) return text.Mid(start);
  if (end < start) return CString();
  return text.Mid(start, end - start);
}

int32_t ParseLeadingInt(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Stopping once the value passes 2^31 keeps the 64-bit number from overflowing however many
    // digits follow. 2^31 itself is let through, so "-2147483648" is read exactly while the same
    // digits without the sign clamp to 2147483647.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

bool IsDigitString(const CString& text, int first, int last) {
  // Checked before the loop, so no index outside the text is read.
  if (first < 0 || first > last || last >= text.GetLength()) return false;
  for (int i = first; i <= last; ++i)
    if (text[i] < u'0' || text[i] > u'9') return false;
  return true;
}

int GetDaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // Century years are leap years only when divisible by 400: February has 29 days in 2000 but 28
  // in 1900.
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}
