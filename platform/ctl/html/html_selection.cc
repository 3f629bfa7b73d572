#include "platform/ctl/html/html_selection.h"

#include <algorithm>
#include <limits>

#include "platform/base/codepage.h"
#include "platform/base/unseen_characters.h"
#include "platform/gdi/colour_contrast.h"

namespace platform::ctl::html {
namespace {

bool Selectable(const Fragment& f) {
  return f.node && (f.kind == Fragment::Kind::kText || f.kind == Fragment::Kind::kImage);
}

size_t Units(const Fragment& f) { return f.kind == Fragment::Kind::kText ? f.text.size() : 1; }

// Text a person cannot read is not copied: another user could hide a command between two
// visible lines in a size of a pixel or two, or in a colour too close to what is behind it.
// Below 1.5:1 text is a faint trace at best (yellow on white is 1.07:1, #d4d4d4 on white
// 1.48:1); the lowest contrast asked of readable text is 3:1, so nothing meant to be read is
// lost, and text hidden at 1.5:1 or more stands out as a grey line a person sees.
constexpr int kSmallestReadablePx = 4;
constexpr double kLeastReadableContrast = 1.5;

// The colour drawn behind fragment `index` of `block`: only blocks and table cells draw a
// background (the fills of the layout), so the colour is the last fill painted before the
// fragment over its middle, else the document's. False when a fill painted after it covers its
// middle: the fragment is not seen at all.
bool BackgroundBehind(const HtmlLayout& layout, size_t block, size_t index, COLORREF* colour) {
  const std::vector<Fragment>& fragments = layout.block_fragments(block);
  const Fragment& f = fragments[index];
  const POINT middle{(f.rect.left + f.rect.right) / 2, (f.rect.top + f.rect.bottom) / 2};
  *colour = layout.background();
  for (size_t i = 0; i < fragments.size(); ++i) {
    const Fragment& fill = fragments[i];
    if (i == index || fill.kind != Fragment::Kind::kFill || fill.marquee != f.marquee ||
        !PtInRect(&fill.rect, middle))
      continue;
    if (i > index) return false;
    *colour = fill.color;
  }
  return true;
}

bool Readable(const HtmlLayout& layout, size_t block, size_t index) {
  const Fragment& f = layout.block_fragments(block)[index];
  if (f.kind != Fragment::Kind::kText || f.style == nullptr) return true;
  if (f.style->font_px < kSmallestReadablePx) return false;
  COLORREF behind = 0;
  return BackgroundBehind(layout, block, index, &behind) &&
         platform::gdi::ContrastRatio(f.style->color, behind) >= kLeastReadableContrast;
}

// A picture copies as its alt text only when it is a face of the program's own chat lines, whose
// alt is the code typed for it ("[/12]"). Any other alt text is never drawn, so a page could hide
// text in it that a person would copy without having seen it.
bool IsFaceCode(std::string_view alt) {
  if (alt.size() < 4 || alt.size() > 13 || alt.substr(0, 2) != "[/" || alt.back() != ']')
    return false;
  const std::string_view digits = alt.substr(2, alt.size() - 3);
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a person sees of text[first, last): characters that draw nothing are left out
// (unseen_characters.h) and a non-breaking space (how typed spaces reach a chat view) copies
// as a space.
void AppendSeen(std::u16string_view text, size_t first, size_t last, std::u16string* out) {
  const size_t start = out->size();
  platform::AppendSeenText(text, first, last, out);
  std::replace(out->begin() + static_cast<std::ptrdiff_t>(start), out->end(), u'\u00A0', u' ');
}

int Distance(int value, int low, int high) {
  if (value < low) return low - value;
  if (value >= high) return value - high + 1;
  return 0;
}

enum class CharClass { kSpace, kWord, kCjk, kOther };

CharClass ClassOf(char16_t c) {
  if (c == u' ' || c == u'\t' || c == 0xA0 || c == 0x3000) return CharClass::kSpace;
  if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF))
    return CharClass::kCjk;
  if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
      c == u'_' || (c >= 0xC0 && c < 0x2000))
    return CharClass::kWord;
  return CharClass::kOther;
}

}  // namespace

TextPoint DocumentStart() { return TextPoint{}; }

TextPoint DocumentEnd(const HtmlLayout& layout) {
  if (layout.block_count() == 0) return TextPoint{};
  const size_t last = layout.block_count() - 1;
  return TextPoint{last, layout.block_fragments(last).size(), 0};
}

TextPoint TextPointAt(const HtmlLayout& layout, POINT point) {
  const size_t count = layout.block_count();
  if (count == 0) return TextPoint{};
  // The block at the point's height (blocks are in order of their tops).
  size_t low = 0, high = count;
  while (high - low > 1) {
    const size_t mid = (low + high) / 2;
    (layout.block_top(mid) <= point.y ? low : high) = mid;
  }
  // A block without text: the nearest block above that has some, else the first below.
  size_t block = low;
  auto has_text = [&](size_t b) {
    const auto& fragments = layout.block_fragments(b);
    return std::any_of(fragments.begin(), fragments.end(), Selectable);
  };
  if (!has_text(block)) {
    size_t b = block;
    while (b > 0 && !has_text(b)) --b;
    if (has_text(b) && b < block) return TextPoint{b, layout.block_fragments(b).size(), 0};
    b = block;
    while (b + 1 < count && !has_text(b)) ++b;
    return TextPoint{b, 0, 0};
  }
  const std::vector<Fragment>& fragments = layout.block_fragments(block);
  const int y = point.y - layout.block_top(block);
  if (point.y < layout.block_top(block)) return TextPoint{block, 0, 0};
  // The nearest line (a fragment nearest in height, and those beside it), then the fragment
  // nearest across on it.
  size_t best = 0;
  std::pair<int, int> best_distance{std::numeric_limits<int>::max(), 0};
  for (size_t i = 0; i < fragments.size(); ++i) {
    const Fragment& f = fragments[i];
    if (!Selectable(f)) continue;
    const std::pair<int, int> d{Distance(y, f.rect.top, f.rect.bottom),
                                Distance(point.x, f.rect.left, f.rect.right)};
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  const RECT line = fragments[best].rect;
  int across = best_distance.second;
  for (size_t i = 0; i < fragments.size(); ++i) {
    const Fragment& f = fragments[i];
    if (!Selectable(f) || f.rect.bottom <= line.top || f.rect.top >= line.bottom) continue;
    const int d = Distance(point.x, f.rect.left, f.rect.right);
    if (d < across) {
      across = d;
      best = i;
    }
  }
  const Fragment& f = fragments[best];
  if (point.x <= f.rect.left) return TextPoint{block, best, 0};
  if (point.x >= f.rect.right) return TextPoint{block, best, Units(f)};
  if (f.kind == Fragment::Kind::kImage)
    return TextPoint{block, best, point.x * 2 < f.rect.left + f.rect.right ? 0u : 1u};
  // The edge nearest the point.
  const std::vector<int> edges = layout.CharacterEdges(f);
  const int x = point.x - f.rect.left;
  size_t offset = 0;
  int previous = 0;
  for (size_t i = 0; i < edges.size(); ++i) {
    if (x < (previous + edges[i] + 1) / 2) break;
    offset = i + 1;
    previous = edges[i];
  }
  return TextPoint{block, best, offset};
}

void WordAround(const HtmlLayout& layout, TextPoint at, TextPoint* from, TextPoint* to) {
  *from = *to = at;
  if (at.block >= layout.block_count()) return;
  const auto& fragments = layout.block_fragments(at.block);
  if (at.fragment >= fragments.size()) return;
  const Fragment& f = fragments[at.fragment];
  if (f.kind != Fragment::Kind::kText) {
    from->offset = 0;
    to->offset = Units(f);
    return;
  }
  const std::u16string& t = f.text;
  if (t.empty()) return;
  size_t i = std::min(at.offset, t.size() - 1);
  const CharClass kind = ClassOf(t[i]);
  size_t start = i, end = i + 1;
  if (kind != CharClass::kCjk && kind != CharClass::kOther) {
    while (start > 0 && ClassOf(t[start - 1]) == kind) --start;
    while (end < t.size() && ClassOf(t[end]) == kind) ++end;
  } else if (end < t.size() && t[i] >= 0xD800 && t[i] <= 0xDBFF) {
    ++end;
  }
  from->offset = start;
  to->offset = end;
}

std::u16string TextBetween(const HtmlLayout& layout, TextPoint from, TextPoint to) {
  if (to < from) std::swap(from, to);
  std::u16string text;
  bool wrote = false;
  for (size_t b = from.block; b <= to.block && b < layout.block_count(); ++b) {
    const auto& fragments = layout.block_fragments(b);
    int line_bottom = std::numeric_limits<int>::min();
    bool new_block = true;
    for (size_t i = 0; i < fragments.size(); ++i) {
      const Fragment& f = fragments[i];
      if (!Selectable(f)) continue;
      const TextPoint start{b, i, 0}, end{b, i, Units(f)};
      if (!(from < end && start < to)) {
        if (!(start < to)) break;
        continue;
      }
      if (!Readable(layout, b, i)) continue;
      const size_t first = from > start ? from.offset : 0;
      const size_t last = to < end ? to.offset : Units(f);
      // A new block or a fragment below the line so far begins a new line.
      if (wrote && (new_block || f.rect.top >= line_bottom)) text += u"\r\n";
      if (new_block || f.rect.top >= line_bottom) line_bottom = f.rect.bottom;
      line_bottom = std::max<int>(line_bottom, f.rect.bottom);
      new_block = false;
      if (f.kind == Fragment::Kind::kText) {
        AppendSeen(f.text, first, last, &text);
      } else if (const std::string* alt = f.node->Attribute("alt");
                 alt && IsFaceCode(*alt) && last > first) {
        const std::u16string alt_text = Utf8ToUtf16(*alt);
        AppendSeen(alt_text, 0, alt_text.size(), &text);
      }
      wrote = true;
    }
  }
  return text;
}

}  // namespace platform::ctl::html
