#include "platform/ctl/html/HtmlLayout.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/gdi/text_prepare.h"
#include "platform/gdi/text_widths.h"

namespace platform::ctl::html {
namespace {

constexpr COLORREF kFieldBorder = 0x808080;  // RGB(128, 128, 128)
constexpr COLORREF kRuleColor = 0xA0A0A0;
constexpr COLORREF kPlaceholderFill = 0xF0F0F0;

// A picture that came but is not kept: a pale box with a grey frame in its place.
void DrawPicturePlaceholder(HDC dc, const RECT& r) {
  HBRUSH fill = CreateSolidBrush(kPlaceholderFill);
  FillRect(dc, &r, fill);
  DeleteObject(fill);
  HBRUSH frame = CreateSolidBrush(kFieldBorder);
  FrameRect(dc, &r, frame);
  DeleteObject(frame);
}
constexpr COLORREF kSelectionColor = 0xFF9933;  // RGB(51, 153, 255)
constexpr COLORREF kSelectedTextColor = 0xFFFFFF;

bool IsBlockLevel(const HtmlNode& node) {
  if (!node.IsElement()) return false;
  switch (node.style.display) {
    case Display::kBlock:
    case Display::kTable:
    case Display::kTableRow:
    case Display::kTableCell:
    case Display::kListItem:
      return true;
    default:
      return false;
  }
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IsCollapsibleSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// CJK text may break between any two characters.
bool BreaksAround(char16_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x3000 && c <= 0x303F);
}

bool IsSurrogateLead(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The end of the word of wrapping text that starts at `i` (not a space): the run of letters up to
// a space or a CJK character, or the CJK character alone.
size_t WordEnd(std::u16string_view t, size_t i) {
  size_t end = i + 1;
  if (!BreaksAround(t[i]))
    while (end < t.size() && !IsCollapsibleSpace(t[end]) && !BreaksAround(t[end])) ++end;
  return end;
}

// The next word of wrapping text `t` from *i on, past the spaces before it, with *i moved past
// it; empty at the end of the text.
std::u16string_view NextWord(std::u16string_view t, size_t* i) {
  while (*i < t.size() && IsCollapsibleSpace(t[*i])) ++*i;
  if (*i == t.size()) return {};
  const size_t start = *i;
  *i = WordEnd(t, start);
  return t.substr(start, *i - start);
}

int AttributeInt(const HtmlNode& node, std::string_view name, int fallback) {
  const std::string* v = node.Attribute(name);
  if (!v || v->empty()) return fallback;
  char* end = nullptr;
  const long n = std::strtol(v->c_str(), &end, 10);
  if (end == v->c_str()) return fallback;
  return static_cast<int>(std::clamp(n, 0L, 10000L));
}

std::string FontKey(const ComputedStyle& s) {
  std::string key = Utf16ToUtf8(s.face);
  key += '/';
  key += std::to_string(s.font_px);
  key += s.bold ? 'b' : '-';
  key += s.italic ? 'i' : '-';
  key += s.underline ? 'u' : '-';
  return key;
}

void Restyle(HtmlNode& node, const ComputedStyle& parent, const StyleSheet& sheet) {
  node.style = ComputeStyle(node, parent, sheet);
  for (auto& child : node.children) Restyle(*child, node.style, sheet);
}

}  // namespace

// One pass of layout over some nodes: the line being filled and where fragments go.
class LayoutContext {
 public:
  LayoutContext(HtmlLayout& layout, std::vector<Fragment>& out, std::vector<std::string>& images,
                std::vector<MarqueeBox>& marquees)
      : layout_(layout), out_(out), images_(images), marquees_(marquees) {}

  // Lays out `nodes` as the content of a box at x, y of the given width; returns the bottom.
  int Flow(const std::vector<const HtmlNode*>& nodes, int x, int y, int width, int align) {
    FlowState saved = std::move(flow_);
    flow_ = FlowState();
    flow_.x = x;
    flow_.width = width;
    flow_.align = align;
    flow_.y = y;
    for (const HtmlNode* node : nodes) FlowNode(*node);
    EndLine();
    EndFloats();
    const int bottom = flow_.y;
    flow_ = std::move(saved);
    return bottom;
  }

  // Lays out a block box at x, y in `width`; returns its bottom below its margin. With
  // `fitted_width`, a box of no given width is as wide as its content needs (at most `width`),
  // and *fitted_width gets its width with its margins.
  int Block(const HtmlNode& el, int x, int y, int width, int* fitted_width = nullptr) {
    const ComputedStyle& s = el.style;
    if (s.display == Display::kNone) return y;
    y += s.margin[0];
    const int bx = x + s.margin[3];
    int bw = std::max(0, width - s.margin[3] - s.margin[1]);
    if (s.width >= 0) bw = std::min(bw, s.width + s.padding[1] + s.padding[3]);
    if (s.width_percent >= 0) bw = bw * s.width_percent / 100;
    const bool given_width = s.width >= 0 || s.width_percent >= 0;
    if (fitted_width != nullptr && !given_width) {
      // Laid out at the whole width to learn how far its content reaches, then again at that.
      const size_t first = out_.size(), first_marquee = marquees_.size(),
                   first_image = images_.size();
      const int outer_reach = std::exchange(reach_, bx + s.padding[3]);
      BlockBox(el, bx, y, bw);
      const int fit = std::min(bw, reach_ - bx + s.padding[1]);
      reach_ = outer_reach;
      out_.resize(first);
      marquees_.resize(first_marquee);
      images_.resize(first_image);
      bw = std::max(0, fit);
    }
    if (fitted_width != nullptr) *fitted_width = bw + s.margin[3] + s.margin[1];
    if (given_width || fitted_width != nullptr) reach_ = std::max(reach_, bx + bw);
    return BlockBox(el, bx, y, bw) + s.margin[2];
  }

  // The box of Block inside its margins: at bx, y, bw wide; returns its bottom.
  int BlockBox(const HtmlNode& el, int bx, int y, int bw) {
    const ComputedStyle& s = el.style;
    size_t fill = static_cast<size_t>(-1);
    if (s.background != kNoColor) {
      fill = out_.size();
      Fragment f;
      f.kind = Fragment::Kind::kFill;
      f.color = s.background;
      out_.push_back(f);
    }
    int bottom;
    if (s.display == Display::kTable) {
      bottom = Table(el, bx, y, bw);
    } else if (el.Is("marquee")) {
      bottom = Marquee(el, bx, y, bw);
    } else if (el.Is("hr")) {
      Fragment f;
      f.kind = Fragment::Kind::kFill;
      f.color = kRuleColor;
      f.rect = RECT{bx, y + 1, bx + bw, y + 3};
      out_.push_back(f);
      reach_ = std::max(reach_, bx + bw);
      bottom = y + 4;
    } else {
      const int cx = bx + s.padding[3];
      const int cy = y + s.padding[0];
      const int cw = std::max(1, bw - s.padding[3] - s.padding[1]);
      if (s.display == Display::kListItem) Marker(el, cx, cy);
      bottom = Flow(Children(el), cx, cy, cw, s.text_align) + s.padding[2];
    }
    if (s.height >= 0) bottom = std::max(bottom, y + s.height);
    if (fill != static_cast<size_t>(-1)) out_[fill].rect = RECT{bx, y, bx + bw, bottom};
    return bottom;
  }

  // A marquee across lays its content out on one line as long as it needs; up or down, in the
  // box's width. The box is as high as the content unless a height is given.
  int Marquee(const HtmlNode& el, int x, int y, int width) {
    const std::string* direction = el.Attribute("direction");
    const std::string dir = direction ? Lower(*direction) : "left";
    MarqueeBox box;
    box.node = &el;
    box.vertical = dir == "up" || dir == "down";
    const size_t first = out_.size();
    const int content_bottom =
        Flow(Children(el), x, y, box.vertical ? width : kUnbounded, el.style.text_align);
    int right = x;
    const int start = box.vertical ? y : x;
    box.reach_from = box.reach_to = start;
    for (size_t i = first; i < out_.size(); ++i) {
      Fragment& f = out_[i];
      if (f.marquee < 0) f.marquee = static_cast<int>(marquees_.size());
      if (f.kind != Fragment::Kind::kFill && f.kind != Fragment::Kind::kFrame)
        right = std::max(right, static_cast<int>(f.rect.right));
      else
        f.rect.right = std::min(f.rect.right, static_cast<LONG>(x + width));
      const int from = box.vertical ? f.rect.top : f.rect.left;
      const int to = box.vertical ? f.rect.bottom : f.rect.right;
      if (i == first) box.reach_from = from, box.reach_to = to;
      box.reach_from = std::min(box.reach_from, from);
      box.reach_to = std::max(box.reach_to, to);
    }
    const int bottom = el.style.height >= 0 ? y + el.style.height : content_bottom;
    box.box = RECT{x, y, x + width, bottom};
    reach_ = std::max(reach_, x + width);
    box.extent = box.vertical ? content_bottom - y : right - x;
    marquees_.push_back(box);
    return bottom;
  }

  static std::vector<const HtmlNode*> Children(const HtmlNode& el) {
    std::vector<const HtmlNode*> nodes;
    nodes.reserve(el.children.size());
    for (const auto& child : el.children) nodes.push_back(child.get());
    return nodes;
  }

 private:
  struct Item {
    Fragment fragment;
    int x = 0;
    int width = 0;
    int ascent = 0;
    int descent = 0;
  };
  struct FlowState {
    int x = 0;
    int width = 0;
    int align = 0;
    int y = 0;
    std::vector<Item> line;
    int used = 0;
    bool space = false;  // collapsed white space waits before the next word
    int empty_height = 0;
    // The row of floats being filled: its top, how far its floats reach down, and how much of
    // the width the left and the right floats take.
    bool floats = false;
    int float_top = 0;
    int float_bottom = 0;
    int float_left = 0;
    int float_right = 0;
  };

  void FlowNode(const HtmlNode& node) {
    if (!node.IsElement()) {
      if (flow_.floats && IsAllSpace(node.text)) return;
      EndFloats();
      Text(node);
      return;
    }
    const ComputedStyle& s = node.style;
    if (s.display == Display::kNone) return;
    if (s.float_side != 0 && IsBlockLevel(node)) {
      Float(node);
      return;
    }
    if (IsBlockLevel(node) || node.Is("br") || s.display == Display::kInlineBox) EndFloats();
    if (IsBlockLevel(node)) {
      EndLine();
      flow_.y = Block(node, flow_.x, flow_.y, flow_.width);
      flow_.space = false;
      return;
    }
    if (node.Is("br")) {
      if (flow_.line.empty()) flow_.empty_height = std::max(flow_.empty_height, LineHeight(s));
      EndLine(true);
      return;
    }
    if (s.display == Display::kInlineBox) {
      InlineBox(node);
      return;
    }
    for (const auto& child : node.children) FlowNode(*child);
  }

  static bool IsAllSpace(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), IsCollapsibleSpace);
  }

  // A floated element: a block as wide as its content, set at the top of the row of floats
  // beside the ones before it (left ones from the left, right ones from the right), or below
  // them when the row has no room for it. What follows the floats in the flow starts below
  // them, and the flow's box reaches down past them.
  void Float(const HtmlNode& el) {
    EndLine();
    FlowState& f = flow_;
    if (!f.floats) {
      f.floats = true;
      f.float_top = f.float_bottom = f.y;
      f.float_left = f.float_right = 0;
    }
    const bool row_used = f.float_left > 0 || f.float_right > 0;
    if (el.style.clear && row_used) NextFloatRow();
    const size_t first = out_.size(), first_marquee = marquees_.size();
    int used = 0;
    const int bottom = Block(el, f.x, f.float_top, f.width, &used);
    int dy = 0;
    if ((f.float_left > 0 || f.float_right > 0) && f.float_left + used + f.float_right > f.width) {
      dy = f.float_bottom - f.float_top;
      NextFloatRow();
    }
    const bool left = el.style.float_side == 1;
    const int dx = left ? f.float_left : std::max(f.float_left, f.width - f.float_right - used);
    Shift(first, first_marquee, dx, dy);
    (left ? f.float_left : f.float_right) += used;
    f.float_bottom = std::max(f.float_bottom, bottom + dy);
    reach_ = std::max(reach_, f.x + f.float_left + f.float_right);
  }

  void NextFloatRow() {
    flow_.float_top = flow_.float_bottom;
    flow_.float_left = flow_.float_right = 0;
  }

  // Ends the row of floats: what follows starts below them.
  void EndFloats() {
    if (!flow_.floats) return;
    flow_.y = std::max(flow_.y, flow_.float_bottom);
    flow_.floats = false;
  }

  // Moves what was laid out from fragment `first` and marquee `first_marquee` on.
  void Shift(size_t first, size_t first_marquee, int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    for (size_t i = first; i < out_.size(); ++i) OffsetRect(&out_[i].rect, dx, dy);
    for (size_t i = first_marquee; i < marquees_.size(); ++i) {
      MarqueeBox& m = marquees_[i];
      OffsetRect(&m.box, dx, dy);
      const int along = m.vertical ? dy : dx;
      m.reach_from += along;
      m.reach_to += along;
    }
  }

  int LineHeight(const ComputedStyle& s) {
    const HtmlLayout::Font f = layout_.FontFor(s);
    return f.ascent + f.descent;
  }

  int Measure(const ComputedStyle& s, std::u16string_view text) {
    return layout_.MeasureWord(s, text);
  }

  // A space before nearly every word: looked up once per style rather than once per word.
  int SpaceWidth(const ComputedStyle& s) {
    if (&s != space_style_) {
      space_style_ = &s;
      space_width_ = Measure(s, u" ");
    }
    return space_width_;
  }

  // How many units of `text` fit in `room` pixels (at least one character).
  size_t Fit(const ComputedStyle& s, std::u16string_view text, int room) {
    HGDIOBJ old = SelectObject(layout_.measure_dc_, layout_.FontFor(s).font);
    INT fit = 0;
    SIZE size{0, 0};
    GetTextExtentExPointW(layout_.measure_dc_, text.data(), static_cast<int>(text.size()),
                          std::max(0, room), &fit, nullptr, &size);
    SelectObject(layout_.measure_dc_, old);
    size_t n = static_cast<size_t>(std::max(fit, 0));
    if (n == 0) n = (text.size() > 1 && IsSurrogateLead(text[0])) ? 2 : 1;
    if (n < text.size() && n > 1 && IsSurrogateLead(text[n - 1])) --n;
    return std::min(n, text.size());
  }

  // A rest of a broken word longer than this is not measured whole: it is sure to be broken
  // again (no line is that wide), and fitting the next line tells where.
  static constexpr size_t kShortWord = 512;

  // How many units of `word` start the line of `room` pixels, measuring a window that grows
  // until it holds more than the line.
  size_t FitLine(const ComputedStyle& s, std::u16string_view word, int room) {
    size_t window = 64;
    for (;;) {
      if (window >= word.size()) return Fit(s, word, room);
      if (IsSurrogateLead(word[window - 1])) ++window;
      const size_t n = Fit(s, word.substr(0, window), room);
      if (n < window) return n;
      window *= 2;
    }
  }

  void Text(const HtmlNode& node) {
    const ComputedStyle& s = node.style;
    const std::u16string& t = node.text;
    if (s.pre) {
      size_t start = 0;
      for (size_t i = 0; i <= t.size(); ++i) {
        if (i < t.size() && t[i] != u'\n') continue;
        std::u16string piece = t.substr(start, i - start);
        std::replace(piece.begin(), piece.end(), u'\t', u' ');
        piece.erase(std::remove(piece.begin(), piece.end(), u'\r'), piece.end());
        if (!piece.empty()) Word(node, s, piece, false);
        if (i < t.size()) {
          if (flow_.line.empty()) flow_.empty_height = std::max(flow_.empty_height, LineHeight(s));
          EndLine(true);
        }
        start = i + 1;
      }
      return;
    }
    layout_.MeasureWords(s, t, &word_widths_);
    size_t word = 0;
    size_t i = 0;
    while (i < t.size()) {
      if (IsCollapsibleSpace(t[i])) {
        flow_.space = true;
        ++i;
        continue;
      }
      const size_t end = WordEnd(t, i);
      Word(node, s, std::u16string_view(t).substr(i, end - i), !s.nowrap, word_widths_[word++]);
      i = end;
    }
  }

  // `known`: the word's width when it was measured already, else -1.
  void Word(const HtmlNode& node, const ComputedStyle& s, std::u16string_view word, bool wrap,
            int known = -1) {
    int space = (flow_.space && !flow_.line.empty()) ? SpaceWidth(s) : 0;
    flow_.space = false;
    // A long word that will be broken is not measured whole: past about two million pixels its
    // width does not fit the text library's units (it came back as nothing, and the word was
    // laid out on one line of that width).
    constexpr int kTooWide = std::numeric_limits<int>::max() / 4;
    int width = wrap && word.size() > kShortWord ? kTooWide : known >= 0 ? known : Measure(s, word);
    if (width < 0) width = kTooWide;
    if (wrap && !flow_.line.empty() && flow_.used + space + width > flow_.width) {
      EndLine();
      space = 0;
    }
    // A word longer than a whole line is broken where the line ends. Each line is fitted in a
    // window of the word a little longer than the line, never in the whole rest of it, so
    // that breaking costs time in proportion to the word's length.
    while (wrap && flow_.line.empty() && width > flow_.width && word.size() > 1) {
      const size_t n = FitLine(s, word, flow_.width);
      if (n >= word.size()) {
        width = Measure(s, word);
        break;
      }
      Place(node, s, word.substr(0, n), Measure(s, word.substr(0, n)), 0);
      EndLine();
      word.remove_prefix(n);
      width = word.size() <= kShortWord ? Measure(s, word) : std::numeric_limits<int>::max();
      if (width <= flow_.width) break;
    }
    Place(node, s, word, width, space);
  }

  // Words of one text on one line are drawn together, up to this many characters a fragment:
  // a text the text library has never drawn costs it in proportion to its new glyphs, and a
  // paint makes texts ready one at a time within its budget (HtmlView), so none may cost more
  // than a part of a frame. The words keep their measured places, so the line looks the same.
  static constexpr size_t kMostFragmentChars = 16;

  void Place(const HtmlNode& node, const ComputedStyle& s, std::u16string_view text, int width,
             int space) {
    if (!flow_.line.empty()) {
      Item& last = flow_.line.back();
      if (last.fragment.kind == Fragment::Kind::kText && last.fragment.node == &node &&
          last.fragment.text.size() + (space ? 1 : 0) + text.size() <= kMostFragmentChars) {
        if (space) last.fragment.text += u' ';
        last.fragment.text.append(text);
        last.width += space + width;
        flow_.used += space + width;
        return;
      }
    }
    const HtmlLayout::Font f = layout_.FontFor(s);
    Item item;
    item.fragment.kind = Fragment::Kind::kText;
    item.fragment.node = &node;
    item.fragment.style = &s;
    if (space) item.fragment.text = u" ";
    item.fragment.text.append(text);
    item.x = flow_.used;
    item.width = space + width;
    item.ascent = f.ascent;
    item.descent = f.descent;
    flow_.used += item.width;
    flow_.line.push_back(std::move(item));
  }

  void InlineBox(const HtmlNode& el) {
    const ComputedStyle& s = el.style;
    Item item;
    item.fragment.node = &el;
    item.fragment.style = &s;
    int w = 0, h = 0;
    if (el.Is("img")) {
      item.fragment.kind = Fragment::Kind::kImage;
      const std::string* src = el.Attribute("src");
      SIZE natural{0, 0};
      const ImageFit fit = ImageFitOf(s);
      if (src && !src->empty()) {
        images_.push_back(*src);
        if (layout_.images_ && !layout_.images_->ImageSize(*src, fit, &natural))
          natural = SIZE{0, 0};
      }
      const SIZE shown = fit.Shown(natural);
      w = shown.cx;
      h = shown.cy;
    } else {
      item.fragment.kind = Fragment::Kind::kField;
      const std::string* type = el.Attribute("type");
      const std::string kind = type ? *type : "text";
      const int line = LineHeight(s);
      if (el.Is("input") && kind == "hidden") return;
      if (el.Is("input") && (kind == "checkbox" || kind == "radio")) {
        w = h = 13;
      } else if (el.Is("input") && (kind == "submit" || kind == "button" || kind == "reset")) {
        item.fragment.text = el.value.empty() ? u"Submit" : el.value;
        w = Measure(s, item.fragment.text) + 12;
        h = line + 6;
      } else if (el.Is("textarea")) {
        item.fragment.text = el.value;
        w = AttributeInt(el, "cols", 20) * 8 + 6;
        h = AttributeInt(el, "rows", 2) * line + 6;
      } else if (el.Is("select")) {
        for (const auto& child : el.children)
          if (child->Is("option")) {
            item.fragment.text = child->InnerText();
            break;
          }
        w = Measure(s, item.fragment.text) + 24;
        h = line + 6;
      } else if (el.Is("button")) {
        item.fragment.text = el.InnerText();
        w = Measure(s, item.fragment.text) + 12;
        h = line + 6;
      } else if (el.Is("iframe")) {
        w = 300;
        h = 150;
      } else {  // text fields
        item.fragment.text = el.value;
        w = AttributeInt(el, "size", 20) * 7 + 6;
        h = line + 6;
      }
      if (s.width >= 0) w = s.width;
      if (s.height >= 0) h = s.height;
    }
    w = std::clamp(w, 0, 10000);
    h = std::clamp(h, 0, 10000);
    int space =
        (flow_.space && !flow_.line.empty()) ? Measure(el.parent ? el.parent->style : s, u" ") : 0;
    flow_.space = false;
    if (!flow_.line.empty() && flow_.used + space + w > flow_.width) {
      EndLine();
      space = 0;
    }
    item.x = flow_.used + space;
    item.width = w;
    item.ascent = h;
    item.descent = 0;
    flow_.used += space + w;
    flow_.line.push_back(std::move(item));
  }

  void Marker(const HtmlNode& li, int x, int y) {
    std::u16string mark = u"\u2022";
    if (li.parent && li.parent->Is("ol")) {
      int n = 1;
      for (const auto& sibling : li.parent->children) {
        if (sibling.get() == &li) break;
        if (sibling->Is("li")) ++n;
      }
      mark = Utf8ToUtf16(std::to_string(n) + ".");
    }
    Fragment f;
    f.kind = Fragment::Kind::kText;
    f.style = &li.style;
    f.node = nullptr;
    f.text = mark;
    const int w = Measure(li.style, mark);
    f.rect = RECT{x - w - 6, y, x - 6, y + LineHeight(li.style)};
    out_.push_back(f);
  }

  // Ends the current line; `forced` (a <br>) ends it even when it is empty.
  void EndLine(bool forced = false) {
    FlowState& f = flow_;
    if (f.line.empty()) {
      if (forced) f.y += f.empty_height;
      f.empty_height = 0;
      f.used = 0;
      f.space = false;
      return;
    }
    int ascent = 0, descent = 0;
    for (const Item& item : f.line) {
      ascent = std::max(ascent, item.ascent);
      descent = std::max(descent, item.descent);
    }
    int offset = 0;
    if (f.align == 1) offset = std::max(0, (f.width - f.used) / 2);
    if (f.align == 2) offset = std::max(0, f.width - f.used);
    reach_ = std::max(reach_, f.x + f.used);
    for (Item& item : f.line) {
      const int left = f.x + offset + item.x;
      const int top = f.y + ascent - item.ascent;
      item.fragment.rect = RECT{left, top, left + item.width, top + item.ascent + item.descent};
      out_.push_back(std::move(item.fragment));
    }
    f.y += ascent + descent;
    f.line.clear();
    f.used = 0;
    f.space = false;
    f.empty_height = 0;
  }

  int Table(const HtmlNode& table, int x, int y, int width) {
    std::vector<const HtmlNode*> rows;
    for (const auto& child : table.children) {
      if (child->Is("tr")) rows.push_back(child.get());
      if (child->Is("thead") || child->Is("tbody") || child->Is("tfoot"))
        for (const auto& row : child->children)
          if (row->Is("tr")) rows.push_back(row.get());
    }
    const int border = AttributeInt(table, "border", 0) > 0 ? 1 : 0;
    const int spacing = AttributeInt(table, "cellspacing", 2);
    const int padding = AttributeInt(table, "cellpadding", 1);
    size_t columns = 0;
    std::vector<std::vector<const HtmlNode*>> cells(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      for (const auto& cell : rows[r]->children)
        if (cell->Is("td") || cell->Is("th")) cells[r].push_back(cell.get());
      columns = std::max(columns, cells[r].size());
    }
    if (columns == 0) return y;
    const int inner = std::max(0, width - 2 * border - spacing * static_cast<int>(columns + 1));
    // Column widths: the first width given in a column, the rest shared equally.
    std::vector<int> widths(columns, -1);
    for (const auto& row : cells)
      for (size_t c = 0; c < row.size(); ++c) {
        if (widths[c] >= 0) continue;
        const ComputedStyle& s = row[c]->style;
        if (s.width >= 0)
          widths[c] = s.width;
        else if (s.width_percent >= 0)
          widths[c] = inner * s.width_percent / 100;
      }
    int fixed = 0, open_columns = 0;
    for (int w : widths) w >= 0 ? fixed += w : ++open_columns;
    if (fixed > inner) {  // too wide: scale the given widths down
      for (int& w : widths)
        if (w >= 0) w = fixed ? w * inner / fixed : 0;
      fixed = inner;
    }
    for (int& w : widths)
      if (w < 0) w = open_columns ? (inner - fixed) / open_columns : 0;

    int cy = y + border + spacing;
    for (size_t r = 0; r < rows.size(); ++r) {
      const size_t row_start = out_.size();
      int cx = x + border + spacing;
      int row_height = 0;
      struct Placed {
        size_t first, end;
        int x, w, h;
        const HtmlNode* cell;
      };
      std::vector<Placed> placed;
      for (size_t c = 0; c < cells[r].size(); ++c) {
        const HtmlNode* cell = cells[r][c];
        const int cw = widths[c];
        const size_t first = out_.size();
        const int content_bottom = Flow(Children(*cell), cx + padding, 0,
                                        std::max(1, cw - 2 * padding), cell->style.text_align);
        int h = content_bottom + 2 * padding;
        if (cell->style.height >= 0) h = std::max(h, cell->style.height);
        placed.push_back(Placed{first, out_.size(), cx, cw, h, cell});
        row_height = std::max(row_height, h);
        cx += cw + spacing;
      }
      // Move each cell's content to the row, centred unless valign=top/bottom, behind a fill.
      std::vector<Fragment> row_fragments;
      for (const Placed& p : placed) {
        const ComputedStyle& s = p.cell->style;
        COLORREF fill = s.background != kNoColor ? s.background : rows[r]->style.background;
        const RECT cell_rect{p.x, cy, p.x + p.w, cy + row_height};
        if (fill != kNoColor) {
          Fragment f;
          f.kind = Fragment::Kind::kFill;
          f.color = fill;
          f.rect = cell_rect;
          row_fragments.push_back(f);
        }
        if (border) {
          Fragment f;
          f.kind = Fragment::Kind::kFrame;
          f.color = kFieldBorder;
          f.rect = cell_rect;
          row_fragments.push_back(f);
        }
        const std::string* valign = p.cell->Attribute("valign");
        int shift = cy + padding + (row_height - p.h) / 2;
        if (valign && *valign == "top") shift = cy + padding;
        if (valign && *valign == "bottom") shift = cy + padding + row_height - p.h;
        for (size_t i = p.first; i < p.end; ++i) {
          Fragment f = std::move(out_[i]);
          f.rect.top += shift;
          f.rect.bottom += shift;
          row_fragments.push_back(std::move(f));
        }
      }
      out_.resize(row_start);
      for (auto& f : row_fragments) out_.push_back(std::move(f));
      cy += row_height + spacing;
    }
    const int bottom = cy + border;
    reach_ = std::max(reach_, x + width);
    if (border) {
      Fragment f;
      f.kind = Fragment::Kind::kFrame;
      f.color = kFieldBorder;
      f.rect = RECT{x, y, x + width, bottom};
      out_.push_back(f);
    }
    return bottom;
  }

  static constexpr int kUnbounded = 1 << 20;

  HtmlLayout& layout_;
  std::vector<Fragment>& out_;
  std::vector<std::string>& images_;
  std::vector<MarqueeBox>& marquees_;
  FlowState flow_;
  // How far right the content laid out reaches (lines as if left-aligned, boxes of a width),
  // for a box as wide as its content.
  int reach_ = 0;
  std::vector<int> word_widths_;  // of the text node being laid out, in order
  const ComputedStyle* space_style_ = nullptr;
  int space_width_ = 0;
};

HtmlLayout::WidthTable& HtmlLayout::ThreadWidths() {
  thread_local WidthTable widths;
  return widths;
}

HtmlLayout::HtmlLayout(ImageSource* images)
    : images_(images), measure_dc_(CreateCompatibleDC(nullptr)), widths_(ThreadWidths()) {}

HtmlLayout::~HtmlLayout() {
  for (auto& [key, cached] : fonts_) DeleteObject(cached.font.font);
  DeleteDC(measure_dc_);
}

HtmlLayout::Font HtmlLayout::FontFor(const ComputedStyle& s) const {
  std::string key = FontKey(s);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) {
    recent_fonts_.splice(recent_fonts_.begin(), recent_fonts_, it->second.recent);
    return it->second.font;
  }
  LOGFONTW lf{};
  lf.lfHeight = -std::max(1, s.font_px);
  lf.lfWeight = s.bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = s.italic ? 1 : 0;
  lf.lfUnderline = s.underline ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  const size_t n = std::min<size_t>(s.face.size(), LF_FACESIZE - 1);
  std::memcpy(lf.lfFaceName, s.face.data(), n * sizeof(char16_t));
  Font font;
  font.font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(measure_dc_, font.font);
  TEXTMETRICW tm{};
  if (GetTextMetricsW(measure_dc_, &tm)) {
    font.ascent = tm.tmAscent;
    font.descent = tm.tmDescent;
  } else {
    font.ascent = s.font_px;
    font.descent = s.font_px / 4;
  }
  SelectObject(measure_dc_, old);
  while (fonts_.size() >= kMaxFonts && !recent_fonts_.empty()) {
    auto last = fonts_.find(recent_fonts_.back());
    DeleteObject(last->second.font.font);
    fonts_.erase(last);
    recent_fonts_.pop_back();
  }
  recent_fonts_.push_front(key);
  fonts_.emplace(std::move(key), CachedFont{font, recent_fonts_.begin()});
  return font;
}

namespace {

std::u16string FontWidthsKey(const ComputedStyle& s) {
  std::u16string key = s.face;
  key += u'\1';
  key += static_cast<char16_t>(s.font_px & 0xFFFF);
  key += static_cast<char16_t>((s.bold ? 1 : 0) | (s.italic ? 2 : 0) | (s.underline ? 4 : 0));
  return key;
}

}  // namespace

HtmlLayout::WordWidths& HtmlLayout::WidthsOf(const ComputedStyle& s) {
  return widths_.fonts[FontWidthsKey(s)];
}

HtmlLayout::WordWidths& HtmlLayout::Keep(const ComputedStyle& s,
                                         const std::vector<std::u16string_view>& words,
                                         const std::vector<int>& measured) {
  if (widths_.words + words.size() > kMaxWidths) widths_ = WidthTable();
  WordWidths& table = WidthsOf(s);
  for (size_t i = 0; i < words.size() && i < measured.size(); ++i)
    if (table.emplace(std::u16string(words[i]), measured[i]).second) ++widths_.words;
  return table;
}

const HtmlLayout::WordWidths* HtmlLayout::MeasureTogether(
    const ComputedStyle& s, const std::vector<std::u16string_view>& words,
    std::vector<int>* measured) {
  HGDIOBJ old = SelectObject(measure_dc_, FontFor(s).font);
  const bool ok = gdi::MeasureTextWidths(measure_dc_, words, measured);
  SelectObject(measure_dc_, old);
  if (!ok) return nullptr;
  words_measured_ += words.size();
  return &Keep(s, words, *measured);
}

void HtmlLayout::MeasureWords(const ComputedStyle& s, std::u16string_view text,
                              std::vector<int>* widths) {
  widths->clear();
  // Words measured together, at most this many at a time (a bounded text for the library).
  constexpr size_t kBatch = 256;
  const WordWidths* table = &WidthsOf(s);
  std::vector<std::u16string_view> words;
  // Each word to measure, with the places in `widths` that wait for it.
  std::unordered_map<std::u16string_view, std::vector<size_t>> waiting;
  std::vector<const std::vector<size_t>*> order;
  auto measure = [&] {
    if (words.empty()) return;
    std::vector<int> measured;
    if (const WordWidths* kept = MeasureTogether(s, words, &measured)) {
      for (size_t i = 0; i < words.size(); ++i)
        for (size_t at : *order[i]) (*widths)[at] = measured[i];
      table = kept;
    }
    words.clear();
    order.clear();
    waiting.clear();
  };
  size_t i = 0;
  for (std::u16string_view word; !(word = NextWord(text, &i)).empty();) {
    widths->push_back(-1);
    if (word.size() > kKeptWord) continue;  // measured alone, not kept
    if (const auto found = table->find(word); found != table->end()) {
      widths->back() = found->second;
      continue;
    }
    auto [it, fresh] = waiting.try_emplace(word);
    it->second.push_back(widths->size() - 1);
    if (!fresh) continue;
    words.push_back(word);
    order.push_back(&it->second);
    if (words.size() == kBatch) measure();
  }
  measure();
}

bool HtmlLayout::MeasureNewWords(const ComputedStyle& s, std::u16string_view text,
                                 size_t* new_words, const GoOn& go_on) {
  const WordWidths& table = WidthsOf(s);
  std::vector<std::u16string_view> words;
  std::unordered_set<std::u16string_view> seen;
  bool all = true;
  size_t i = 0;
  for (std::u16string_view word; !(word = NextWord(text, &i)).empty();) {
    if (word.size() > kKeptWord || seen.count(word) || table.count(word)) continue;
    if (words.size() == *new_words) {
      all = false;
      break;
    }
    seen.insert(word);
    words.push_back(word);
  }
  std::vector<int> measured;
  std::vector<std::u16string_view> batch;
  for (size_t from = 0; from < words.size(); from += batch.size()) {
    const size_t end = std::min(words.size(), from + kMeasureBatch);
    if (go_on && !go_on(Step::kMeasure, end - from)) return false;
    batch.assign(words.begin() + static_cast<std::ptrdiff_t>(from),
                 words.begin() + static_cast<std::ptrdiff_t>(end));
    // Not measured, they are measured where they are laid out.
    if (!MeasureTogether(s, batch, &measured)) return true;
    *new_words -= batch.size();
  }
  return all;
}

bool HtmlLayout::MeasureAhead(const HtmlDocument& doc, size_t child, size_t* new_words,
                              const GoOn& go_on, size_t* chars) {
  *chars = 0;
  // More than the table keeps would push out what was measured ahead before it is used.
  if (ahead_words_ > kMaxWidths / 4) return true;
  const HtmlNode& body = doc.body();
  std::vector<const HtmlNode*> nodes;
  if (IsBlockLevel(*body.children[child])) {
    nodes.push_back(body.children[child].get());
  } else {
    for (size_t c = child; c < body.children.size() && !IsBlockLevel(*body.children[c]); ++c) {
      const HtmlNode* node = body.children[c].get();
      nodes.push_back(node);
      if (node->Is("br") && node->style.display != Display::kNone) break;
    }
  }
  const size_t before = *new_words;
  bool all = true;
  while (!nodes.empty() && all) {
    const HtmlNode* node = nodes.back();
    nodes.pop_back();
    if (node->IsElement()) {
      if (node->style.display == Display::kNone) continue;
      for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
        nodes.push_back(it->get());
      continue;
    }
    *chars += node->text.size();
    if (!node->style.pre) all = MeasureNewWords(node->style, node->text, new_words, go_on);
  }
  ahead_words_ += before - *new_words;
  return all;
}

int HtmlLayout::MeasureWord(const ComputedStyle& s, std::u16string_view text) {
  if (text.empty()) return 0;
  // Rests of long broken words are measured once and would only crowd the table.
  const bool keep = text.size() <= kKeptWord;
  if (keep) {
    const WordWidths& table = WidthsOf(s);
    const auto found = table.find(text);
    if (found != table.end()) return found->second;
  }
  HGDIOBJ old = SelectObject(measure_dc_, FontFor(s).font);
  SIZE size{0, 0};
  GetTextExtentPoint32W(measure_dc_, text.data(), static_cast<int>(text.size()), &size);
  SelectObject(measure_dc_, old);
  ++words_measured_;
  if (keep) Keep(s, {text}, {static_cast<int>(size.cx)});
  return size.cx;
}

bool HtmlLayout::UpdateSome(HtmlDocument& doc, int width, size_t new_words, const GoOn& go_on) {
  width = std::max(width, 1);
  HtmlNode& body = doc.body();
  if (width != width_ || doc.restyle_all()) {
    blocks_.clear();
    dirty_images_.clear();
    width_ = width;
    ComputedStyle root;
    Restyle(body, root, doc.style_sheet());
    background_ = body.style.background != kNoColor ? body.style.background : 0xFFFFFF;
    const ComputedStyle& s = body.style;
    content_left_ = s.margin[3] + s.padding[3];
    content_top_ = s.margin[0] + s.padding[0];
    content_width_ = std::max(1, width - content_left_ - s.margin[1] - s.padding[1]);
    bottom_space_ = s.margin[2] + s.padding[2];
    LayOutFrom(doc, 0);
  } else {
    size_t first = doc.first_dirty_child();
    // A picture that arrived changes the blocks that show it.
    for (const std::string& src : dirty_images_) {
      for (const Block& b : blocks_) {
        if (b.first_child >= first) break;
        if (std::find(b.images.begin(), b.images.end(), src) != b.images.end()) {
          first = b.first_child;
          break;
        }
      }
    }
    dirty_images_.clear();
    if (first != HtmlDocument::kNoChange)
      for (size_t i = first; i < body.children.size(); ++i)
        Restyle(*body.children[i], body.style, doc.style_sheet());
    // The block that holds the first changed child, or the inline run it continues.
    size_t from = blocks_.size() + 1;  // none
    if (first != HtmlDocument::kNoChange) {
      from = BlockOfChild(first);
      if (from > 0 && blocks_[from - 1].inline_run && !blocks_[from - 1].ends_line &&
          blocks_[from - 1].end_child == first)
        --from;
    }
    // Older children a new style rule reaches: their blocks again, in place.
    size_t last_block = static_cast<size_t>(-1);
    for (size_t child : doc.restyle_children()) {
      if (child >= body.children.size() || (first != HtmlDocument::kNoChange && child >= first))
        break;
      Restyle(*body.children[child], body.style, doc.style_sheet());
      const size_t k = BlockOfChild(child);
      if (k == last_block || k >= blocks_.size() || k >= from) continue;
      last_block = k;
      if (!RelayBlock(doc, k)) {
        from = k;
        for (size_t rest : doc.restyle_children())
          if (rest > child && rest < body.children.size())
            Restyle(*body.children[rest], body.style, doc.style_sheet());
        break;
      }
    }
    // Children left without blocks by a removal, or waiting for their words.
    if (std::exchange(relayout_, false) || waiting_) from = std::min(from, blocks_.size());
    if (from <= blocks_.size()) LayOutFrom(doc, from, new_words, go_on);
  }
  relayout_ = false;
  doc.MarkClean();
  return !waiting_;
}

void HtmlLayout::ImageChanged(const std::string& src) { dirty_images_.push_back(src); }

HtmlLayout::Removed HtmlLayout::RemoveChildren(size_t from, size_t end) {
  Removed removed;
  if (end <= from) return removed;
  ahead_words_ = 0;  // the block that waits may be among those that go
  waiting_child_ = static_cast<size_t>(-1);
  const size_t count = end - from;
  size_t first = BlockOfChild(from);
  removed.first_block = first;
  if (first >= blocks_.size()) return removed;  // not laid out yet
  size_t stop = first;
  while (stop < blocks_.size() && blocks_[stop].first_child < end) ++stop;
  const int top = blocks_[first].top;
  const int below =
      stop < blocks_.size() ? blocks_[stop].top : blocks_[stop - 1].top + blocks_[stop - 1].height;
  removed.height = below - top;
  // Blocks that do not fall apart at the bounds, or that would join the run above: laid out
  // again from there (what stays of them is styled already).
  const bool split = blocks_[first].first_child < from || blocks_[stop - 1].end_child > end;
  const bool joins = first > 0 && stop < blocks_.size() && blocks_[first - 1].inline_run &&
                     !blocks_[first - 1].ends_line && blocks_[stop].inline_run;
  if (split || joins) {
    if (joins) --first;
    removed.first_block = first;
    removed.blocks = blocks_.size() - first;
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(first), blocks_.end());
    relayout_ = true;
    first_changed_ = std::min(first_changed_, first);
    return removed;
  }
  removed.blocks = stop - first;
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                blocks_.begin() + static_cast<std::ptrdiff_t>(stop));
  for (size_t i = first; i < blocks_.size(); ++i) {
    Block& b = blocks_[i];
    b.first_child -= count;
    b.end_child -= count;
    b.top -= removed.height;
  }
  height_ -= removed.height;
  if (first_changed_ != static_cast<size_t>(-1) && first_changed_ >= first)
    first_changed_ = first_changed_ >= stop ? first_changed_ - removed.blocks : first;
  return removed;
}

std::vector<size_t> HtmlLayout::MarqueeBlocks() const {
  std::vector<size_t> found;
  for (size_t i = 0; i < blocks_.size(); ++i)
    if (!blocks_[i].marquees.empty()) found.push_back(i);
  return found;
}

size_t HtmlLayout::BlockOfChild(size_t child) const {
  return static_cast<size_t>(
      std::upper_bound(blocks_.begin(), blocks_.end(), child,
                       [](size_t c, const Block& b) { return c < b.end_child; }) -
      blocks_.begin());
}

HtmlLayout::Block HtmlLayout::BuildBlock(const HtmlDocument& doc, size_t child, int top) {
  const HtmlNode& body = doc.body();
  Block block;
  block.first_child = child;
  block.top = top;
  LayoutContext context(*this, block.fragments, block.images, block.marquees);
  const HtmlNode& first = *body.children[child];
  int bottom;
  if (IsBlockLevel(first)) {
    block.end_child = child + 1;
    bottom = context.Block(first, content_left_, 0, content_width_);
  } else {
    std::vector<const HtmlNode*> run;
    while (child < body.children.size() && !IsBlockLevel(*body.children[child])) {
      const HtmlNode* node = body.children[child++].get();
      run.push_back(node);
      // After a line break the flow starts afresh, as the next block does.
      if (node->Is("br") && node->style.display != Display::kNone) {
        block.ends_line = true;
        break;
      }
    }
    block.end_child = child;
    block.inline_run = true;
    bottom = context.Flow(run, content_left_, 0, content_width_, body.style.text_align);
  }
  block.height = std::max(0, bottom);
  // A block is kept for as long as its lines are in the document (a chat view keeps hundreds):
  // it keeps no room to grow, neither in its fragments nor in their texts.
  block.fragments.shrink_to_fit();
  for (Fragment& f : block.fragments) f.text.shrink_to_fit();
  ++layouts_done_;
  return block;
}

bool HtmlLayout::RelayBlock(const HtmlDocument& doc, size_t k) {
  Block& old = blocks_[k];
  Block block = BuildBlock(doc, old.first_child, old.top);
  if (block.end_child != old.end_child || block.inline_run != old.inline_run ||
      block.ends_line != old.ends_line)
    return false;
  const int moved = block.height - old.height;
  old = std::move(block);
  first_changed_ = std::min(first_changed_, k);
  if (moved != 0) {
    for (size_t i = k + 1; i < blocks_.size(); ++i) blocks_[i].top += moved;
    height_ += moved;
  }
  return true;
}

void HtmlLayout::LayOutFrom(HtmlDocument& doc, size_t k, size_t new_words, const GoOn& go_on) {
  const HtmlNode& body = doc.body();
  size_t child = k < blocks_.size() ? blocks_[k].first_child
                                    : (blocks_.empty() ? 0 : blocks_.back().end_child);
  if (k < blocks_.size())
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(k), blocks_.end());
  first_changed_ = std::min(first_changed_, blocks_.size());
  int y = blocks_.empty() ? content_top_ : blocks_.back().top + blocks_.back().height;
  // A block that waited for new words still waits when none may be measured: the view's next
  // slice looks at it again, and a paint or a scroll meanwhile does not read all of its words.
  const bool waited = std::exchange(waiting_, false) && child == waiting_child_;
  while (child < body.children.size()) {
    size_t chars = 0;
    if (new_words != kNoBound && ((new_words == 0 && waited && child == waiting_child_) ||
                                  !MeasureAhead(doc, child, &new_words, go_on, &chars) ||
                                  (go_on && !go_on(Step::kBuild, chars)))) {
      waiting_ = true;
      waiting_child_ = child;
      break;
    }
    Block block = BuildBlock(doc, child, y);
    ahead_words_ = 0;
    child = block.end_child;
    y += block.height;
    blocks_.push_back(std::move(block));
  }
  height_ = y + bottom_space_;
}

std::vector<int> HtmlLayout::CharacterEdges(const Fragment& f) const {
  std::vector<int> edges(f.text.size(), 0);
  if (f.kind != Fragment::Kind::kText || f.text.empty() || !f.style) return edges;
  HGDIOBJ old = SelectObject(measure_dc_, FontFor(*f.style).font);
  INT fit = 0;
  SIZE size{0, 0};
  GetTextExtentExPointW(measure_dc_, f.text.data(), static_cast<int>(f.text.size()), 0, &fit,
                        edges.data(), &size);
  SelectObject(measure_dc_, old);
  return edges;
}

void HtmlLayout::DrawFragment(HDC dc, const Fragment& f, const RECT& r, const RECT& picked,
                              HDC* image_dc) const {
  switch (f.kind) {
    case Fragment::Kind::kFill: {
      HBRUSH brush = CreateSolidBrush(f.color);
      FillRect(dc, &r, brush);
      DeleteObject(brush);
      break;
    }
    case Fragment::Kind::kFrame: {
      HBRUSH brush = CreateSolidBrush(f.color);
      FrameRect(dc, &r, brush);
      DeleteObject(brush);
      break;
    }
    case Fragment::Kind::kText: {
      // Outside what is being painted (a picture's place, say) the text stays as it was drawn;
      // its ink may stand out of its box by up to half its height at the sides.
      RECT ink = r;
      InflateRect(&ink, (r.bottom - r.top) / 2 + 1, 1);
      if (!RectVisible(dc, &ink)) break;
      HGDIOBJ old = SelectObject(dc, FontFor(*f.style).font);
      SetTextColor(dc, f.style->color);
      TextOutW(dc, r.left, r.top, f.text.data(), static_cast<int>(f.text.size()));
      if (picked.right > picked.left) {
        SetTextColor(dc, kSelectedTextColor);
        ExtTextOutW(dc, r.left, r.top, ETO_CLIPPED, &picked, f.text.data(),
                    static_cast<UINT>(f.text.size()), nullptr);
      }
      SelectObject(dc, old);
      break;
    }
    case Fragment::Kind::kImage: {
      const std::string* src = f.node->Attribute("src");
      SIZE size{0, 0};
      HBITMAP bitmap =
          (src && images_)
              ? images_->FindImage(*src, (f.style ? ImageFitOf(*f.style) : ImageFit()), &size)
              : nullptr;
      if (!bitmap && src && images_ && r.right > r.left && r.bottom > r.top &&
          images_->ImageRefused(*src)) {
        DrawPicturePlaceholder(dc, r);
        break;
      }
      if (!bitmap || size.cx <= 0 || size.cy <= 0 || r.right <= r.left || r.bottom <= r.top) break;
      // Asked for all the same: a picture in view counts as shown (see HtmlView::TrimImages).
      if (!RectVisible(dc, &r)) break;
      // A paint drawn in bands blends a picture cut by a band's edge part by part: it counts
      // once a paint, with the part that holds its lowest row.
      RECT clip{};
      if (GetClipBox(dc, &clip) == NULLREGION || r.bottom <= clip.bottom) ++images_drawn_;
      if (!*image_dc) *image_dc = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(*image_dc, bitmap);
      BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      AlphaBlend(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, *image_dc, 0, 0, size.cx,
                 size.cy, blend);
      SelectObject(*image_dc, old);
      break;
    }
    case Fragment::Kind::kField: {
      HBRUSH white = CreateSolidBrush(0xFFFFFF);
      FillRect(dc, &r, white);
      DeleteObject(white);
      HBRUSH grey = CreateSolidBrush(kFieldBorder);
      FrameRect(dc, &r, grey);
      DeleteObject(grey);
      if (!f.text.empty() || !f.node->value.empty()) {
        const std::u16string& label = f.node->value.empty() ? f.text : f.node->value;
        HGDIOBJ old = SelectObject(dc, FontFor(*f.style).font);
        SetTextColor(dc, f.style->color);
        RECT inner{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
        ExtTextOutW(dc, inner.left, inner.top, ETO_CLIPPED, &inner, label.data(),
                    static_cast<UINT>(label.size()), nullptr);
        SelectObject(dc, old);
      }
      break;
    }
  }
}

bool HtmlLayout::PaintMarqueeContent(HDC dc, size_t block, size_t index, POINT at) const {
  if (block >= blocks_.size() || index >= blocks_[block].marquees.size()) return false;
  const MarqueeBox& m = blocks_[block].marquees[index];
  const int top = blocks_[block].top;
  const RECT box{m.box.left, m.box.top + top, m.box.right, m.box.bottom + top};
  auto meets_box = [&](RECT r) {
    RECT both{};
    return IntersectRect(&both, &r, &box) != FALSE;
  };
  for (size_t b = 0; b < blocks_.size(); ++b) {
    const Block& other = blocks_[b];
    for (const Fragment& f : other.fragments) {
      if (b == block && f.marquee == static_cast<int>(index)) {
        if (f.kind == Fragment::Kind::kImage || f.kind == Fragment::Kind::kField) return false;
        continue;
      }
      RECT r{};
      if (f.marquee >= 0 && static_cast<size_t>(f.marquee) < other.marquees.size()) {
        r = other.marquees[static_cast<size_t>(f.marquee)].box;  // moves anywhere in its box
      } else {
        r = f.rect;
        // A slanted or overhanging glyph's ink may stand out of its text's box at the sides;
        // a line's height takes in the font's ascent and descent.
        if (f.kind == Fragment::Kind::kText) InflateRect(&r, (r.bottom - r.top) / 2, 0);
      }
      OffsetRect(&r, 0, other.top);
      if (meets_box(r)) return false;
    }
  }
  SetBkMode(dc, TRANSPARENT);
  HDC image_dc = nullptr;
  for (const Fragment& f : blocks_[block].fragments) {
    if (f.marquee != static_cast<int>(index)) continue;
    RECT r = f.rect;
    OffsetRect(&r, at.x - m.box.left, at.y - m.box.top);
    DrawFragment(dc, f, r, RECT{0, 0, 0, 0}, &image_dc);
  }
  if (image_dc) DeleteDC(image_dc);
  return true;
}

void HtmlLayout::Paint(HDC dc, int scroll_y, const RECT& view, const RECT& dirty,
                       TextPoint selection_from, TextPoint selection_to) const {
  if (selection_to < selection_from) std::swap(selection_from, selection_to);
  const bool selection = selection_from != selection_to;
  const int first_y = scroll_y;
  const int last_y = scroll_y + (view.bottom - view.top);
  const int first_dirty_y = scroll_y + std::max<int>(0, dirty.top - view.top);
  const int last_dirty_y = scroll_y + (std::min(dirty.bottom, view.bottom) - view.top);
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), first_y,
                             [](int y, const Block& b) { return y < b.top; });
  if (it != blocks_.begin()) --it;
  SetBkMode(dc, TRANSPARENT);
  HDC image_dc = nullptr;
  for (; it != blocks_.end() && it->top < last_y; ++it) {
    if (it->top + it->height < first_y && it->height > 0) continue;
    if (it->top >= last_dirty_y || (it->top + it->height < first_dirty_y && it->height > 0)) {
      // Out of what this paint draws: its pictures are still asked for, as on screen.
      AskForPictures(*it);
      continue;
    }
    const int dy = view.top + it->top - scroll_y;
    const int dx = view.left;
    const size_t block = static_cast<size_t>(it - blocks_.begin());
    for (size_t fi = 0; fi < it->fragments.size(); ++fi) {
      const Fragment& f = it->fragments[fi];
      RECT r{f.rect.left + dx, f.rect.top + dy, f.rect.right + dx, f.rect.bottom + dy};
      // Content of a marquee: moved by its offset and drawn only inside its box.
      int clip = 0;
      if (f.marquee >= 0 && static_cast<size_t>(f.marquee) < it->marquees.size()) {
        const MarqueeBox& m = it->marquees[static_cast<size_t>(f.marquee)];
        const auto found = marquee_offsets_.find(m.node);
        const int offset = found == marquee_offsets_.end() ? 0 : found->second;
        OffsetRect(&r, m.vertical ? 0 : offset, m.vertical ? offset : 0);
        RECT box{m.box.left + dx, m.box.top + dy, m.box.right + dx, m.box.bottom + dy};
        RECT visible{};
        if (!IntersectRect(&visible, &r, &box)) continue;
        clip = SaveDC(dc);
        IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
      }
      struct ClipEnd {
        HDC dc;
        int saved;
        ~ClipEnd() {
          if (saved) RestoreDC(dc, saved);
        }
      } clip_end{dc, clip};
      if (r.bottom < view.top || r.top > view.bottom) continue;
      // Nor is what lies wholly above or below the area this paint draws (a paint drawn in
      // bands draws each text once, not once a band); a glyph's ink may pass its box a little.
      constexpr int kInkMargin = 4;
      if (r.bottom + kInkMargin < dirty.top || r.top - kInkMargin > dirty.bottom) continue;
      // The selected part of a text or a picture: [from, to) in units, highlighted behind it.
      RECT picked{0, 0, 0, 0};
      if (selection && f.node &&
          (f.kind == Fragment::Kind::kText || f.kind == Fragment::Kind::kImage)) {
        const size_t units = f.kind == Fragment::Kind::kText ? f.text.size() : 1;
        const TextPoint start{block, fi, 0}, end{block, fi, units};
        if (selection_from < end && start < selection_to) {
          const size_t from = selection_from > start ? selection_from.offset : 0;
          const size_t to = selection_to < end ? selection_to.offset : units;
          int left = 0, right = r.right - r.left;
          if (f.kind == Fragment::Kind::kText) {
            const std::vector<int> edges = CharacterEdges(f);
            left = from > 0 && from <= edges.size() ? edges[from - 1] : 0;
            right = to > 0 && to <= edges.size() ? edges[to - 1] : 0;
          }
          picked = RECT{r.left + left, r.top, r.left + right, r.bottom};
          if (picked.right > picked.left) {
            HBRUSH brush = CreateSolidBrush(kSelectionColor);
            FillRect(dc, &picked, brush);
            DeleteObject(brush);
          }
        }
      }
      DrawFragment(dc, f, r, picked, &image_dc);
    }
  }
  if (image_dc) DeleteDC(image_dc);
}

bool HtmlLayout::PrepareText(HDC dc, int scroll_y, const RECT& view, const RECT& dirty,
                             const std::function<bool(size_t)>& go_on) const {
  const int first_dirty_y = scroll_y + std::max<int>(0, dirty.top - view.top);
  const int last_dirty_y = scroll_y + (std::min(dirty.bottom, view.bottom) - view.top);
  auto end = std::upper_bound(blocks_.begin(), blocks_.end(), last_dirty_y,
                              [](int y, const Block& b) { return y < b.top; });
  HGDIOBJ old = nullptr;
  bool whole = true;
  for (auto it = std::make_reverse_iterator(end); it != blocks_.rend() && whole; ++it) {
    if (it->top + it->height < first_dirty_y && it->height > 0) break;
    const int dy = view.top + it->top - scroll_y;
    for (auto f = it->fragments.rbegin(); f != it->fragments.rend(); ++f) {
      // A marquee's content is drawn on its own tape.
      if (f->kind != Fragment::Kind::kText || f->marquee >= 0 || f->text.empty()) continue;
      // As DrawFragment draws it: the ink may stand out of the box by half its height.
      RECT ink{f->rect.left + view.left, f->rect.top + dy, f->rect.right + view.left,
               f->rect.bottom + dy};
      InflateRect(&ink, (ink.bottom - ink.top) / 2 + 1, 1);
      RECT shown{};
      if (!IntersectRect(&shown, &ink, &dirty)) continue;
      HGDIOBJ previous = SelectObject(dc, FontFor(*f->style).font);
      if (!old) old = previous;
      if (platform::gdi::TextOutReady(dc, f->text)) continue;
      if (!go_on(f->text.size())) {
        whole = false;
        break;
      }
      platform::gdi::PrepareTextOut(dc, f->text);
    }
  }
  if (old) SelectObject(dc, old);
  return whole;
}

void HtmlLayout::AskForPictures(const Block& block) const {
  if (!images_) return;
  for (const Fragment& f : block.fragments) {
    if (f.kind != Fragment::Kind::kImage || !f.node) continue;
    SIZE size{0, 0};
    if (const std::string* src = f.node->Attribute("src"))
      images_->FindImage(*src, (f.style ? ImageFitOf(*f.style) : ImageFit()), &size);
  }
}

const HtmlNode* HtmlLayout::HitTest(POINT p) const {
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), p.y,
                             [](int y, const Block& b) { return y < b.top; });
  if (it == blocks_.begin()) return nullptr;
  --it;
  const int y = p.y - it->top;
  for (auto f = it->fragments.rbegin(); f != it->fragments.rend(); ++f) {
    if (f->kind == Fragment::Kind::kFill || f->kind == Fragment::Kind::kFrame || !f->node) continue;
    if (p.x >= f->rect.left && p.x < f->rect.right && y >= f->rect.top && y < f->rect.bottom)
      return f->node;
  }
  return nullptr;
}

std::vector<HtmlLayout::LinkBox> HtmlLayout::Links() const {
  std::vector<LinkBox> links;
  for (const Block& b : blocks_) {
    for (const Fragment& f : b.fragments) {
      if (!f.node) continue;
      const HtmlNode* anchor = f.node->Closest("a");
      if (!anchor || !anchor->Attribute("href")) continue;
      RECT r{f.rect.left, f.rect.top + b.top, f.rect.right, f.rect.bottom + b.top};
      if (!links.empty() && links.back().anchor == anchor) {
        RECT& u = links.back().rect;
        u.left = std::min(u.left, r.left);
        u.top = std::min(u.top, r.top);
        u.right = std::max(u.right, r.right);
        u.bottom = std::max(u.bottom, r.bottom);
      } else {
        links.push_back(LinkBox{anchor, r});
      }
    }
  }
  return links;
}

}  // namespace platform::ctl::html
