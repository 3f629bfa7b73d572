/*
 * Converts text between UTF-8, UTF-16 and GBK. UTF-8 is handled one code point at a time; GBK goes
 * through a per-thread iconv Converter as little-endian byte strings, and the loops around Run
 * step over each spot where it stops. Each decoder is one routine with a strict flag: strict gives
 * up at the first error, lenient writes U+FFFD and goes on. The two Windows-shaped functions at
 * the end check their arguments, convert into a temporary string and copy it out only when it fits
 * whole, reporting failures through SetLastError.
 */
#include "platform/base/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at in[i]; returns the code point and advances i, or -1 on error
// (i then advances past the offending lead byte only).
long DecodeUtf8At(std::string_view in, size_t& i) {
  const auto b0 = static_cast<unsigned char>(in[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra;
  unsigned long cp;
  unsigned long min;
  // C0 and C1 could only start overlong forms, and F5 and above only values past U+10FFFF, so
  // neither counts as a lead byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return -1;
  }
  // The lead byte and its `extra` followers must all be there: with two bytes left and extra = 2,
  // 2 <= 2 rejects the sequence before the loop could read past the end.
  if (in.size() - i <= static_cast<size_t>(extra)) {
    ++i;
    return -1;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(in[i + k]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead is skipped, so the byte that broke the sequence is tried as a start of its
      // own: E4 41 gives an error and then "A".
      ++i;
      return -1;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // The lead byte alone does not rule out all bad values: E0 80 80 decodes to 0, below min 0x800,
  // and F4 90 80 80 to 0x110000.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += extra + 1;
  return static_cast<long>(cp);
}

void AppendCodePoint(std::u16string& out, unsigned long cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200, give
    // DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// The UTF-16 units valid UTF-8 decodes to: one for each sequence, two for a sequence of four
// bytes. Decoded texts are kept (a document's text, a chat line), so they are reserved to this
// and not to the byte count, which is three times as much for ideographs.
size_t Utf16UnitsOf(std::string_view in) {
  // This only sizes a reservation. On invalid input it can be too low, as a stray continuation
  // byte counts as nothing but decodes to U+FFFD; the string then grows as usual.
  size_t units = 0;
  for (const char c : in) {
    const auto b = static_cast<unsigned char>(c);
    units += ((b & 0xC0) != 0x80 ? 1 : 0) + (b >= 0xF0 ? 1 : 0);
  }
  return units;
}

// The bytes UTF-8 needs for valid UTF-16 (a surrogate pair is four), the same reservation for
// the other way round.
size_t Utf8BytesOf(std::u16string_view in) {
  // A pair is counted as 3 for its high half and 1 for its low half, so no look at the
  // neighbouring unit is needed.
  size_t bytes = 0;
  for (const char16_t u : in)
    bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : (u >= 0xDC00 && u <= 0xDFFF) ? 1 : 3;
  return bytes;
}

bool DecodeUtf8(std::string_view in, std::u16string& out, bool strict) {
  out.clear();
  out.reserve(Utf16UnitsOf(in));
  bool ok = true;
  for (size_t i = 0; i < in.size();) {
    const long cp = DecodeUtf8At(in, i);
    if (cp < 0) {
      if (strict) return false;
      ok = false;
      out += kReplacement;
      continue;
    }
    AppendCodePoint(out, static_cast<unsigned long>(cp));
  }
  return ok;
}

// One iconv descriptor per direction and thread: iconv_t is not safe to share between threads.
class Converter {
 public:
  // iconv_open takes the target first. When it fails the descriptor is -1, so callers check
  // valid() before Run.
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much as possible. Returns the number of input bytes consumed; *error is 0 on
  // complete success, else EILSEQ (invalid input at the stop) or EINVAL (truncated input).
  size_t Run(const char* in, size_t in_size, std::string& out, int* error) {
    // Puts the descriptor back in its initial state, since it is reused from call to call and may
    // have stopped at an error last time.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    size_t left = in_size;
    char buffer[1024];
    *error = 0;
    while (left > 0) {
      char* dst = buffer;
      size_t room = sizeof buffer;
      const size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buffer, static_cast<size_t>(dst - buffer));
      if (r == static_cast<size_t>(-1)) {
        // The buffer was merely full: its bytes are already appended and src and left have moved
        // on, so the loop goes on with an empty buffer.
        if (errno == E2BIG) continue;
        *error = errno;
        break;
      }
    }
    char* dst = buffer;
    size_t room = sizeof buffer;
    // With no input, iconv writes out anything it still holds for the end of the text.
    iconv(cd_, nullptr, nullptr, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    // On an error iconv leaves src at the start of the offending input, so this count is also its
    // offset, from which the callers skip.
    return in_size - left;
  }

 private:
  iconv_t cd_;
};

Converter& GbkDecoder() {
  // Naming the byte order keeps iconv from writing a byte order mark and matches the
  // low-byte-first pairs BytesToU16 reads.
  thread_local Converter c("UTF-16LE", "GBK");
  return c;
}
Converter& GbkEncoder() {
  thread_local Converter c("GBK", "UTF-16LE");
  return c;
}

// Low byte first: 2D 4E becomes U+4E2D.
std::u16string BytesToU16(const std::string& bytes) {
  std::u16string r(bytes.size() / 2, u'\0');
  for (size_t k = 0; k < r.size(); ++k)
    r[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                 (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
  return r;
}

bool DecodeGbk(std::string_view in, std::u16string& out, bool strict) {
  out.clear();
  Converter& c = GbkDecoder();
  // Without a converter `out` stays empty, in the lenient form as well.
  if (!c.valid()) return false;
  bool ok = true;
  size_t pos = 0;
  while (pos < in.size()) {
    std::string bytes;
    int error = 0;
    pos += c.Run(in.data() + pos, in.size() - pos, bytes, &error);
    out += BytesToU16(bytes);
    if (error == 0) break;
    if (strict) return false;
    ok = false;
    out += kReplacement;
    // Past one byte only, so the byte after a bad lead gets its own try. This also ends the loop
    // on a lead byte cut off at the end of the input, after one U+FFFD.
    ++pos;
  }
  return ok;
}

}  // namespace

bool Utf8ToUtf16(std::string_view in, std::u16string& out) { return DecodeUtf8(in, out, true); }

std::u16string Utf8ToUtf16(std::string_view in) {
  std::u16string out;
  DecodeUtf8(in, out, false);
  return out;
}

bool GbkToUtf16(std::string_view in, std::u16string& out) { return DecodeGbk(in, out, true); }

std::u16string GbkToUtf16(std::string_view in) {
  std::u16string out;
  DecodeGbk(in, out, false);
  return out;
}

// U+4E2D takes the three-byte branch: 4, 0x38 and 0x2D become E4 B8 AD.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Utf16ToUtf8(std::u16string_view in) {
  std::string out;
  out.reserve(Utf8BytesOf(in));
  for (size_t i = 0; i < in.size(); ++i) {
    unsigned long cp = in[i];
    // The length check comes before the look at the next unit. A surrogate without its partner
    // passes through as it is, and AppendUtf8 turns it into U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, static_cast<char32_t>(cp));
  }
  return out;
}

// Pairs surrogates by the same test as Utf16ToUtf8; the two must change together, or the length no
// longer matches the converted text.
size_t Utf8Length(std::u16string_view in) {
  size_t bytes = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t u = in[i];
    if (u < 0x80) {
      bytes += 1;
    } else if (u < 0x800) {
      bytes += 2;
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
               in[i + 1] <= 0xDFFF) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;  // a lone surrogate's U+FFFD too
    }
  }
  return bytes;
}

std::string Utf16ToGbk(std::u16string_view in, bool* lossy) {
  if (lossy) *lossy = false;
  std::string out;
  Converter& c = GbkEncoder();
  if (!c.valid()) return out;
  // Split by hand, low byte first, to match the encoder's "UTF-16LE" whatever the machine's byte
  // order.
  std::string le(in.size() * 2, '\0');
  for (size_t k = 0; k < in.size(); ++k) {
    le[2 * k] = static_cast<char>(in[k] & 0xFF);
    le[2 * k + 1] = static_cast<char>(in[k] >> 8);
  }
  size_t pos = 0;
  while (pos < le.size()) {
    int error = 0;
    // Run appends to `out`, so each "?" lands between the parts converted before and after it.
    pos += c.Run(le.data() + pos, le.size() - pos, out, &error);
    if (error == 0) break;
    if (lossy) *lossy = true;
    out += '?';
    // Skip the whole character: a valid surrogate pair is one character GBK cannot hold.
    const size_t unit = pos / 2;
    const bool pair = unit + 1 < in.size() && in[unit] >= 0xD800 && in[unit] <= 0xDBFF &&
                      in[unit + 1] >= 0xDC00 && in[unit + 1] <= 0xDFFF;
    // Counted in bytes: D83D DE00 is skipped as 4 with one "?", a lone surrogate or other single
    // unit as 2.
    pos += pair ? 4 : 2;
  }
  return out;
}

}  // namespace platform

namespace {

// CP_ACP and CP_GBK behave alike, since the callers test only for CP_UTF8 and send the rest to
// GBK.
bool KnownCodePage(UINT cp) { return cp == CP_ACP || cp == CP_GBK || cp == CP_UTF8; }

}  // namespace

int MultiByteToWideChar(UINT code_page, DWORD flags, const char* in, int in_length, WCHAR* out,
                        int out_size) {
  if (!KnownCodePage(code_page) || in == nullptr || out_size < 0 || in_length < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted and counted, so "ab" returns 3; with an explicit length
  // none is added.
  const size_t n = in_length == -1 ? std::strlen(in) + 1 : static_cast<size_t>(in_length);
  std::string_view src(in, n);
  std::u16string wide;
  const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  const bool ok =
      code_page == CP_UTF8
          ? (strict ? platform::Utf8ToUtf16(src, wide) : (wide = platform::Utf8ToUtf16(src), true))
          : (strict ? platform::GbkToUtf16(src, wide) : (wide = platform::GbkToUtf16(src), true));
  if (!ok) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // The size query returns before `out` is touched, so `out` may be null here.
  if (out_size == 0) return static_cast<int>(wide.size());
  // Too small a buffer is left untouched rather than filled with cut-off text.
  if (wide.size() > static_cast<size_t>(out_size)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, wide.data(), wide.size() * sizeof(WCHAR));
  return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT code_page, DWORD /*flags*/, const WCHAR* in, int in_length, char* out,
                        int out_size, const char* /*default_char*/, BOOL* used_default) {
  if (!KnownCodePage(code_page) || in == nullptr || out_size < 0 || in_length < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n;
  if (in_length == -1) {
    n = 0;
    while (in[n] != 0) ++n;
    ++n;
  } else {
    n = static_cast<size_t>(in_length);
  }
  std::u16string_view src(in, n);
  // Only the GBK branch sets this: *used_default is FALSE for UTF-8 even when a lone surrogate
  // became U+FFFD.
  bool lossy = false;
  const std::string bytes =
      code_page == CP_UTF8 ? platform::Utf16ToUtf8(src) : platform::Utf16ToGbk(src, &lossy);
  // Set before the size checks, so a size query or a too small buffer reports it too.
  if (used_default) *used_default = lossy ? TRUE : FALSE;
  if (out_size == 0) return static_cast<int>(bytes.size());
  if (bytes.size() > static_cast<size_t>(out_size)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}
