/*
 * Decides from a sorted table of code point ranges whether a character is invisible, and copies a
 * slice of UTF-16 text without such characters. The copy joins surrogate pairs before asking the
 * table, looking past the slice's edge when that splits a pair.
 */
#include "platform/base/unseen_characters.h"

#include <algorithm>
#include <iterator>

namespace platform {
namespace {

struct Range {
  char32_t first, last;
};

// In order, not overlapping.
constexpr Range kUnseen[] = {
    {0x0000, 0x0008},   {0x000A, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},
    {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},
    {0x2800, 0x2800},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D159, 0x1D159}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool IsLead(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsTrail(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// The search finds the first range that starts after c, so only the range before it can hold c.
// For 0x200C that is 0x200B to 0x200F, and the answer is true.
bool DrawsNothing(char32_t c) {
  const Range* after = std::upper_bound(std::begin(kUnseen), std::end(kUnseen), c,
                                        [](char32_t v, const Range& r) { return v < r.first; });
  return after != std::begin(kUnseen) && c <= std::prev(after)->last;
}

void AppendSeenText(std::u16string_view text, size_t first, size_t last, std::u16string* out) {
  last = std::min(last, text.size());
  size_t i = first;
  // A trail unit at the start: judge the pair it ends.
  if (i < last && IsTrail(text[i]) && i > 0 && IsLead(text[i - 1])) {
    const char32_t c = 0x10000 + ((char32_t(text[i - 1]) - 0xD800) << 10) + (text[i] - 0xDC00);
    if (!DrawsNothing(c)) *out += text[i];
    ++i;
  }
  while (i < last) {
    const char16_t unit = text[i];
    if (IsLead(unit) && i + 1 < text.size() && IsTrail(text[i + 1])) {
      // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      const char32_t c = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // When last falls between the halves, only the lead unit is appended, yet i still steps past
      // both.
      const size_t end = std::min(i + 2, last);
      if (!DrawsNothing(c)) out->append(text.substr(i, end - i));
      i += 2;
      continue;
    }
    if (!IsLead(unit) && !IsTrail(unit) && !DrawsNothing(unit)) *out += unit;
    ++i;
  }
}

}  // namespace platform
