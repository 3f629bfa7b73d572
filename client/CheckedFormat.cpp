/*
 * Expands a printf-like pattern, checking each conversion against the kind of value it is given.
 * FormatChecked walks the pattern once, turns each matching value into text, with NumberText for
 * integers, and has Pad bring it to the field width. A conversion that does not fit the next value
 * comes out as it was written, and surplus values are ignored.
 */
#include "client/CheckedFormat.h"

#include <algorithm>
#include <string>

namespace {

// A width or precision beyond this comes from a broken text, not from a caller.
constexpr int kMaxWidth = 1000;

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

std::u16string NumberText(int64_t value, WCHAR conversion) {
  uint64_t magnitude = 0;
  bool negative = false;
  unsigned base = 10;
  const char* digits = "0123456789abcdef";
  switch (conversion) {
    case u'd':
    case u'i':
      negative = value < 0;
      // Negating as unsigned keeps INT64_MIN defined, where -value would overflow.
      magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
      break;
    case u'x':
    case u'X':
      base = 16;
      if (conversion == u'X') digits = "0123456789ABCDEF";
      [[fallthrough]];
    default:  // u: the value as the unsigned number of its width
      magnitude = static_cast<uint64_t>(value);
      // Values within the signed or unsigned 32-bit range are cut to 32 bits, so -1 under %x gives
      // ffffffff, not sixteen digits.
      if (value >= INT32_MIN && value <= UINT32_MAX) magnitude &= 0xFFFFFFFFu;
  }
  std::u16string text;
  // The body runs at least once, so zero yields "0" and not an empty text.
  do {
    text.insert(text.begin(), static_cast<char16_t>(digits[magnitude % base]));
    magnitude /= base;
  } while (magnitude != 0);
  if (negative) text.insert(text.begin(), u'-');
  return text;
}

void Pad(std::u16string& out, const std::u16string& body, int width, bool left, bool zero) {
  // The width is a minimum: a longer body is never cut.
  const int missing = width - static_cast<int>(body.size());
  if (missing <= 0) {
    out += body;
  } else if (left) {
    out += body;
    out.append(static_cast<size_t>(missing), u' ');
  } else if (zero && !body.empty() && body[0] == u'-') {
    // The sign goes before the zeros: -5 at width 4 becomes -005.
    out += u'-';
    out.append(static_cast<size_t>(missing), u'0');
    out.append(body, 1);
  } else {
    out.append(static_cast<size_t>(missing), zero ? u'0' : u' ');
    out += body;
  }
}

}  // namespace

CString FormatChecked(const CString& pattern, std::initializer_list<FormatArg> values) {
  const std::u16string_view in = pattern.view();
  const FormatArg* next = values.begin();
  std::u16string out;
  size_t i = 0;
  while (i < in.size()) {
    if (in[i] != u'%') {
      out += in[i++];
      continue;
    }
    if (i + 1 < in.size() && in[i + 1] == u'%') {
      out += u'%';
      i += 2;
      continue;
    }
    // Remembers the percent sign, so a conversion that fails can be copied out whole.
    const size_t start = i++;
    bool left = false, zero = false;
    while (i < in.size() &&
           (in[i] == u'-' || in[i] == u'0' || in[i] == u'+' || in[i] == u' ' || in[i] == u'#')) {
      left |= in[i] == u'-';
      zero |= in[i] == u'0';
      ++i;
    }
    int width = 0;
    // Clamping after each digit keeps the product far from int overflow, however long the digit
    // run.
    while (i < in.size() && IsDigit(in[i]))
      width = std::min(width * 10 + (in[i++] - u'0'), kMaxWidth);
    int precision = -1;
    if (i < in.size() && in[i] == u'.') {
      // A dot without digits means precision 0, which empties a text.
      precision = 0;
      ++i;
      while (i < in.size() && IsDigit(in[i]))
        precision = std::min(precision * 10 + (in[i++] - u'0'), kMaxWidth);
    }
    while (i < in.size() && (in[i] == u'h' || in[i] == u'l' || in[i] == u'L')) ++i;
    if (in.substr(i, 3) == u"I64") i += 3;
    if (i >= in.size()) {
      out.append(in.substr(start));
      break;
    }
    const WCHAR conversion = in[i++];
    const bool wants_text = conversion == u's' || conversion == u'S';
    const bool wants_number = conversion == u'd' || conversion == u'i' || conversion == u'u' ||
                              conversion == u'x' || conversion == u'X' || conversion == u'c';
    // The end test must precede next->is_text(). The value is not consumed here: "%d %s" with the
    // single text "a" gives "%d a".
    if ((!wants_text && !wants_number) || next == values.end() || next->is_text() != wants_text) {
      out.append(in.substr(start, i - start));
      continue;
    }
    std::u16string body;
    if (wants_text) {
      body = next->text().str();
      if (precision >= 0 && body.size() > static_cast<size_t>(precision)) body.resize(precision);
      zero = false;
    } else if (conversion == u'c') {
      body.assign(1, static_cast<char16_t>(next->number()));
      zero = false;
    } else {
      body = NumberText(next->number(), conversion);
    }
    Pad(out, body, width, left, zero && !left);
    ++next;
  }
  return CString(std::move(out));
}
