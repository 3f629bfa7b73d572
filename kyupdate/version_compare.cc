/*
 * Decides whether one version text is newer than another and whether a version fits a wildcard
 * pattern. The comparison cuts one field at a time from both texts and stops at the first pair of
 * numbers that differ. The pattern matcher works on characters and knows nothing of fields.
 */
#include "kyupdate/version_compare.h"

#include <cstdint>

namespace kyupdate {
namespace {

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The C library's decimal text-to-long conversion with a 32-bit long: leading blanks, a sign,
// then digits; overflow saturates; no digits give 0.
int32_t TextToLong(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Clamping at each digit keeps the next multiplication by ten within 64 bits, however long the
    // field is.
    if (value > INT32_MAX) {
      overflow = true;
      value = INT32_MAX;
    }
  }
  if (overflow) return negative ? INT32_MIN : INT32_MAX;
  return static_cast<int32_t>(negative ? -value : value);
}

// Advances the caller's view past the dot: "10.2.3" gives "10" and leaves "2.3". Without a dot the
// whole rest is the field and nothing remains.
std::u16string_view CutField(std::u16string_view& rest) {
  const size_t dot = rest.find(u'.');
  std::u16string_view field = rest.substr(0, dot);
  rest = dot == std::u16string_view::npos ? std::u16string_view() : rest.substr(dot + 1);
  return field;
}

}  // namespace

bool is_newer_version(std::u16string_view candidate, std::u16string_view current) {
  while (!candidate.empty() && !current.empty()) {
    const auto a = static_cast<uint32_t>(TextToLong(CutField(candidate)));
    const auto b = static_cast<uint32_t>(TextToLong(CutField(current)));
    // Numbers decide, not text: "1.10" is newer than "1.9" because 10 > 9.
    if (a != b) return a > b;
  }
  // At least one text is used up here, so this is true exactly when the candidate has something
  // left: "1.2.0" is newer than "1.2", and equal texts give false.
  return current < candidate;
}

bool match_version_pattern(std::u16string_view pattern, std::u16string_view version) {
  // Greedy matching with one backtrack point: the last "*" seen.
  size_t p = 0, v = 0;
  size_t star = std::u16string_view::npos, star_v = 0;
  while (v < version.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      star_v = v;
    } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == version[v])) {
      ++p;
      ++v;
    } else if (star != std::u16string_view::npos) {
      // Lets the last star take one more character and retries the pattern after it. For "*.3"
      // against "1.2.3" the first dot matches but 3 does not match 2, so the star grows until it
      // covers "1.2".
      p = star + 1;
      v = ++star_v;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace kyupdate
