// Styles of the HTML view: the computed style of an element, a small CSS reader (rules of tag,
// class and id selectors with descendant combinators; the properties the view draws) and the
// cascade: inherited values, the tag's defaults, presentation attributes (font, bgcolor,
// align, width), style sheets by specificity and order, then the style attribute. Rules with
// pseudo-classes other than :link and :visited never match (the view has no hover state).
// Stateless apart from the sheet itself; UI thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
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
  int max_width = -1;  // pixels; -1 none (a picture shrinks to fit, keeping its proportions)
  int max_height = -1;
  // A floated element is a block set beside the floats before it (see HtmlLayout).
  int float_side = 0;  // 0 none, 1 left, 2 right
  bool clear = false;  // starts below the floats before it
};

// What a selector's last part can tell about an element without looking at its ancestors: its
// tag, id and classes (lower-case, classes sorted and unique). Elements of one kind are matched
// alike by every rule's subject, so a document can keep its elements by kind and ask, per kind,
// whether a rule may apply.
struct ElementKind {
  std::string tag;
  std::string id;
  std::vector<std::string> classes;
  static ElementKind Of(const HtmlNode& element);
  std::string Key() const;
};

class StyleSheet {
 public:
  void Add(std::string_view css);
  void Clear() {
    rules_.clear();
    next_order_ = 0;
  }
  bool empty() const { return rules_.empty(); }
  size_t rule_count() const { return rules_.size(); }
  // Drops the rules from `count` on (the last ones added).
  void Truncate(size_t count) {
    if (count < rules_.size()) rules_.resize(count);
  }
  // Gives the rules [first, end) the latest cascade order, as adding their text again would
  // (an earlier copy of a rule is always overridden by the later one). Returns the pairs (moved
  // rule, rule it now overrides) where the other rule was later, has the same specificity and
  // sets a property the moved one sets too: only an element both match can change its style.
  std::vector<std::pair<size_t, size_t>> Renew(size_t first, size_t end);
  // Whether rule `rule`'s subject could be an element of `kind` (its ancestors aside).
  bool SubjectMayMatch(size_t rule, const ElementKind& kind) const;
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
    std::vector<std::string> properties;  // property families the declarations set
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
