/*
 * Implements the string class for char and char16_t from one set of templates over
 * std::basic_string, together with a printf-style formatter. FormatImpl parses a directive into a
 * Spec, then either builds text and pads it itself or lets AppendNumber pass the number to
 * snprintf; Format, AppendFormat and both FormatV functions end up there. Text of the other width
 * goes through Convert. Most editing and searching methods clamp or reject bad positions and
 * accept null pointers, so callers get an empty, unchanged or -1 result instead of an exception.
 */
#include "platform/base/CString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/codepage.h"

namespace {

// Needs a non-null, terminated string; the callers here test for null first.
template <typename C>
size_t Length(const C* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Only these six ASCII characters count, so the parameterless trims leave an ideographic space
// (U+3000) in place.
template <typename C>
bool IsSpace(C c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

template <typename C>
C FoldLower(C c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<C>(c + ('a' - 'A')) : c;
}

// The terminator of the set is never compared, so a zero character is never found in it.
template <typename C>
bool Contains(const C* set, C c) {
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

// Conversions between the two widths go through the ANSI code page, as on Windows.
std::u16string Widen(const char* s, size_t n) { return platform::GbkToUtf16(std::string_view(s, n)); }
std::string Narrow(const char16_t* s, size_t n) {
  return platform::Utf16ToGbk(std::u16string_view(s, n));
}

// The target type alone picks the direction. The branch has to be if constexpr, because the branch
// not taken would not compile for the given source type.
template <typename To, typename From>
std::basic_string<To> Convert(const From* s, size_t n) {
  if constexpr (std::is_same_v<To, char16_t>)
    return Widen(s, n);
  else
    return Narrow(s, n);
}

// ---- Formatting -------------------------------------------------------------------------------

struct Spec {
  bool left = false;
  bool zero = false;
  std::string flags;
  // For width and precision, -1 means not given, which differs from an explicit 0.
  int width = -1;
  int precision = -1;
  enum Size { kDefault, kChar, kShort, kLong64, kSizeT } size = kDefault;
};

// Width is a minimum counted in code units: "abc" with width 5 gets two spaces, before it or, with
// left set, after it. A longer body is never cut.
template <typename C>
void Pad(std::basic_string<C>& out, const std::basic_string<C>& body, const Spec& spec) {
  const int pad = spec.width > static_cast<int>(body.size())
                      ? spec.width - static_cast<int>(body.size())
                      : 0;
  if (!spec.left) out.append(static_cast<size_t>(pad), static_cast<C>(' '));
  out += body;
  if (spec.left) out.append(static_cast<size_t>(pad), static_cast<C>(' '));
}

// Going through unsigned char keeps a byte of 0x80 or more from being sign-extended when it is
// widened.
template <typename C>
void AppendAscii(std::basic_string<C>& out, const char* s) {
  for (; *s; ++s) out += static_cast<C>(static_cast<unsigned char>(*s));
}

// Numbers are formatted by the C library from a rebuilt narrow conversion directive.
template <typename C>
void AppendNumber(std::basic_string<C>& out, const Spec& spec, char conv, va_list& args) {
  // For "%05hd" this rebuilds "%05lld"; the value 70000 is first narrowed to short, 4464, and the
  // output is "04464".
  std::string fmt = "%" + spec.flags;
  if (spec.width >= 0) fmt += std::to_string(spec.width);
  if (spec.precision >= 0) fmt += "." + std::to_string(spec.precision);
  char buffer[512];
  if (conv == 'f' || conv == 'F' || conv == 'e' || conv == 'E' || conv == 'g' || conv == 'G' ||
      conv == 'a' || conv == 'A') {
    fmt += conv;
    std::snprintf(buffer, sizeof buffer, fmt.c_str(), va_arg(args, double));
  } else if (conv == 'p') {
    std::snprintf(buffer, sizeof buffer, "%p", va_arg(args, void*));
  } else {
    // Integers of every size are widened to 64 bits below, so the directive must always say ll,
    // whatever modifier the format had.
    fmt += "ll";
    fmt += conv;
    const bool is_signed = conv == 'd' || conv == 'i';
    // On Windows long is 32 bits, so "l" reads a 32-bit value like the default.
    if (is_signed) {
      long long v;
      switch (spec.size) {
        case Spec::kLong64: v = va_arg(args, long long); break;
        case Spec::kSizeT: v = va_arg(args, ptrdiff_t); break;
        case Spec::kShort: v = static_cast<short>(va_arg(args, int)); break;
        case Spec::kChar: v = static_cast<signed char>(va_arg(args, int)); break;
        default: v = va_arg(args, int); break;
      }
      std::snprintf(buffer, sizeof buffer, fmt.c_str(), v);
    } else {
      unsigned long long v;
      switch (spec.size) {
        case Spec::kLong64: v = va_arg(args, unsigned long long); break;
        case Spec::kSizeT: v = va_arg(args, size_t); break;
        case Spec::kShort: v = static_cast<unsigned short>(va_arg(args, unsigned)); break;
        case Spec::kChar: v = static_cast<unsigned char>(va_arg(args, unsigned)); break;
        // Reading an unsigned int before widening keeps -1 under %x at "ffffffff" rather than
        // sixteen digits.
        default: v = va_arg(args, unsigned); break;
      }
      std::snprintf(buffer, sizeof buffer, fmt.c_str(), v);
    }
  }
  // Padding is already done, because the flags and width were part of the directive given to
  // snprintf.
  AppendAscii(out, buffer);
}

template <typename C>
std::basic_string<C> FormatImpl(const C* format, va_list args) {
  using Other = std::conditional_t<std::is_same_v<C, char>, char16_t, char>;
  std::basic_string<C> out;
  if (format == nullptr) return out;
  va_list ap;
  // Works on a copy so the caller's list is not advanced. The local copy is also what can bind to
  // AppendNumber's va_list reference where va_list is an array type, as a parameter of that type
  // decays to a pointer.
  va_copy(ap, args);
  for (const C* p = format; *p;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    // Remembers the percent sign so that an incomplete or unknown directive can be copied out as
    // it was written.
    const C* start = p++;
    if (*p == '%') {
      out += *p++;
      continue;
    }
    Spec spec;
    for (; *p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0'; ++p) {
      if (*p == '-') spec.left = true;
      if (*p == '0') spec.zero = true;
      spec.flags += static_cast<char>(*p);
    }
    if (*p == '*') {
      spec.width = va_arg(ap, int);
      // A negative width argument means left alignment: "%*d" with -5 acts like "%-5d". The flag
      // is added to the text too, since AppendNumber uses only that.
      if (spec.width < 0) {
        spec.left = true;
        spec.flags += '-';
        spec.width = -spec.width;
      }
      ++p;
    } else {
      // The first digit replaces the -1 marker, so "12" goes from -1 to 1 to 12. A leading zero
      // was already taken as a flag.
      for (; *p >= '0' && *p <= '9'; ++p)
        spec.width = (spec.width < 0 ? 0 : spec.width * 10) + (*p - '0');
    }
    if (*p == '.') {
      ++p;
      // A dot with no digits after it means precision 0.
      spec.precision = 0;
      if (*p == '*') {
        spec.precision = va_arg(ap, int);
        // A negative precision argument counts as if no precision had been given.
        if (spec.precision < 0) spec.precision = -1;
        ++p;
      } else {
        for (; *p >= '0' && *p <= '9'; ++p) spec.precision = spec.precision * 10 + (*p - '0');
      }
    }
    // Length modifiers, including the I64 / I32 / I forms Windows knows.
    if (*p == 'h') {
      ++p;
      spec.size = Spec::kShort;
      if (*p == 'h') ++p, spec.size = Spec::kChar;
    } else if (*p == 'l') {
      ++p;
      if (*p == 'l') ++p, spec.size = Spec::kLong64;
    } else if (*p == 'L' || *p == 'q' || *p == 'j') {
      ++p;
      spec.size = Spec::kLong64;
    } else if (*p == 'z' || *p == 't') {
      ++p;
      spec.size = Spec::kSizeT;
    } else if (*p == 'I') {
      if (p[1] == '6' && p[2] == '4') {
        p += 3;
        spec.size = Spec::kLong64;
      } else if (p[1] == '3' && p[2] == '2') {
        // The size stays at its default, which already reads 32 bits.
        p += 3;
      } else {
        ++p;
        spec.size = Spec::kSizeT;
      }
    }
    const C conv = *p;
    // This test must come before the pointer moves on, or the loop would step past the terminator.
    // "50%" therefore comes out unchanged.
    if (conv == 0) {
      out.append(start, p);  // a lone trailing directive is kept as text
      break;
    }
    ++p;
    switch (conv) {
      case 's':
      case 'S': {
        std::basic_string<C> body;
        // Lower case takes text of the format's own character type, upper case text of the other
        // type, which is converted.
        if (conv == 's') {
          const C* s = va_arg(ap, const C*);
          if (s == nullptr) {
            AppendAscii(body, "(null)");
          } else {
            size_t n = 0;
            while (s[n] != 0 && (spec.precision < 0 || n < static_cast<size_t>(spec.precision))) ++n;
            body.assign(s, n);
          }
        } else {
          const Other* s = va_arg(ap, const Other*);
          if (s == nullptr) {
            AppendAscii(body, "(null)");
          } else {
            body = Convert<C>(s, Length(s));
            // Precision is applied after conversion, so it counts units of the output and not of
            // the argument.
            if (spec.precision >= 0 && body.size() > static_cast<size_t>(spec.precision))
              body.resize(static_cast<size_t>(spec.precision));
          }
        }
        Pad(out, body, spec);
        break;
      }
      case 'c':
      case 'C': {
        const int v = va_arg(ap, int);
        std::basic_string<C> body;
        if (conv == 'c') {
          body += static_cast<C>(v);
        } else {
          const Other o = static_cast<Other>(v);
          body = Convert<C>(&o, 1);
        }
        Pad(out, body, spec);
        break;
      }
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': case 'p':
        AppendNumber(out, spec, static_cast<char>(conv), ap);
        break;
      // Adds no text but still takes its argument, so that later directives read the right ones.
      case 'n':
        (void)va_arg(ap, void*);  // never written through
        break;
      default:
        out.append(start, p);  // unknown conversions are kept as text
        break;
    }
  }
  va_end(ap);
  return out;
}

}  // namespace

std::u16string FormatV(const char16_t* format, va_list args) { return FormatImpl(format, args); }
std::string FormatV(const char* format, va_list args) { return FormatImpl(format, args); }

// ---- CStringT ---------------------------------------------------------------------------------

template <typename C>
CStringT<C>::CStringT(const C* text) {
  if (text) str_.assign(text);
}

template <typename C>
CStringT<C>::CStringT(const C* text, int length) {
  if (text && length > 0) str_.assign(text, static_cast<size_t>(length));
}

template <typename C>
CStringT<C>::CStringT(C ch, int repeat) {
  if (repeat > 0) str_.assign(static_cast<size_t>(repeat), ch);
}

// Null gives an empty string. The text is converted up to its terminator.
template <typename C>
CStringT<C>::CStringT(const YCHAR* text) {
  if (text) str_ = Convert<C>(text, Length(text));
}

// Passes the stored length instead of searching for a terminator, so embedded zeros reach the
// conversion as well.
template <typename C>
CStringT<C>::CStringT(const CStringT<YCHAR>& other)
    : str_(Convert<C>(other.GetString(), static_cast<size_t>(other.GetLength()))) {}

template <typename C>
CStringT<C>& CStringT<C>::operator=(const C* text) {
  if (text)
    str_.assign(text);
  else
    str_.clear();
  return *this;
}

template <typename C>
CStringT<C>& CStringT<C>::operator=(C ch) {
  str_.assign(1, ch);
  return *this;
}

template <typename C>
CStringT<C>& CStringT<C>::operator=(const YCHAR* text) {
  *this = CStringT(text);
  return *this;
}

template <typename C>
CStringT<C>& CStringT<C>::operator+=(const C* text) {
  if (text) str_ += text;
  return *this;
}

template <typename C>
void CStringT<C>::Append(const C* text, int length) {
  if (text && length > 0) str_.append(text, static_cast<size_t>(length));
}

// Null compares like an empty string, and the result is reduced to exactly -1, 0 or 1.
template <typename C>
int CStringT<C>::Compare(const C* other) const {
  const std::basic_string_view<C> b = other ? std::basic_string_view<C>(other)
                                            : std::basic_string_view<C>();
  const int r = std::basic_string_view<C>(str_).compare(b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Folds ASCII letters only. The end of this string is treated as a zero character, so the shorter
// of two strings with a common start sorts first, and neither is read beyond its end.
template <typename C>
int CStringT<C>::CompareNoCase(const C* other) const {
  if (other == nullptr) return str_.empty() ? 0 : 1;
  size_t i = 0;
  for (;; ++i) {
    const C a = i < str_.size() ? FoldLower(str_[i]) : C(0);
    const C b = FoldLower(other[i]);
    if (a != b) {
      using U = std::make_unsigned_t<C>;
      // Compared as unsigned, so that in the char version bytes of 0x80 and above sort after ASCII
      // whatever the signedness of char.
      return static_cast<U>(a) < static_cast<U>(b) ? -1 : 1;
    }
    if (a == 0) return 0;
  }
}

template <typename C>
int CStringT<C>::Find(C ch, int start) const {
  if (start < 0 || static_cast<size_t>(start) > str_.size()) return -1;
  const size_t r = str_.find(ch, static_cast<size_t>(start));
  return r == StringType::npos ? -1 : static_cast<int>(r);
}

// A start equal to the length is allowed; an empty sub is then found at that position, and any
// other gives -1.
template <typename C>
int CStringT<C>::Find(const C* sub, int start) const {
  if (sub == nullptr || start < 0 || static_cast<size_t>(start) > str_.size()) return -1;
  const size_t r = str_.find(sub, static_cast<size_t>(start));
  return r == StringType::npos ? -1 : static_cast<int>(r);
}

template <typename C>
int CStringT<C>::ReverseFind(C ch) const {
  const size_t r = str_.rfind(ch);
  return r == StringType::npos ? -1 : static_cast<int>(r);
}

template <typename C>
int CStringT<C>::FindOneOf(const C* chars) const {
  if (chars == nullptr) return -1;
  const size_t r = str_.find_first_of(chars);
  return r == StringType::npos ? -1 : static_cast<int>(r);
}

template <typename C>
CStringT<C> CStringT<C>::Mid(int first) const {
  return Mid(first, GetLength());
}

// Both values are clamped, so substr never throws: on "abcdef", Mid(4, 10) gives "ef" and Mid(9,
// 1) an empty string. A negative first becomes 0 without shortening count.
template <typename C>
CStringT<C> CStringT<C>::Mid(int first, int count) const {
  const int len = GetLength();
  first = std::clamp(first, 0, len);
  count = std::clamp(count, 0, len - first);
  return CStringT(str_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

template <typename C>
CStringT<C> CStringT<C>::Left(int count) const {
  return Mid(0, count);
}

// The count is clamped before the subtraction, so asking for more than there is returns the whole
// string.
template <typename C>
CStringT<C> CStringT<C>::Right(int count) const {
  count = std::clamp(count, 0, GetLength());
  return Mid(GetLength() - count, count);
}

template <typename C>
CStringT<C> CStringT<C>::SpanIncluding(const C* chars) const {
  if (chars == nullptr) return CStringT();
  const size_t r = str_.find_first_not_of(chars);
  return Left(r == StringType::npos ? GetLength() : static_cast<int>(r));
}

// With a null set nothing is excluded and the whole string comes back, whereas SpanIncluding
// returns an empty one.
template <typename C>
CStringT<C> CStringT<C>::SpanExcluding(const C* chars) const {
  if (chars == nullptr) return *this;
  const size_t r = str_.find_first_of(chars);
  return Left(r == StringType::npos ? GetLength() : static_cast<int>(r));
}

// Call repeatedly with the same start variable until it becomes -1. With "a,,b" and "," the first
// call returns "a" and sets start to 2; the second skips the extra comma, returns "b" and sets 4;
// the third returns an empty string and sets -1. Empty tokens are never returned.
template <typename C>
CStringT<C> CStringT<C>::Tokenize(const C* delimiters, int& start) const {
  if (start < 0 || delimiters == nullptr) {
    start = -1;
    return CStringT();
  }
  const size_t from = str_.find_first_not_of(delimiters, static_cast<size_t>(start));
  if (from == StringType::npos || from >= str_.size()) {
    start = -1;
    return CStringT();
  }
  size_t to = str_.find_first_of(delimiters, from);
  if (to == StringType::npos) to = str_.size();
  start = static_cast<int>(to < str_.size() ? to + 1 : to);
  return CStringT(str_.substr(from, to - from));
}

template <typename C>
int CStringT<C>::Replace(C from, C to) {
  int n = 0;
  for (auto& c : str_)
    if (c == from) c = to, ++n;
  return n;
}

template <typename C>
int CStringT<C>::Replace(const C* from, const C* to) {
  // An empty pattern would match at every position without moving forward, and the loop below
  // would not end.
  if (from == nullptr || *from == 0) return 0;
  const std::basic_string_view<C> f(from);
  const std::basic_string_view<C> t = to ? std::basic_string_view<C>(to)
                                         : std::basic_string_view<C>();
  int n = 0;
  StringType result;
  size_t pos = 0;
  // Matches are taken from left to right without overlap, and inserted text is not searched again:
  // replacing "aa" by "b" in "aaa" gives "ba" and returns 1. The result is built apart, so from
  // and to may point into this string.
  for (size_t hit; (hit = str_.find(f, pos)) != StringType::npos; pos = hit + f.size(), ++n) {
    result.append(str_, pos, hit - pos);
    result.append(t);
  }
  if (n == 0) return 0;
  result.append(str_, pos, StringType::npos);
  str_.swap(result);
  return n;
}

template <typename C>
int CStringT<C>::Remove(C ch) {
  const size_t before = str_.size();
  str_.erase(std::remove(str_.begin(), str_.end(), ch), str_.end());
  return static_cast<int>(before - str_.size());
}

template <typename C>
int CStringT<C>::Insert(int index, C ch) {
  index = std::clamp(index, 0, GetLength());
  str_.insert(static_cast<size_t>(index), 1, ch);
  return GetLength();
}

template <typename C>
int CStringT<C>::Insert(int index, const C* text) {
  index = std::clamp(index, 0, GetLength());
  if (text) str_.insert(static_cast<size_t>(index), text);
  return GetLength();
}

// Taking the smaller of count and the remaining length avoids adding index and count, which could
// overflow: on "hello", Delete(2, INT_MAX) leaves "he" and returns 2.
template <typename C>
int CStringT<C>::Delete(int index, int count) {
  index = std::max(index, 0);
  if (count > 0 && index < GetLength())
    str_.erase(static_cast<size_t>(index),
               static_cast<size_t>(std::min(count, GetLength() - index)));
  return GetLength();
}

template <typename C>
CStringT<C>& CStringT<C>::TrimLeft() {
  size_t i = 0;
  while (i < str_.size() && IsSpace(str_[i])) ++i;
  str_.erase(0, i);
  return *this;
}

template <typename C>
CStringT<C>& CStringT<C>::TrimLeft(C ch) {
  size_t i = 0;
  while (i < str_.size() && str_[i] == ch) ++i;
  str_.erase(0, i);
  return *this;
}

template <typename C>
CStringT<C>& CStringT<C>::TrimLeft(const C* chars) {
  if (chars == nullptr) return *this;
  size_t i = 0;
  while (i < str_.size() && Contains(chars, str_[i])) ++i;
  str_.erase(0, i);
  return *this;
}

template <typename C>
CStringT<C>& CStringT<C>::TrimRight() {
  while (!str_.empty() && IsSpace(str_.back())) str_.pop_back();
  return *this;
}

template <typename C>
CStringT<C>& CStringT<C>::TrimRight(C ch) {
  while (!str_.empty() && str_.back() == ch) str_.pop_back();
  return *this;
}

template <typename C>
CStringT<C>& CStringT<C>::TrimRight(const C* chars) {
  if (chars == nullptr) return *this;
  while (!str_.empty() && Contains(chars, str_.back())) str_.pop_back();
  return *this;
}

// Trimming the right end first leaves fewer characters for the left trim to shift.
template <typename C>
CStringT<C>& CStringT<C>::Trim() {
  return TrimRight().TrimLeft();
}

template <typename C>
CStringT<C>& CStringT<C>::Trim(C ch) {
  return TrimRight(ch).TrimLeft(ch);
}

template <typename C>
CStringT<C>& CStringT<C>::Trim(const C* chars) {
  return TrimRight(chars).TrimLeft(chars);
}

template <typename C>
CStringT<C>& CStringT<C>::MakeLower() {
  for (auto& c : str_) c = FoldLower(c);
  return *this;
}

template <typename C>
CStringT<C>& CStringT<C>::MakeUpper() {
  for (auto& c : str_)
    if (c >= 'a' && c <= 'z') c = static_cast<C>(c - ('a' - 'A'));
  return *this;
}

template <typename C>
CStringT<C>& CStringT<C>::MakeReverse() {
  std::reverse(str_.begin(), str_.end());
  return *this;
}

template <typename C>
void CStringT<C>::Format(const C* format, ...) {
  va_list args;
  va_start(args, format);
  // The new text is complete before the old is replaced, so an argument may point into this same
  // string. A null format empties it.
  str_ = FormatImpl(format, args);
  va_end(args);
}

template <typename C>
void CStringT<C>::AppendFormat(const C* format, ...) {
  va_list args;
  va_start(args, format);
  str_ += FormatImpl(format, args);
  va_end(args);
}

// Growing fills the new part with zeros and changes the length at once, so GetLength is only
// meaningful again after ReleaseBuffer. The pointer is valid until the string is next resized.
template <typename C>
typename CStringT<C>::PXSTR CStringT<C>::GetBuffer(int min_length) {
  if (min_length > GetLength()) str_.resize(static_cast<size_t>(min_length));
  return str_.data();
}

template <typename C>
typename CStringT<C>::PXSTR CStringT<C>::GetBufferSetLength(int length) {
  str_.resize(static_cast<size_t>(std::max(length, 0)));
  return str_.data();
}

// A negative length cuts at the first zero character: after GetBuffer(10) on "ab" and writing
// "hello", the length drops from 10 to 5. A length of 0 or more can shorten the string but never
// extend it.
template <typename C>
void CStringT<C>::ReleaseBuffer(int new_length) {
  if (new_length < 0) {
    const size_t end = str_.find(C(0));
    if (end != StringType::npos) str_.resize(end);
  } else {
    str_.resize(std::min(static_cast<size_t>(new_length), str_.size()));
  }
}

// A negative length, or one not below the current length, changes nothing.
template <typename C>
void CStringT<C>::Truncate(int length) {
  if (length >= 0 && length < GetLength()) str_.resize(static_cast<size_t>(length));
}

// The member templates are defined in this source file, so only the character types instantiated
// here can be linked by other code.
template class CStringT<char16_t>;
template class CStringT<char>;
