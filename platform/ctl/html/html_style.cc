/*
 * Turns CSS text, tag names and presentation attributes into ComputedStyle values. StyleSheet::Add
 * cuts a sheet into one Rule per selector. ComputeStyle later copies the parent's inherited fields
 * and lets tag defaults, attributes, matching rules and the style attribute write over them in
 * that order, so the last writer wins. Rules and the style attribute both pass through
 * ApplyDeclarations, which hands single properties to ApplyProperty; width and height attributes
 * join there too. A parent's style has to be finished before its children's, because relative font
 * sizes and inherited fields are read from it.
 */
#include "platform/ctl/html/html_style.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/base/codepage.h"
#include "platform/ctl/html/html_node.h"

namespace platform::ctl::html {
namespace {

// COLORREF keeps red in the low byte, the reverse of the written #rrggbb order: orange (255, 165,
// 0) becomes 0x0000A5FF.
constexpr COLORREF Rgb(int r, int g, int b) {
  return static_cast<COLORREF>(r | (g << 8) | (b << 16));
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Changes ASCII letters only, so the bytes of UTF-8 sequences pass through untouched and the
// locale plays no part.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The result is a view into the caller's text, so that text has to outlive it. The same holds for
// the parts from SplitSpaces.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> SplitSpaces(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !IsSpace(text[i])) ++i;
    if (i > start) parts.push_back(text.substr(start, i - start));
  }
  return parts;
}

struct NamedColor {
  std::string_view name;
  COLORREF color;
};
// ParseColor lower-cases its input and compares it exactly, so a name added here must be written
// in lower case.
constexpr NamedColor kNamedColors[] = {
    {"black", Rgb(0, 0, 0)},        {"white", Rgb(255, 255, 255)},
    {"red", Rgb(255, 0, 0)},        {"green", Rgb(0, 128, 0)},
    {"blue", Rgb(0, 0, 255)},       {"yellow", Rgb(255, 255, 0)},
    {"gray", Rgb(128, 128, 128)},   {"grey", Rgb(128, 128, 128)},
    {"silver", Rgb(192, 192, 192)}, {"maroon", Rgb(128, 0, 0)},
    {"purple", Rgb(128, 0, 128)},   {"fuchsia", Rgb(255, 0, 255)},
    {"lime", Rgb(0, 255, 0)},       {"olive", Rgb(128, 128, 0)},
    {"navy", Rgb(0, 0, 128)},       {"teal", Rgb(0, 128, 128)},
    {"aqua", Rgb(0, 255, 255)},     {"orange", Rgb(255, 165, 0)},
    {"pink", Rgb(255, 192, 203)},   {"brown", Rgb(165, 42, 42)},
    {"gold", Rgb(255, 215, 0)},     {"magenta", Rgb(255, 0, 255)},
    {"cyan", Rgb(0, 255, 255)},     {"darkred", Rgb(139, 0, 0)},
    {"darkblue", Rgb(0, 0, 139)},   {"darkgreen", Rgb(0, 100, 0)},
    {"orangered", Rgb(255, 69, 0)}, {"lightgrey", Rgb(211, 211, 211)},
};

// The -1 for any other character is what ParseColor uses to tell hex text from colour names.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A length in pixels; `base_px` is what "em" and "%" are relative to. False when unreadable.
bool ParseLength(std::string_view text, int base_px, int* px) {
  text = Trim(text);
  if (text.empty()) return false;
  // strtod needs a terminated string, which a view does not promise, hence the copy.
  std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod also accepts "inf" and "nan"; those are refused here along with text that has no number
  // in front.
  if (end == s.c_str() || !std::isfinite(v)) return false;
  // Whatever follows the number is the unit, with or without a space between. A bare number counts
  // as pixels, and "12pt" gives 12 * 4 / 3 = 16.
  const std::string unit = Lower(Trim(std::string_view(end)));
  double result = v;
  if (unit.empty() || unit == "px")
    result = v;
  else if (unit == "pt")
    result = v * 4.0 / 3.0;
  else if (unit == "em")
    result = v * base_px;
  else if (unit == "%")
    result = v * base_px / 100.0;
  else
    return false;
  // Limiting the value before rounding keeps the conversion to int in range, even when the
  // multiplication above has overflowed to infinity.
  result = std::clamp(result, -100000.0, 100000.0);
  *px = static_cast<int>(std::lround(result));
  return true;
}

bool ParseFontSize(std::string_view value, int parent_px, int* px) {
  static constexpr std::pair<std::string_view, int> kKeywords[] = {
      {"xx-small", 9}, {"x-small", 10}, {"small", 13},   {"medium", 16},
      {"large", 18},   {"x-large", 24}, {"xx-large", 32}};
  // Keywords are tried first, then the two relative words, then a length in which "em" and "%"
  // refer to the parent's size. With a parent of 12, "smaller" gives 10, "larger" gives 14 and
  // "150%" gives 18.
  const std::string v = Lower(Trim(value));
  for (const auto& [name, size] : kKeywords)
    if (v == name) return *px = size, true;
  if (v == "smaller") return *px = std::max(1, parent_px * 5 / 6), true;
  if (v == "larger") return *px = parent_px * 6 / 5, true;
  int result = 0;
  // Zero and negative sizes are refused, which leaves the caller's size as it was.
  if (!ParseLength(v, parent_px, &result) || result <= 0) return false;
  *px = std::min(result, 400);
  return true;
}

// margin / padding shorthand: 1 to 4 lengths.
void ParseBoxShorthand(std::string_view value, int base_px, int box[4]) {
  const auto parts = SplitSpaces(value);
  int v[4];
  size_t n = 0;
  for (auto part : parts) {
    if (n == 4) break;
    // An unreadable part such as "auto" counts as 0 but still takes its place; dropping it would
    // shift the later values to other sides.
    if (!ParseLength(part, base_px, &v[n])) v[n] = 0;
    ++n;
  }
  // An empty value leaves the box as it was instead of zeroing it.
  if (n == 0) return;
  // Missing sides are copied from those given, in the order top, right, bottom, left: "4px 8px"
  // becomes 4, 8, 4, 8. n does not change here, so at most one of these three lines acts.
  if (n == 1) v[1] = v[2] = v[3] = v[0];
  if (n == 2) v[2] = v[0], v[3] = v[1];
  if (n == 3) v[3] = v[1];
  // Negative lengths become 0, so this shorthand never stores a negative margin or padding.
  for (int i = 0; i < 4; ++i) box[i] = std::max(0, v[i]);
}

std::u16string FirstFamily(std::string_view value) {
  // Without a comma find gives npos and substr keeps the whole value. An empty result tells the
  // callers to keep the inherited face.
  std::string_view first = value.substr(0, value.find(','));
  first = Trim(first);
  if (first.size() >= 2 && (first.front() == '"' || first.front() == '\'')) {
    first = first.substr(1, first.size() - 2);
  }
  return Utf8ToUtf16(first);
}

void ApplyProperty(const std::string& name, std::string_view value, ComputedStyle& s,
                   const ComputedStyle& parent) {
  // Expects a lower-case name and a trimmed value, as ApplyDeclarations supplies them. Font sizes
  // are relative to the parent, the other lengths to s.font_px as it stands when the declaration
  // is reached. An unknown name falls through to the side tests at the end and changes nothing.
  const std::string v = Lower(value);
  COLORREF color;
  int px;
  if (name == "color") {
    if (ParseColor(v, &color)) s.color = color;
  } else if (name == "background-color" || name == "background") {
    if (v == "transparent" || v == "none") s.background = kNoColor;
    // The background shorthand mixes a colour with other words, so each token is tried and those
    // that are not colours are passed over: "#fff no-repeat" sets white.
    for (auto token : SplitSpaces(v))
      if (ParseColor(token, &color)) s.background = color;
  } else if (name == "font-size") {
    if (ParseFontSize(v, parent.font_px, &px)) s.font_px = px;
  } else if (name == "font-weight") {
    // atoi gives 0 for words, so "normal" fails both tests and switches off inherited bold, while
    // "700" switches it on.
    const int number = std::atoi(v.c_str());
    s.bold = v == "bold" || v == "bolder" || number >= 600;
  } else if (name == "font-style") {
    s.italic = v == "italic" || v == "oblique";
  } else if (name == "font-family") {
    // Takes the value as written rather than the lower-cased copy, so the face name keeps its
    // letter case.
    const std::u16string face = FirstFamily(value);
    if (!face.empty()) s.face = face;
  } else if (name == "font") {
    for (auto token : SplitSpaces(v)) {
      if (token == "bold")
        s.bold = true;
      else if (token == "italic")
        s.italic = true;
      else if (ParseFontSize(token.substr(0, token.find('/')), parent.font_px, &px))
        s.font_px = px;
    }
  } else if (name == "text-decoration") {
    // The value may hold several words, hence the search. A value without "underline", such as
    // "none", removes the line a link gets from its tag defaults.
    s.underline = v.find("underline") != std::string::npos;
  } else if (name == "text-align") {
    s.text_align = v == "center" ? 1 : v == "right" ? 2 : 0;
  } else if (name == "white-space") {
    s.pre = v == "pre" || v == "pre-wrap";
    s.nowrap = v == "nowrap";
  } else if (name == "display") {
    if (v == "none")
      s.display = Display::kNone;
    else if (v == "block")
      s.display = Display::kBlock;
    else if (v == "inline")
      s.display = Display::kInline;
    else if (v == "inline-block")
      s.display = Display::kInlineBox;
    else if (v == "list-item")
      s.display = Display::kListItem;
  } else if (name == "margin") {
    ParseBoxShorthand(v, s.font_px, s.margin);
  } else if (name == "padding") {
    ParseBoxShorthand(v, s.font_px, s.padding);
  } else if (name == "width") {
    // Percent and pixel widths exclude each other: setting one resets the other to -1, so a later
    // declaration fully replaces an earlier one of the other sort.
    if (!v.empty() && v.back() == '%') {
      s.width_percent = std::clamp(std::atoi(v.c_str()), 0, 100);
      s.width = -1;
    } else if (ParseLength(v, s.font_px, &px) && px >= 0) {
      s.width = px;
      s.width_percent = -1;
    }
  } else if (name == "height") {
    if (ParseLength(v, s.font_px, &px) && px >= 0) s.height = px;
  } else if (name == "float") {
    const std::string_view side = Trim(v);
    s.float_side = side == "left" ? 1 : side == "right" ? 2 : 0;
  } else if (name == "clear") {
    const std::string_view side = Trim(v);
    // Only the fact of clearing is kept, not the side.
    s.clear = side == "left" || side == "right" || side == "both";
  } else if (name == "max-width") {
    if (ParseLength(v, s.font_px, &px) && px >= 0) s.max_width = px;
  } else if (name == "max-height") {
    if (ParseLength(v, s.font_px, &px) && px >= 0) s.max_height = px;
  } else {
    // The order here must match the indexes of margin and padding in ComputedStyle: "margin-left"
    // writes margin[3].
    static constexpr std::string_view kSides[] = {"top", "right", "bottom", "left"};
    for (int i = 0; i < 4; ++i) {
      if (name == "margin-" + std::string(kSides[i]) && ParseLength(v, s.font_px, &px))
        s.margin[i] = std::max(0, px);
      if (name == "padding-" + std::string(kSides[i]) && ParseLength(v, s.font_px, &px))
        s.padding[i] = std::max(0, px);
    }
  }
}

// "margin-top" and "margin" set the same family; a shorthand and its parts conflict.
std::vector<std::string> PropertyFamilies(std::string_view declarations) {
  // Cuts each name at its first dash. That is coarser than real conflicts, since "font-size" and
  // "font-weight" both become "font", so Renew may report a pair that does not truly clash. The
  // names are lower-cased and listed once each.
  std::vector<std::string> families;
  size_t pos = 0;
  while (pos < declarations.size()) {
    size_t end = declarations.find(';', pos);
    if (end == std::string_view::npos) end = declarations.size();
    const std::string_view item = declarations.substr(pos, end - pos);
    pos = end + 1;
    const size_t colon = item.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = Lower(Trim(item.substr(0, colon)));
    name = name.substr(0, name.find('-'));
    if (std::find(families.begin(), families.end(), name) == families.end())
      families.push_back(std::move(name));
  }
  return families;
}

bool InList(std::string_view tag, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), tag) != list.end();
}

// A signed value counts from size 3, not from the parent's size: "+1" gives 4 and so 18 pixels,
// "-1" gives 2 and so 13. The clamp keeps the table index within 0 to 6.
int FontSizeAttribute(std::string_view value, int parent_px) {
  static constexpr int kSizes[] = {10, 13, 16, 18, 24, 32, 48};
  value = Trim(value);
  if (value.empty()) return parent_px;
  int n = std::atoi(std::string(value).c_str());
  if (value[0] == '+' || value[0] == '-') n += 3;
  n = std::clamp(n, 1, 7);
  return kSizes[n - 1];
}

// The defaults of the tag, before attributes and style sheets.
void ApplyTagDefaults(const HtmlNode& node, ComputedStyle& s) {
  const std::string& t = node.tag;
  // Read before any branch changes font_px, so margins and the big, small and heading sizes are
  // all based on the inherited size.
  const int em = s.font_px;
  if (InList(t, {"html",    "body",     "div",      "dl",      "dt",      "center", "form",
                 "address", "fieldset", "noscript", "section", "article", "header", "footer",
                 "nav",     "thead",    "tbody",    "tfoot",   "caption", "marquee"})) {
    s.display = Display::kBlock;
  } else if (t == "p" || t == "blockquote" || t == "ul" || t == "ol" || t == "pre") {
    s.display = Display::kBlock;
    s.margin[0] = s.margin[2] = em;
  } else if (t == "dd") {
    s.display = Display::kBlock;
    s.margin[3] = 40;
  } else if (t == "li") {
    s.display = Display::kListItem;
  } else if (t == "table") {
    s.display = Display::kTable;
  } else if (t == "tr") {
    s.display = Display::kTableRow;
  } else if (t == "td" || t == "th") {
    s.display = Display::kTableCell;
  } else if (t == "hr") {
    s.display = Display::kBlock;
    s.margin[0] = s.margin[2] = em / 2;
  } else if (InList(t, {"img", "input", "textarea", "select", "button", "iframe"})) {
    s.display = Display::kInlineBox;
  } else if (InList(t, {"head", "script", "style", "title", "meta", "link", "option"})) {
    s.display = Display::kNone;
  }
  // These tests stand apart from the chain above because one tag may need both: blockquote gets
  // its top and bottom margins there and its side margins here.
  if (t == "body") s.margin[0] = s.margin[1] = s.margin[2] = s.margin[3] = 8;
  if (t == "ul" || t == "ol") s.padding[3] = 40;
  if (t == "blockquote") s.margin[1] = s.margin[3] = 40;
  if (t == "b" || t == "strong" || t == "th") s.bold = true;
  if (t == "i" || t == "em" || t == "cite" || t == "var" || t == "address") s.italic = true;
  if (t == "u" || t == "ins") s.underline = true;
  if (t == "center" || t == "th") s.text_align = 1;
  if (t == "pre" || t == "xmp") s.pre = true;
  if (t == "pre" || t == "tt" || t == "code" || t == "kbd" || t == "samp") s.face = u"Courier New";
  if (t == "big") s.font_px = em * 6 / 5;
  if (t == "small") s.font_px = std::max(1, em * 5 / 6);
  // Only an anchor with an href looks like a link; one that merely names a place keeps the
  // inherited colour.
  if (t == "a" && node.Attribute("href")) {
    s.color = Rgb(0, 0, 255);
    s.underline = true;
  }
  // The digit test keeps "hr" out. The font size is set before the margins because they derive
  // from the new size: with 12 inherited, h1 becomes 24 with margins of 16.
  if (t.size() == 2 && t[0] == 'h' && t[1] >= '1' && t[1] <= '6') {
    static constexpr int kPercent[] = {200, 150, 117, 100, 83, 67};
    s.display = Display::kBlock;
    s.bold = true;
    s.font_px = em * kPercent[t[1] - '1'] / 100;
    s.margin[0] = s.margin[2] = s.font_px * 2 / 3;
  }
}

void ApplyAttributes(const HtmlNode& node, ComputedStyle& s, const ComputedStyle& parent) {
  // Runs after ApplyTagDefaults and before the sheets, so an attribute beats the tag's default and
  // loses to any matching rule that sets the same property.
  const std::string& t = node.tag;
  COLORREF color;
  if (t == "font") {
    if (const std::string* v = node.Attribute("color"); v && ParseColor(*v, &color))
      s.color = color;
    if (const std::string* v = node.Attribute("size"))
      s.font_px = FontSizeAttribute(*v, parent.font_px);
    if (const std::string* v = node.Attribute("face")) {
      const std::u16string face = FirstFamily(*v);
      if (!face.empty()) s.face = face;
    }
  }
  if (t == "body") {
    if (const std::string* v = node.Attribute("text"); v && ParseColor(*v, &color)) s.color = color;
  }
  if (const std::string* v = node.Attribute("bgcolor"); v && ParseColor(*v, &color))
    s.background = color;
  if (const std::string* v = node.Attribute("align")) {
    const std::string a = Lower(*v);
    // On a picture or a table, align does not speak of the text inside, so text_align is left
    // alone there.
    if (t != "img" && t != "table") s.text_align = a == "center" ? 1 : a == "right" ? 2 : 0;
  }
  if (node.Attribute("nowrap")) s.nowrap = true;
  if (InList(t, {"table", "td", "th", "img", "iframe", "input", "textarea", "hr", "marquee"})) {
    // Going through ApplyProperty gives attributes the CSS reading: "50%" sets width_percent, and
    // a bare "200" is taken as pixels.
    if (const std::string* v = node.Attribute("width")) ApplyProperty("width", *v, s, parent);
    if (const std::string* v = node.Attribute("height")) ApplyProperty("height", *v, s, parent);
  }
}

}  // namespace

// Writes *color only when it returns true, so callers can ignore a bad value and keep what they
// had.
bool ParseColor(std::string_view text, COLORREF* color) {
  text = Trim(text);
  if (text.empty()) return false;
  const std::string v = Lower(text);
  std::string_view hex = v;
  // The '#' is optional because old attributes often leave it out. A lone "#" leaves an empty
  // view, which the length test below turns away.
  if (hex[0] == '#') hex.remove_prefix(1);
  auto all_hex = [&] {
    return std::all_of(hex.begin(), hex.end(), [](char c) { return HexDigit(c) >= 0; });
  };
  if ((hex.size() == 6 || hex.size() == 3) && all_hex()) {
    int r, g, b;
    if (hex.size() == 6) {
      r = HexDigit(hex[0]) * 16 + HexDigit(hex[1]);
      g = HexDigit(hex[2]) * 16 + HexDigit(hex[3]);
      b = HexDigit(hex[4]) * 16 + HexDigit(hex[5]);
    } else {
      // Times 17 doubles the digit, as the short form demands: "f80" means "ff8800", which is 255,
      // 136, 0.
      r = HexDigit(hex[0]) * 17;
      g = HexDigit(hex[1]) * 17;
      b = HexDigit(hex[2]) * 17;
    }
    *color = Rgb(r, g, b);
    return true;
  }
  if (v.rfind("rgb(", 0) == 0 && v.back() == ')') {
    int parts[3] = {0, 0, 0};
    // Drops the four characters of "rgb(" and the closing bracket, hence size minus 5. The two
    // tests above guarantee at least five characters.
    std::string_view inner = std::string_view(v).substr(4, v.size() - 5);
    for (int i = 0; i < 3; ++i) {
      const size_t comma = inner.find(',');
      parts[i] = std::clamp(std::atoi(std::string(Trim(inner.substr(0, comma))).c_str()), 0, 255);
      // Running out of commas is fine only at the third part; "rgb(1, 2)" is refused.
      if (comma == std::string_view::npos) {
        if (i != 2) return false;
        break;
      }
      inner.remove_prefix(comma + 1);
    }
    *color = Rgb(parts[0], parts[1], parts[2]);
    return true;
  }
  for (const auto& named : kNamedColors) {
    if (v == named.name) {
      *color = named.color;
      return true;
    }
  }
  return false;
}

void ApplyDeclarations(std::string_view declarations, ComputedStyle& style,
                       const ComputedStyle& parent) {
  // Declarations are applied in written order, so a repeated property takes its last readable
  // value. Items without a colon are skipped.
  size_t pos = 0;
  while (pos < declarations.size()) {
    size_t end = declarations.find(';', pos);
    // The last declaration needs no semicolon. Setting pos to end + 1 then passes the end of the
    // text and stops the loop.
    if (end == std::string_view::npos) end = declarations.size();
    const std::string_view item = declarations.substr(pos, end - pos);
    pos = end + 1;
    const size_t colon = item.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = Lower(Trim(item.substr(0, colon)));
    std::string_view value = Trim(item.substr(colon + 1));
    // Cuts off "!important" so that "red !important" still reads as a colour.
    if (const size_t bang = value.find('!'); bang != std::string_view::npos)
      value = Trim(value.substr(0, bang));
    ApplyProperty(name, value, style, parent);
  }
}

void StyleSheet::Add(std::string_view css) {
  size_t pos = 0;
  while (pos < css.size()) {
    // Comments are dropped where they start a rule; at-rules are skipped whole.
    while (pos < css.size() && IsSpace(css[pos])) ++pos;
    if (css.substr(pos, 2) == "/*") {
      const size_t end = css.find("*/", pos + 2);
      pos = end == std::string_view::npos ? css.size() : end + 2;
      continue;
    }
    // Old pages wrap their style text in HTML comment marks. Only the marks are skipped, and the
    // rules between them are read.
    if (css.substr(pos, 4) == "<!--" || css.substr(pos, 3) == "-->") {
      pos += css[pos] == '<' ? 4 : 3;
      continue;
    }
    const size_t open = css.find('{', pos);
    // A rule without its braces ends the reading, but the rules already stored stay.
    if (open == std::string_view::npos) break;
    const size_t close = css.find('}', open);
    if (close == std::string_view::npos) break;
    const std::string_view selectors = css.substr(pos, open - pos);
    const std::string_view body = css.substr(open + 1, close - open - 1);
    pos = close + 1;
    if (!selectors.empty() && selectors[0] == '@') continue;
    // Each selector of a comma list becomes a Rule of its own with a copy of the body: "h1, h2"
    // gives two, each with its own specificity and order.
    size_t start = 0;
    while (start <= selectors.size()) {
      size_t comma = selectors.find(',', start);
      if (comma == std::string_view::npos) comma = selectors.size();
      const std::string_view one = Trim(selectors.substr(start, comma - start));
      start = comma + 1;
      if (one.empty()) continue;
      Rule rule;
      bool usable = true;
      for (std::string_view part : SplitSpaces(one)) {
        // Combinator signs are passed over, so "ul > li" is stored just like "ul li".
        if (part == ">" || part == "+" || part == "~") continue;
        Compound compound;
        size_t i = 0;
        // Reads up to the next '.', '#' or ':' and leaves i on that sign, which the loop below
        // takes as the kind of the next name. "DIV.Note" gives tag "div", then class "note".
        auto read_name = [&] {
          size_t s = i;
          while (i < part.size() && part[i] != '.' && part[i] != '#' && part[i] != ':') ++i;
          return Lower(part.substr(s, i - s));
        };
        compound.tag = read_name();
        if (compound.tag == "*") compound.tag.clear();
        while (i < part.size() && usable) {
          const char kind = part[i++];
          const std::string name = read_name();
          // An id weighs 100, a class 10 and a tag 1, so "div.note #top" comes to 111. :link and
          // :visited add nothing, and any other pseudo-class discards this selector while the rest
          // of the list lives on.
          if (kind == '.')
            compound.classes.push_back(name), rule.specificity += 10;
          else if (kind == '#')
            compound.id = name, rule.specificity += 100;
          else if (name != "link" && name != "visited")
            usable = false;
        }
        if (!compound.tag.empty()) rule.specificity += 1;
        rule.chain.push_back(std::move(compound));
      }
      if (!usable || rule.chain.empty()) continue;
      // Order is stored rather than taken from the index, because Renew can move a rule later in
      // the cascade without moving it in rules_.
      rule.order = next_order_++;
      rule.declarations = std::string(body);
      rule.properties = PropertyFamilies(body);
      rules_.push_back(std::move(rule));
    }
  }
}

ElementKind ElementKind::Of(const HtmlNode& element) {
  ElementKind kind;
  kind.tag = element.tag;
  if (const std::string* id = element.Attribute("id")) kind.id = Lower(*id);
  if (const std::string* cls = element.Attribute("class"))
    for (std::string_view name : SplitSpaces(*cls)) kind.classes.push_back(Lower(name));
  // SubjectMayMatch searches this list by bisection, so it must be sorted. Sorting and removing
  // repeats also gives "b a b" and "a b" the same Key.
  std::sort(kind.classes.begin(), kind.classes.end());
  kind.classes.erase(std::unique(kind.classes.begin(), kind.classes.end()), kind.classes.end());
  return kind;
}

std::string ElementKind::Key() const {
  // Builds text such as "p#intro.big.note". The '#' is written even without an id, so elements of
  // one kind share one key.
  std::string key = tag;
  key += '#';
  key += id;
  for (const std::string& c : classes) {
    key += '.';
    key += c;
  }
  return key;
}

std::vector<std::pair<size_t, size_t>> StyleSheet::Renew(size_t first, size_t end) {
  std::vector<std::pair<size_t, size_t>> overridden;
  end = std::min(end, rules_.size());
  if (first >= end) return overridden;
  for (size_t i = first; i < end; ++i) {
    for (size_t j = 0; j < rules_.size(); ++j) {
      const Rule& later = rules_[j];
      // Rules inside the range keep their order among themselves, and earlier rules were
      // overridden already, so only later rules outside it can change sides.
      if ((j >= first && j < end) || later.order <= rules_[i].order) continue;
      // Order decides only between equal specificities; otherwise the move changes nothing.
      if (rules_[i].specificity != later.specificity) continue;
      const bool shared = std::any_of(
          rules_[i].properties.begin(), rules_[i].properties.end(), [&](const std::string& f) {
            return std::find(later.properties.begin(), later.properties.end(), f) !=
                   later.properties.end();
          });
      if (shared) overridden.emplace_back(i, j);
    }
  }
  // Must follow the search above, which compares the old orders. With three rules of orders 0, 1
  // and 2, Renew(0, 1) gives rule 0 order 3 and can return (0, 1) and (0, 2).
  for (size_t i = first; i < end; ++i) rules_[i].order = next_order_++;
  return overridden;
}

bool StyleSheet::SubjectMayMatch(size_t rule, const ElementKind& kind) const {
  if (rule >= rules_.size()) return false;
  // back() relies on Add never storing an empty chain. A true result is only a maybe, since
  // ancestors are not checked; false is final for the given kind.
  const Compound& subject = rules_[rule].chain.back();
  if (!subject.tag.empty() && subject.tag != kind.tag) return false;
  if (!subject.id.empty() && subject.id != kind.id) return false;
  return std::all_of(subject.classes.begin(), subject.classes.end(), [&](const std::string& c) {
    return std::binary_search(kind.classes.begin(), kind.classes.end(), c);
  });
}

bool StyleSheet::Matches(const Rule& rule, const HtmlNode& node) {
  auto matches = [](const Compound& c, const HtmlNode& n) {
    if (!n.IsElement()) return false;
    if (!c.tag.empty() && c.tag != n.tag) return false;
    if (!c.id.empty()) {
      const std::string* id = n.Attribute("id");
      if (!id || Lower(*id) != c.id) return false;
    }
    if (!c.classes.empty()) {
      const std::string* cls = n.Attribute("class");
      if (!cls) return false;
      // Kept in a local because names holds views into it. Class names in rules were lower-cased
      // by Add, so both sides compare alike.
      const std::string lower = Lower(*cls);
      const auto names = SplitSpaces(lower);
      for (const std::string& want : c.classes)
        if (std::find(names.begin(), names.end(), want) == names.end()) return false;
    }
    return true;
  };
  // The subject is tested first, so most elements are turned away without a walk up the tree.
  if (!matches(rule.chain.back(), node)) return false;
  const HtmlNode* ancestor = node.parent;
  // Works from the part next to the subject back to the first, taking the nearest ancestor that
  // fits. That leaves the most ancestors for the remaining parts, so no backtracking is needed.
  for (size_t i = rule.chain.size() - 1; i-- > 0;) {
    while (ancestor && !matches(rule.chain[i], *ancestor)) ancestor = ancestor->parent;
    if (!ancestor) return false;
    // Steps past the matched element so it cannot serve twice: "div div" needs two nested divs
    // above or at the node.
    ancestor = ancestor->parent;
  }
  return true;
}

void StyleSheet::Apply(const HtmlNode& node, ComputedStyle& style,
                       const ComputedStyle& parent) const {
  std::vector<const Rule*> matching;
  for (const Rule& rule : rules_)
    if (Matches(rule, node)) matching.push_back(&rule);
  // Weakest first, because later declarations overwrite earlier ones: ".note" (10) is applied
  // after "p" (1) even if it was added before it.
  std::stable_sort(matching.begin(), matching.end(), [](const Rule* a, const Rule* b) {
    return a->specificity != b->specificity ? a->specificity < b->specificity : a->order < b->order;
  });
  for (const Rule* rule : matching) ApplyDeclarations(rule->declarations, style, parent);
}

ComputedStyle ComputeStyle(const HtmlNode& node, const ComputedStyle& parent,
                           const StyleSheet& sheet) {
  // Fields not copied below keep their defaults, so a child does not take over its parent's
  // margins, background or width.
  ComputedStyle s;
  s.face = parent.face;
  s.font_px = parent.font_px;
  s.bold = parent.bold;
  s.italic = parent.italic;
  s.underline = parent.underline;
  s.color = parent.color;
  s.text_align = parent.text_align;
  s.pre = parent.pre;
  s.nowrap = parent.nowrap;
  // Text and other non-elements stop here with the inherited fields alone, and stay inline without
  // a background.
  if (!node.IsElement()) return s;
  ApplyTagDefaults(node, s);
  ApplyAttributes(node, s, parent);
  sheet.Apply(node, s, parent);
  // Applied last, so the style attribute overrides even a rule with an id.
  if (const std::string* inline_style = node.Attribute("style"))
    ApplyDeclarations(*inline_style, s, parent);
  return s;
}

}  // namespace platform::ctl::html
