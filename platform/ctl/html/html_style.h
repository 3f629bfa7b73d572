// Styles of the HTML view: the computed style of an element, a small CSS reader (rules of tag,
// class and id selectors with descendant combinators; the properties the view draws) and the
// cascade: inherited values, the tag's defaults, presentation attributes (font, bgcolor,
// align, width), style sheets by specificity and order, then the style attribute. Rules with
// pseudo-classes other than :link and :visited never match (the view has no hover state).
// Stateless apart from the sheet itself; UI thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

namespace platform::ctl::html {

struct HtmlNode;

constexpr COLORREF kNoColor = 0xFFFFFFFF;

enum class Display { kInline, kBlock, kNone, kTable, kTableRow, kTableCell, kListItem, kInlineBox };

struct ComputedStyle {
  // Inherited.
  std::u16string face = u"SimSun";
  int font_px = 12;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  COLORREF color = 0;  // RGB(0, 0, 0)
  int text_align = 0;  // 0 left, 1 center, 2 right
  bool pre = false;    // white space kept and lines broken only where written
  bool nowrap = false;
  // Not inherited.
  Display display = Display::kInline;
  COLORREF background = kNoColor;
  int margin[4] = {0, 0, 0, 0};  // top, right, bottom, left
  int padding[4] = {0, 0, 0, 0};
  int width = -1;  // pixels; -1 auto
  int width_percent = -1;
  int height = -1;
};

class StyleSheet {
 public:
  void Add(std::string_view css);
  void Clear() { rules_.clear(); }
  bool empty() const { return rules_.empty(); }
  // Applies the matching rules to `style` in cascade order.
  void Apply(const HtmlNode& node, ComputedStyle& style, const ComputedStyle& parent) const;

 private:
  struct Compound {
    std::string tag;  // empty: any
    std::string id;
    std::vector<std::string> classes;
  };
  struct Rule {
    std::vector<Compound> chain;  // ancestors first, the subject last
    int specificity = 0;
    size_t order = 0;
    std::string declarations;
  };
  static bool Matches(const Rule& rule, const HtmlNode& node);
  std::vector<Rule> rules_;
  size_t next_order_ = 0;
};

// The style of `node` given its parent's (the body's parent style is the view's default).
ComputedStyle ComputeStyle(const HtmlNode& node, const ComputedStyle& parent,
                           const StyleSheet& sheet);

// Applies "prop: value; ..." declarations.
void ApplyDeclarations(std::string_view declarations, ComputedStyle& style,
                       const ComputedStyle& parent);

// "#rgb", "#rrggbb", "rrggbb", "rgb(r, g, b)" and the common colour names.
bool ParseColor(std::string_view text, COLORREF* color);

}  // namespace platform::ctl::html
