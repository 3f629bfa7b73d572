// Fonts and text through pango. Each font object gets a FontCache on first use: its pango font
// description, a layout reused for every call, and its metrics (shared between fonts of the
// same face, size and style). Glyphs are rendered into an 8-bit coverage mask and composited
// into the target through the DC's clip, so text works on every target, monochrome included.
// The masks of lines drawn lately are kept: a line drawn again is only composited. A single
// line can be made ready before it is drawn (PrepareTextOut): its draw then only composites.
#include <cairo.h>
#include <hb.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "platform/base/codepage.h"
#include "platform/base/sanitizers.h"
#include "platform/gdi/cut_text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/text_counts.h"
#include "platform/gdi/text_prepare.h"
#include "platform/gdi/text_widths.h"

namespace platform::gdi {

namespace {

constexpr char kFallbackFamily[] = "WenQuanYi Micro Hei";
constexpr int kDefaultEm = 12;  // a height of 0 gives this character height

// Windows faces the client names; they are never installed here and always map to the
// CJK fallback, whatever fontconfig would substitute.
constexpr const char* kMappedFaces[] = {
    "宋体",           "simsun",        "新宋体",   "nsimsun",
    "黑体",           "simhei",        "微软雅黑", "microsoft yahei",
    "tahoma",         "arial",         "verdana",  "ms shell dlg",
    "ms shell dlg 2", "ms sans serif", "system",   "times new roman",
    "courier new",    "楷体",          "kaiti",    "仿宋",
    "fangsong",
};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct PangoEnv {
  PangoFontMap* font_map = nullptr;
  PangoContext* context = nullptr;
  PangoLanguage* language = nullptr;
  std::set<std::string> families;  // installed, lower case
};

PangoEnv& Env() {
  static PangoEnv* env = [] {
    auto* e = new PangoEnv();
    e->font_map = pango_cairo_font_map_new();
    e->context = pango_font_map_create_context(e->font_map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(e->context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(e->context, 96);
    e->language = pango_language_from_string("zh-cn");
    pango_context_set_language(e->context, e->language);
    PangoFontFamily** list = nullptr;
    int n = 0;
    pango_font_map_list_families(e->font_map, &list, &n);
    for (int i = 0; i < n; ++i) e->families.insert(Lower(pango_font_family_get_name(list[i])));
    g_free(list);
    return e;
  }();
  return *env;
}

std::string FamilyFor(const LOGFONTW& lf) {
  size_t n = 0;
  while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
  std::string face = Lower(Utf16ToUtf8(std::u16string_view(lf.lfFaceName, n)));
  if (face.empty()) return kFallbackFamily;
  for (const char* mapped : kMappedFaces)
    if (face == mapped) return kFallbackFamily;
  if (Env().families.count(face)) return Utf16ToUtf8(std::u16string_view(lf.lfFaceName, n));
  return kFallbackFamily;
}

// Numbers the texts laid out in any font, so that a text drawn again is known by its number.
uint64_t NextTextSerial() {
  static uint64_t serial = 0;
  return ++serial;
}

// Numbers the font caches: a cache dropped from the pool may leave its address to another.
uint64_t NextFontCacheId() {
  static uint64_t id = 0;
  return ++id;
}

struct Metrics {
  int ascent = 0;
  int descent = 0;
  int ave_width = 0;
};

PangoFontDescription* Describe(const std::string& family, int em_units, int weight, bool italic) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, family.c_str());
  pango_font_description_set_absolute_size(d, em_units);
  pango_font_description_set_weight(d, static_cast<PangoWeight>(weight));
  pango_font_description_set_style(d, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

std::atomic<uint64_t> g_fonts_measured{0};

Metrics MeasureMetrics(const std::string& family, double em, int weight, bool italic) {
  using Key = std::tuple<std::string, int, int, bool>;
  static std::map<Key, Metrics> cache;
  int em_units = static_cast<int>(std::lround(em * PANGO_SCALE));
  Key key{family, em_units, weight, italic};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  g_fonts_measured.fetch_add(1, std::memory_order_relaxed);
  PangoFontDescription* d = Describe(family, em_units, weight, italic);
  PangoFontMetrics* m = pango_context_get_metrics(Env().context, d, Env().language);
  Metrics out;
  out.ascent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(m));
  out.descent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(m));
  out.ave_width = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(m));
  pango_font_metrics_unref(m);
  pango_font_description_free(d);
  cache.emplace(key, out);
  return out;
}

// Pango's metrics of a font at other sizes, worked out from the face it chose at one size
// instead of loading the font at each: pango's ascent and descent are the face's extents at
// `em` pixels (PANGO_SCALE units to the pixel), each rounded up to whole pixels. Loading a size
// through pango costs a new font pattern: fontconfig matching, and sorting every installed font,
// on two new threads each time.
class SizePredictor {
 public:
  // From the font pango loads at `em`; null when it is scaled in a way this does not follow,
  // or when the prediction does not give what pango measures there.
  static std::unique_ptr<SizePredictor> For(const std::string& family, int weight, bool italic,
                                            int em) {
    const Metrics measured = MeasureMetrics(family, em, weight, italic);
    PangoFontDescription* d = Describe(family, em * PANGO_SCALE, weight, italic);
    PangoFont* font = pango_context_load_font(Env().context, d);
    pango_font_description_free(d);
    if (font == nullptr) return nullptr;
    std::unique_ptr<SizePredictor> out;
    hb_font_t* hb = pango_font_get_hb_font(font);
    int x_scale = 0, y_scale = 0;
    if (hb != nullptr) hb_font_get_scale(hb, &x_scale, &y_scale);
    if (x_scale == em * PANGO_SCALE && y_scale == x_scale) {
      out.reset(new SizePredictor(hb));
      if (out->Cell(em) != measured.ascent + measured.descent) out.reset();
    }
    g_object_unref(font);
    return out;
  }
  ~SizePredictor() { hb_face_destroy(face_); }

  // Ascent + descent at `em` pixels.
  int Cell(int em) const {
    hb_font_t* font = hb_font_create(face_);
    hb_font_set_scale(font, em * PANGO_SCALE, em * PANGO_SCALE);
    if (!coords_.empty())
      hb_font_set_var_coords_normalized(font, coords_.data(),
                                        static_cast<unsigned int>(coords_.size()));
    hb_font_extents_t extents{};
    hb_font_get_extents_for_direction(font, HB_DIRECTION_LTR, &extents);
    hb_font_destroy(font);
    return PANGO_PIXELS_CEIL(extents.ascender) + PANGO_PIXELS_CEIL(-extents.descender);
  }

 private:
  explicit SizePredictor(hb_font_t* font) : face_(hb_face_reference(hb_font_get_face(font))) {
    unsigned int n = 0;
    const int* coords = hb_font_get_var_coords_normalized(font, &n);
    if (coords != nullptr) coords_.assign(coords, coords + n);
  }
  hb_face_t* face_;
  std::vector<int> coords_;
};

// The size in pixels whose ascent + descent comes to `cell`: the cell at 100 pixels scaled,
// then stepped down while rounding each metric up overshoots (at most four steps).
template <typename CellAt>
int SearchSizeForCell(int cell, CellAt cell_at) {
  int em =
      std::max(1, static_cast<int>(std::floor(cell * 100.0 / std::max(1, cell_at(100)) + 0.5)));
  for (int i = 0; i < 4 && em > 1; ++i) {
    if (cell_at(em) <= cell) break;
    em -= 1;
  }
  return em;
}

// SearchSizeForCell over pango's cells. They are predicted from one size pango loads when that
// holds: the size the family's other weights and styles give (likely the one chosen), or
// kDefaultEm for the family's first, which most windows have loaded already. The size chosen is
// measured through pango and checked against the prediction; otherwise every cell is measured.
int SizeForCell(const std::string& family, int weight, bool italic, int cell) {
  using Key = std::tuple<std::string, int, bool>;
  static std::map<Key, std::unique_ptr<SizePredictor>> predictors;
  const auto measured = [&](int em) {
    const Metrics m = MeasureMetrics(family, em, weight, italic);
    return m.ascent + m.descent;
  };
  const Key key{family, weight, italic};
  auto found = predictors.find(key);
  if (found == predictors.end()) {
    int reference = kDefaultEm;
    for (const auto& entry : predictors) {
      const SizePredictor* predictor = entry.second.get();
      if (std::get<0>(entry.first) == family && predictor) {
        reference = SearchSizeForCell(cell, [&](int em) { return predictor->Cell(em); });
        break;
      }
    }
    found = predictors.emplace(key, SizePredictor::For(family, weight, italic, reference)).first;
  }
  if (const SizePredictor* predictor = found->second.get()) {
    const int em = SearchSizeForCell(cell, [&](int em) { return predictor->Cell(em); });
    if (measured(em) == predictor->Cell(em)) return em;
    found->second.reset();  // pango measures this face otherwise: measure from now on
  }
  return SearchSizeForCell(cell, measured);
}

}  // namespace

uint64_t FontsMeasuredSoFar() { return g_fonts_measured.load(std::memory_order_relaxed); }

class FontCache {
 public:
  explicit FontCache(const LOGFONTW& lf) : lf_(lf) {
    family_ = FamilyFor(lf);
    weight_ = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 100, 1000);
    bool italic = lf.lfItalic != 0;
    if (lf.lfHeight < 0) {
      em_ = -static_cast<double>(lf.lfHeight);
    } else if (lf.lfHeight > 0) {
      em_ = SizeForCell(family_, weight_, italic, lf.lfHeight);
    } else {
      em_ = kDefaultEm;
    }
    metrics_ = MeasureMetrics(family_, em_, weight_, italic);
    desc_ = pango_font_description_new();
    pango_font_description_set_family(desc_, family_.c_str());
    pango_font_description_set_absolute_size(desc_, std::lround(em_ * PANGO_SCALE));
    pango_font_description_set_weight(desc_, static_cast<PangoWeight>(weight_));
    pango_font_description_set_style(desc_, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  }
  ~FontCache() {
    for (Shaped& s : shaped_) g_object_unref(s.layout);
    pango_font_description_free(desc_);
  }

  const LOGFONTW& logfont() const { return lf_; }
  uint64_t id() const { return id_; }
  int ascent() const { return metrics_.ascent; }
  int descent() const { return metrics_.descent; }
  int height() const { return metrics_.ascent + metrics_.descent; }
  int ave_width() const { return metrics_.ave_width; }
  int em() const { return static_cast<int>(em_); }
  int weight() const { return weight_; }
  bool antialias() const { return lf_.lfQuality != NONANTIALIASED_QUALITY; }

  // A layout set up for one text, valid until the next call. underlines: byte ranges to
  // underline. A text laid out again the same way (a scrolling line, a list repainted) comes
  // back already shaped, under the same last_text() number; another text gets a new one.
  PangoLayout* Layout(const std::string& utf8, const std::vector<std::pair<int, int>>& underlines,
                      int width_px, bool wrap, bool ellipsize, bool single_paragraph) {
    for (size_t i = shaped_.size(); i-- > 0;) {
      const Shaped& s = shaped_[i];
      if (s.width_px != width_px || s.wrap != wrap || s.ellipsize != ellipsize ||
          s.single_paragraph != single_paragraph || s.utf8 != utf8 || s.underlines != underlines)
        continue;
      std::rotate(shaped_.begin() + static_cast<std::ptrdiff_t>(i),
                  shaped_.begin() + static_cast<std::ptrdiff_t>(i) + 1, shaped_.end());
      return shaped_.back().layout;
    }
    if (shaped_.size() < kShapedTexts) {
      PangoLayout* fresh = pango_layout_new(Env().context);
      pango_layout_set_font_description(fresh, desc_);
      shaped_.push_back(Shaped{{}, {}, 0, false, false, false, fresh, 0});
    } else {
      std::rotate(shaped_.begin(), shaped_.begin() + 1, shaped_.end());  // the oldest goes
    }
    Shaped& slot = shaped_.back();
    slot.serial = NextTextSerial();
    slot.utf8 = utf8;
    slot.underlines = underlines;
    slot.width_px = width_px;
    slot.wrap = wrap;
    slot.ellipsize = ellipsize;
    slot.single_paragraph = single_paragraph;
    PangoLayout* l = slot.layout;
    pango_layout_set_text(l, utf8.data(), static_cast<int>(utf8.size()));
    PangoAttrList* attrs = pango_attr_list_new();
    if (lf_.lfUnderline)
      pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (lf_.lfStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    for (auto [from, to] : underlines) {
      PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
      a->start_index = static_cast<guint>(from);
      a->end_index = static_cast<guint>(to);
      pango_attr_list_insert(attrs, a);
    }
    pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_single_paragraph_mode(l, single_paragraph);
    pango_layout_set_width(l, width_px >= 0 ? width_px * PANGO_SCALE : -1);
    pango_layout_set_wrap(l, wrap ? PANGO_WRAP_WORD : PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(l, ellipsize ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    return l;
  }
  // The number of the text Layout returned last.
  uint64_t last_text() const { return shaped_.empty() ? 0 : shaped_.back().serial; }

 private:
  LOGFONTW lf_;
  uint64_t id_ = NextFontCacheId();
  std::string family_;
  int weight_ = FW_NORMAL;
  double em_ = kDefaultEm;
  Metrics metrics_;
  PangoFontDescription* desc_ = nullptr;
  // The texts last laid out in this font, the most recently used last.
  struct Shaped {
    std::string utf8;
    std::vector<std::pair<int, int>> underlines;
    int width_px;
    bool wrap;
    bool ellipsize;
    bool single_paragraph;
    PangoLayout* layout;
    uint64_t serial;  // NextTextSerial when this text was laid out
  };
  static constexpr size_t kShapedTexts = 32;
  std::vector<Shaped> shaped_;
};

namespace {

// Font caches shared by every font object with the same LOGFONT: code that creates its font
// for each paint finds the description, layout and metrics ready. Unused entries are kept for
// reuse and dropped only when the pool grows large.
struct CachePool {
  struct Entry {
    std::unique_ptr<FontCache> cache;
    int users = 0;
  };
  std::map<std::string, Entry> entries;
};

CachePool& Pool() {
  static CachePool* pool = new CachePool();
  return *pool;
}

std::string KeyOf(const LOGFONTW& lf) {
  return std::string(reinterpret_cast<const char*>(&lf), sizeof(lf));
}

FontCache* CacheOf(FontObject* font) {
  if (font->cache) return font->cache;
  CachePool& pool = Pool();
  std::string key = KeyOf(font->logfont);
  auto it = pool.entries.find(key);
  if (it == pool.entries.end()) {
    if (pool.entries.size() >= 128) {
      for (auto e = pool.entries.begin(); e != pool.entries.end();)
        e = e->second.users == 0 ? pool.entries.erase(e) : std::next(e);
    }
    it = pool.entries.emplace(key, CachePool::Entry{std::make_unique<FontCache>(font->logfont), 0})
             .first;
  }
  ++it->second.users;
  font->cache = it->second.cache.get();
  return font->cache;
}

}  // namespace

void DestroyFontCache(FontCache* cache) {
  if (!cache) return;
  auto it = Pool().entries.find(KeyOf(cache->logfont()));
  if (it != Pool().entries.end() && it->second.cache.get() == cache) --it->second.users;
}

namespace {

// UTF-16 -> UTF-8 with the byte offset of every UTF-16 index (offsets[n] = total size).
std::string ToUtf8(std::u16string_view s, std::vector<int>* offsets) {
  std::string out;
  out.reserve(s.size() * 3);
  if (offsets) offsets->assign(s.size() + 1, 0);
  for (size_t i = 0; i < s.size(); ++i) {
    if (offsets) (*offsets)[i] = static_cast<int>(out.size());
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
      if (offsets) (*offsets)[i] = static_cast<int>(out.size());
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c == 0) c = ' ';  // pango stops at NUL
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  if (offsets) (*offsets)[s.size()] = static_cast<int>(out.size());
  return out;
}

// Text ready for pango: prefix characters processed, UTF-8, underline byte ranges.
struct PreparedText {
  std::string utf8;
  std::vector<std::pair<int, int>> underlines;
};

PreparedText Prepare(std::u16string_view in, bool prefix, bool show_underline) {
  PreparedText p;
  if (!prefix) {
    p.utf8 = ToUtf8(in, nullptr);
    return p;
  }
  std::u16string text;
  std::vector<size_t> marks;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != u'&') {
      text += in[i];
      continue;
    }
    if (i + 1 >= in.size()) break;  // a lone trailing '&' shows nothing
    if (in[i + 1] == u'&') {
      text += u'&';
      ++i;
      continue;
    }
    marks.push_back(text.size());  // the next character is underlined
  }
  std::vector<int> offsets;
  p.utf8 = ToUtf8(text, &offsets);
  if (show_underline)
    for (size_t m : marks) {
      if (m >= text.size()) continue;
      size_t end = m + 1;
      if (end < text.size() && text[m] >= 0xD800 && text[m] <= 0xDBFF) ++end;
      p.underlines.push_back({offsets[m], offsets[end]});
    }
  return p;
}

int LineWidth(PangoLayoutLine* line) {
  PangoRectangle logical;
  pango_layout_line_get_extents(line, nullptr, &logical);
  return PANGO_PIXELS_CEIL(logical.width);
}

// A laid-out line rasterised: its 8-bit coverage, placed relative to the line's left end and
// baseline. No surface when the line has no extent.
struct LineMask {
  cairo_surface_t* surface = nullptr;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int line_width = 0;  // the line's logical width (LineWidth)
};

std::atomic<uint64_t> g_lines_rasterised{0};

LineMask RasteriseLine(PangoLayoutLine* line) {
  g_lines_rasterised.fetch_add(1, std::memory_order_relaxed);
  PangoRectangle ink, logical;
  pango_layout_line_get_pixel_extents(line, &ink, &logical);
  // Decorations and overhangs may reach past the ink box: take the union and a margin.
  LineMask mask;
  mask.line_width = LineWidth(line);
  mask.left = std::min(ink.x, logical.x) - 2;
  mask.top = std::min(ink.y, logical.y) - 2;
  mask.width = std::max(ink.x + ink.width, logical.x + logical.width) + 2 - mask.left;
  mask.height = std::max(ink.y + ink.height, logical.y + logical.height) + 2 - mask.top;
  if (mask.width <= 0 || mask.height <= 0) return mask;
  mask.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, mask.width, mask.height);
  // A line too long for a picture (over 32,767 pixels) is not drawn: cairo gives an empty
  // surface in error, without pixels.
  if (cairo_surface_status(mask.surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask.surface);
    mask.surface = nullptr;
    return mask;
  }
  cairo_t* cr = cairo_create(mask.surface);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_move_to(cr, -mask.left, -mask.top);
  pango_cairo_show_layout_line(cr, line);
  cairo_destroy(cr);
  cairo_surface_flush(mask.surface);
  return mask;
}

// The masks of the lines drawn lately: a line drawn again (a scrolling strip, a list repainted,
// a page scrolled) is composited from its mask instead of having its glyphs rasterised again.
// A line of a laid-out text is known by its font, the text's number and the line's index; a
// single line drawn as it stands (SimpleText) by its font and its text, so that it is found
// without being shaped again, and can be made ready before its draw. Bounded in bytes: the least
// recently drawn masks go first, and the one just made always stays until the next.
class LineMasks {
 public:
  struct Key {
    uint64_t font = 0;
    uint64_t text_number = 0;  // 0 for a single line known by its text
    std::string text;
    int index = 0;
    bool operator<(const Key& o) const {
      return std::tie(font, text_number, index, text) <
             std::tie(o.font, o.text_number, o.index, o.text);
    }
  };
  static Key LineOf(const FontCache* fc, int index) {
    return Key{fc->id(), fc->last_text(), {}, index};
  }
  static Key SingleLine(const FontCache* fc, std::string utf8) {
    return Key{fc->id(), 0, std::move(utf8), 0};
  }

  const LineMask* Find(const Key& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    recent_.splice(recent_.begin(), recent_, found->second);
    return &found->second->second;
  }
  const LineMask& Add(const Key& key, PangoLayoutLine* line) {
    recent_.emplace_front(key, RasteriseLine(line));
    index_[key] = recent_.begin();
    bytes_ += BytesOf(recent_.front());
    while (bytes_ > kMostBytes && recent_.size() > 1) {
      bytes_ -= BytesOf(recent_.back());
      if (recent_.back().second.surface) cairo_surface_destroy(recent_.back().second.surface);
      index_.erase(recent_.back().first);
      recent_.pop_back();
    }
    return recent_.front().second;
  }
  const LineMask& For(const Key& key, PangoLayoutLine* line) {
    const LineMask* found = Find(key);
    return found ? *found : Add(key, line);
  }

 private:
  static constexpr size_t kMostBytes = 2 << 20;
  static size_t BytesOf(const std::pair<Key, LineMask>& entry) {
    const LineMask& m = entry.second;
    const size_t pixels = m.surface ? static_cast<size_t>(cairo_image_surface_get_stride(m.surface)) *
                                          static_cast<size_t>(m.height)
                                    : 0;
    return pixels + entry.first.text.size();
  }
  std::list<std::pair<Key, LineMask>> recent_;  // the most recently drawn first
  std::map<Key, std::list<std::pair<Key, LineMask>>::iterator> index_;
  size_t bytes_ = 0;
};

LineMasks& Masks() {
  static LineMasks* masks = new LineMasks();
  return *masks;
}

// Fills a rectangle (target coordinates) with a colour through the DC clip and `limit`.
void FillTargetRect(HDC__* dc, const Target& t, RECT rc, const RECT* limit, uint32_t color) {
  if (limit) IntersectRect(&rc, &rc, limit);
  if (IsRectEmpty(&rc)) return;
  ForEachClippedRect(EffectiveClip(dc, t), t, rc,
                     [&](uint32_t* row, int, int a, int b) { std::fill(row + a, row + b, color); });
}

// v / 255 rounded down, for v up to 255 * 255 + 127 (a blend's sum), without a division.
inline uint32_t DivideBy255(uint32_t v) { return (v + 1 + (v >> 8)) >> 8; }

CutTextObserver& CutObserver() {
  static CutTextObserver* observer = new CutTextObserver();
  return *observer;
}

// Tells the observer of a line that is shortened or whose ink reaches sideways past what can
// show it. A line wholly above or below what can show it is scrolled away, not cut.
void ReportIfCut(HDC__* dc, const Target& t, PangoLayoutLine* line, int x, int baseline,
                 RECT bounds) {
  const RegionData& clip = EffectiveClip(dc, t);
  if (clip.empty()) return;  // nothing of it shows: hidden, not cut
  const RECT box = clip.Box();
  IntersectRect(&bounds, &bounds, &box);
  if (IsRectEmpty(&bounds)) return;
  PangoRectangle ink, logical;
  pango_layout_line_get_pixel_extents(line, &ink, &logical);
  const RECT drawn{x + ink.x, baseline + ink.y, x + ink.x + ink.width, baseline + ink.y + ink.height};
  if (ink.width <= 0 || drawn.bottom <= bounds.top || drawn.top >= bounds.bottom) return;
  const bool ellipsized = pango_layout_is_ellipsized(line->layout) != FALSE;
  if (!ellipsized && drawn.left >= bounds.left && drawn.right <= bounds.right) return;
  const char* all = pango_layout_get_text(line->layout);
  CutText cut{std::string(all + line->start_index, static_cast<size_t>(line->length)),
              drawn, bounds, ellipsized, t.width, t.height};
  CutObserver()(cut);
}

// What a line drawn at x with its baseline at `baseline` may touch of the target: clipped to
// `limit` when given.
RECT TargetBounds(const Target& t, const RECT* limit) {
  RECT bounds{0, 0, t.width, t.height};
  if (limit) IntersectRect(&bounds, &bounds, limit);
  return bounds;
}

// Composites a line's mask with its left end at x and its baseline at `baseline` (target
// coordinates), clipped to the DC clip and `bounds`.
void CompositeMask(HDC__* dc, const Target& t, const FontCache* fc, const LineMask& mask, int x,
                   int baseline, const RECT& bounds) {
  if (!mask.surface) return;
  const int left = mask.left, top = mask.top;
  RECT area{x + left, baseline + top, x + left + mask.width, baseline + top + mask.height};
  IntersectRect(&area, &area, &bounds);
  if (IsRectEmpty(&area)) return;
  const unsigned char* data = cairo_image_surface_get_data(mask.surface);
  int stride = cairo_image_surface_get_stride(mask.surface);
  uint32_t color = ColorFor(t, dc->st.text_color);
  bool threshold = t.mono || !fc->antialias();
  uint32_t cr_ = (color >> 16) & 0xFF, cg = (color >> 8) & 0xFF, cb = color & 0xFF;
  int ox = x + left, oy = baseline + top;
  if (threshold) {
    ForEachClippedRect(EffectiveClip(dc, t), t, area, [&](uint32_t* row, int y, int a, int b) {
      const unsigned char* m = data + static_cast<size_t>(y - oy) * stride;
      for (int px = a; px < b; ++px)
        if (m[px - ox] >= 128) row[px] = color;
    });
    return;
  }
  // Kept free of branches so that the compiler blends several pixels at once: a scrolling strip
  // composites its whole line at every step. Where nothing covers a pixel it is kept as it was.
  ForEachClippedRect(EffectiveClip(dc, t), t, area, [&](uint32_t* row, int y, int a, int b) {
    const unsigned char* m = data + static_cast<size_t>(y - oy) * stride;
    for (int px = a; px < b; ++px) {
      const uint32_t cov = m[px - ox];
      const uint32_t d = row[px];
      const uint32_t inv = 255 - cov;
      const uint32_t r = DivideBy255(cr_ * cov + ((d >> 16) & 0xFF) * inv + 127);
      const uint32_t g = DivideBy255(cg * cov + ((d >> 8) & 0xFF) * inv + 127);
      const uint32_t bl = DivideBy255(cb * cov + (d & 0xFF) * inv + 127);
      const uint32_t blended = 0xFF000000u | (r << 16) | (g << 8) | bl;
      row[px] = cov ? blended : d;
    }
  });
}

// Draws line `index` of the text fc laid out last (number fc->last_text()) with its left end at
// x and its baseline at `baseline` (target coordinates), clipped to the DC clip and `limit`
// when given.
void RenderLine(HDC__* dc, const Target& t, FontCache* fc, PangoLayoutLine* line, int index,
                int x, int baseline, const RECT* limit) {
  // Only what the target can show is looked at: a line wholly clipped away is not rasterised.
  const RECT bounds = TargetBounds(t, limit);
  if (CutObserver()) ReportIfCut(dc, t, line, x, baseline, bounds);
  if (IsRectEmpty(&bounds)) return;
  CompositeMask(dc, t, fc, Masks().For(LineMasks::LineOf(fc, index), line), x, baseline, bounds);
}

std::u16string_view TextView(LPCWSTR text, int length) {
  if (!text) return {};
  if (length < 0) return std::u16string_view(text);
  return std::u16string_view(text, static_cast<size_t>(length));
}

// Splits at CR LF, LF or CR.
std::vector<std::u16string_view> Paragraphs(std::u16string_view s) {
  std::vector<std::u16string_view> out;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != u'\r' && s[i] != u'\n') continue;
    out.push_back(s.substr(start, i - start));
    if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  out.push_back(s.substr(start));
  return out;
}

// Draws (or measures) a single line of text at logical (x, y) = its top-left corner.
bool SimpleText(HDC__* dc, int x, int y, const RECT* opaque_rect, const RECT* clip_rect,
                std::u16string_view text, SIZE* extent) {
  if (text.empty() && !extent) {
    // Nothing to lay out: only the opaque rectangle, the common colour fill.
    Target t = DrawTargetOf(dc);
    if (!t.base) return false;
    if (opaque_rect) {
      RECT r = *opaque_rect;
      if (r.left > r.right) std::swap(r.left, r.right);
      if (r.top > r.bottom) std::swap(r.top, r.bottom);
      RECT limit_rc = clip_rect ? ToTarget(dc, *clip_rect) : RECT{};
      FillTargetRect(dc, t, ToTarget(dc, r), clip_rect ? &limit_rc : nullptr,
                     ColorFor(t, dc->st.bk_color));
    }
    return true;
  }
  FontCache* fc = CacheOf(dc->st.font);
  PreparedText p = Prepare(text, false, false);
  // A line drawn before, or made ready for its draw, is not shaped again (unless its cut is
  // watched, which needs the shaped line).
  LineMasks::Key key = LineMasks::SingleLine(fc, p.utf8);
  const LineMask* ready = extent || CutObserver() ? nullptr : Masks().Find(key);
  PangoLayoutLine* line = nullptr;
  int width = 0;
  if (ready) {
    width = ready->line_width;
  } else {
    PangoLayout* layout = fc->Layout(p.utf8, p.underlines, -1, false, false, true);
    line = pango_layout_get_line_readonly(layout, 0);
    width = line ? LineWidth(line) : 0;
  }
  if (extent) {
    *extent = SIZE{width, fc->height()};
    return true;
  }
  Target t = DrawTargetOf(dc);
  if (!t.base) return false;
  UINT align = dc->st.text_align;
  if (align & TA_UPDATECP) {
    x = dc->st.current.x;
    y = dc->st.current.y;
  }
  int left = x;
  if ((align & TA_CENTER) == TA_CENTER)
    left = x - width / 2;
  else if (align & TA_RIGHT)
    left = x - width;
  int baseline;
  if ((align & TA_BASELINE) == TA_BASELINE)
    baseline = y;
  else if (align & TA_BOTTOM)
    baseline = y - fc->descent();
  else
    baseline = y + fc->ascent();
  if (align & TA_UPDATECP)
    dc->st.current.x += ((align & TA_CENTER) == TA_CENTER) ? 0
                        : (align & TA_RIGHT)               ? -width
                                                           : width;
  RECT limit_rc{};
  const RECT* limit = nullptr;
  if (clip_rect) {
    limit_rc = ToTarget(dc, *clip_rect);
    limit = &limit_rc;
  }
  if (opaque_rect) {
    RECT r = *opaque_rect;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    FillTargetRect(dc, t, ToTarget(dc, r), limit, ColorFor(t, dc->st.bk_color));
  }
  if (!ready && !line) return true;
  int tl = ToTargetX(dc, left), tb = ToTargetY(dc, baseline);
  if (dc->st.bk_mode == OPAQUE)
    FillTargetRect(dc, t, RECT{tl, tb - fc->ascent(), tl + width, tb + fc->descent()}, limit,
                   ColorFor(t, dc->st.bk_color));
  const RECT bounds = TargetBounds(t, limit);
  if (line && CutObserver()) ReportIfCut(dc, t, line, tl, tb, bounds);
  if (IsRectEmpty(&bounds)) return true;
  CompositeMask(dc, t, fc, ready ? *ready : Masks().Add(key, line), tl, tb, bounds);
  return true;
}

}  // namespace

}  // namespace platform::gdi

namespace platform::gdi {
void SetCutTextObserver(CutTextObserver observer) { CutObserver() = std::move(observer); }

bool PrepareTextOut(HDC hdc, std::u16string_view text) {
  HDC__* dc = AsDC(hdc);
  if (!dc || text.empty()) return false;
  FontCache* fc = CacheOf(dc->st.font);
  LineMasks::Key key = LineMasks::SingleLine(fc, Prepare(text, false, false).utf8);
  if (Masks().Find(key)) return false;
  PangoLayout* layout = fc->Layout(key.text, {}, -1, false, false, true);
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
  if (!line) return false;
  Masks().Add(key, line);
  return true;
}

uint64_t LinesRasterisedSoFar() { return g_lines_rasterised.load(std::memory_order_relaxed); }

bool TextOutReady(HDC hdc, std::u16string_view text) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return false;
  if (text.empty()) return true;
  return Masks().Find(LineMasks::SingleLine(CacheOf(dc->st.font), ToUtf8(text, nullptr))) !=
         nullptr;
}

bool MeasureTextWidths(HDC hdc, const std::vector<std::u16string_view>& texts,
                       std::vector<int>* widths) {
  HDC__* dc = AsDC(hdc);
  if (widths) widths->clear();
  if (!dc || !widths) return false;
  widths->assign(texts.size(), 0);
  if (texts.empty()) return true;
  FontCache* fc = CacheOf(dc->st.font);
  // The texts on one line, a space after each, shaped once; each text's width is the sum of its
  // characters' advances, rounded up as a line's width is. A layout (or a paragraph) for each
  // text costs the text library far more than its letters do.
  std::string joined;
  std::vector<int> ends;  // the byte after each text
  for (std::u16string_view text : texts) {
    joined += ToUtf8(text, nullptr);
    ends.push_back(static_cast<int>(joined.size()));
    joined += ' ';
  }
  PangoLayout* layout = fc->Layout(joined, {}, -1, false, false, true);
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
  std::vector<int64_t> sums(texts.size(), 0);
  bool walked = line != nullptr;
  std::vector<int> advances;
  size_t text = 0;
  for (GSList* r = walked ? line->runs : nullptr; r && walked; r = r->next) {
    const auto* run = static_cast<const PangoGlyphItem*>(r->data);
    const PangoItem* item = run->item;
    // Right to left, the runs come in the order they are shown: each text is measured alone.
    if (item->analysis.level % 2 != 0) {
      walked = false;
      break;
    }
    advances.assign(static_cast<size_t>(std::max(item->num_chars, 0)), 0);
    pango_glyph_string_get_logical_widths(run->glyphs, joined.data() + item->offset, item->length,
                                          item->analysis.level, advances.data());
    const char* p = joined.data() + item->offset;
    for (int c = 0; c < item->num_chars; ++c, p = g_utf8_next_char(p)) {
      const int at = static_cast<int>(p - joined.data());
      while (text < ends.size() && at >= ends[text] + 1) ++text;  // past the text and its space
      if (text < ends.size() && at < ends[text]) sums[text] += advances[static_cast<size_t>(c)];
    }
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    if (walked) {
      (*widths)[i] = PANGO_PIXELS_CEIL(sums[i]);
      continue;
    }
    SIZE size{0, 0};
    SimpleText(dc, 0, 0, nullptr, nullptr, texts[i], &size);
    (*widths)[i] = size.cx;
  }
  return true;
}
}  // namespace platform::gdi

using namespace platform::gdi;

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) return nullptr;
  FontObject* f = NewObject<FontObject>();
  f->logfont = *font;
  // Nothing after the face name's terminator: equal fonts share their cache (see CacheOf).
  bool ended = false;
  for (WCHAR& c : f->logfont.lfFaceName) {
    if (ended)
      c = 0;
    else if (!c)
      ended = true;
  }
  f->logfont.lfFaceName[LF_FACESIZE - 1] = 0;
  return f;
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD char_set, DWORD out_precision,
                  DWORD clip_precision, DWORD quality, DWORD pitch_and_family, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strike_out);
  lf.lfCharSet = static_cast<BYTE>(char_set);
  lf.lfOutPrecision = static_cast<BYTE>(out_precision);
  lf.lfClipPrecision = static_cast<BYTE>(clip_precision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
  if (face)
    for (int i = 0; i < LF_FACESIZE - 1 && face[i]; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int length) {
  HDC__* dc = AsDC(hdc);
  if (!dc || (!text && length > 0) || length < 0) return FALSE;
  return SimpleText(dc, x, y, nullptr, nullptr, TextView(text, length), nullptr);
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length,
                 const INT*) {
  HDC__* dc = AsDC(hdc);
  if (!dc || (!text && length > 0)) return FALSE;
  const RECT* opaque = (options & ETO_OPAQUE) ? rect : nullptr;
  const RECT* clip = (options & ETO_CLIPPED) ? rect : nullptr;
  return SimpleText(dc, x, y, opaque, clip, TextView(text ? text : u"", static_cast<int>(length)),
                    nullptr);
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int length, SIZE* size) {
  HDC__* dc = AsDC(hdc);
  if (!dc || !size || length < 0 || (!text && length > 0)) return FALSE;
  return SimpleText(dc, 0, 0, nullptr, nullptr, TextView(text ? text : u"", length), size);
}

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int length, int max_extent, INT* fit, INT* dx,
                           SIZE* size) {
  HDC__* dc = AsDC(hdc);
  if (!dc || length < 0 || (!text && length > 0)) return FALSE;
  std::u16string_view view = TextView(text ? text : u"", length);
  FontCache* fc = CacheOf(dc->st.font);
  std::vector<int> offsets;
  std::string utf8 = ToUtf8(view, &offsets);
  PangoLayout* layout = fc->Layout(utf8, {}, -1, false, false, true);
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
  const int line_width = line ? LineWidth(line) : 0;
  // Where each character's leading edge lies, by its first byte, from one walk along the line:
  // asking pango for each index walks the line from its start every time, and a long text
  // (a word of thousands of letters broken into lines) cost its length squared. Text running
  // right to left is asked index by index.
  std::vector<int> leading;
  bool walked = line != nullptr;
  if (walked) {
    leading.assign(utf8.size() + 1, -1);
    std::vector<int> widths;
    int x = 0;
    for (GSList* r = line->runs; r && walked; r = r->next) {
      const auto* run = static_cast<const PangoGlyphItem*>(r->data);
      const PangoItem* item = run->item;
      if (item->analysis.level % 2 != 0) {
        walked = false;
        break;
      }
      widths.assign(static_cast<size_t>(std::max(item->num_chars, 0)), 0);
      pango_glyph_string_get_logical_widths(run->glyphs, utf8.data() + item->offset, item->length,
                                            item->analysis.level, widths.data());
      const char* p = utf8.data() + item->offset;
      for (int c = 0; c < item->num_chars; ++c) {
        leading[static_cast<size_t>(p - utf8.data())] = x;
        x += widths[static_cast<size_t>(c)];
        p = g_utf8_next_char(p);
      }
    }
  }
  int fitted = 0;
  for (size_t i = 0; i < view.size(); ++i) {
    // The right edge of unit i: the leading edge of the next character (or the line's end).
    int right;
    const int next = offsets[i + 1];
    if (next >= static_cast<int>(utf8.size())) {
      right = line_width;
    } else if (walked && leading[static_cast<size_t>(next)] >= 0) {
      right = PANGO_PIXELS(leading[static_cast<size_t>(next)]);
    } else {
      PangoRectangle pos;
      pango_layout_index_to_pos(layout, next, &pos);
      right = PANGO_PIXELS(pos.x);
    }
    if (dx) dx[i] = right;
    if (right <= max_extent && static_cast<int>(i) == fitted) fitted = static_cast<int>(i) + 1;
    // Only the count was asked for, and no further unit fits.
    if (!dx && static_cast<int>(i) >= fitted) break;
  }
  if (fit) *fit = fitted;
  if (size) *size = SIZE{line_width, fc->height()};
  return TRUE;
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
  HDC__* dc = AsDC(hdc);
  if (!dc || !tm) return FALSE;
  FontCache* fc = CacheOf(dc->st.font);
  const LOGFONTW& lf = fc->logfont();
  *tm = TEXTMETRICW{};
  tm->tmHeight = fc->height();
  tm->tmAscent = fc->ascent();
  tm->tmDescent = fc->descent();
  tm->tmInternalLeading = std::max(0, fc->height() - fc->em());
  tm->tmExternalLeading = 0;
  tm->tmAveCharWidth = fc->ave_width();
  tm->tmMaxCharWidth = fc->em();
  tm->tmWeight = fc->weight();
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFF;
  tm->tmDefaultChar = u'?';
  tm->tmBreakChar = u' ';
  tm->tmItalic = lf.lfItalic;
  tm->tmUnderlined = lf.lfUnderline;
  tm->tmStruckOut = lf.lfStrikeOut;
  tm->tmPitchAndFamily = static_cast<BYTE>((lf.lfPitchAndFamily & 0xF0) | 0x06);
  tm->tmCharSet = lf.lfCharSet;
  return TRUE;
}

int GetTextFaceW(HDC hdc, int size, LPWSTR face) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return 0;
  const LOGFONTW& lf = dc->st.font->logfont;
  int n = 0;
  while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
  if (!face) return n + 1;
  if (size <= 0) return 0;
  int copy = std::min(n, size - 1);
  std::memcpy(face, lf.lfFaceName, sizeof(WCHAR) * copy);
  face[copy] = 0;
  return copy;
}

int DrawTextW(HDC hdc, LPCWSTR text, int length, RECT* rect, UINT format) {
  HDC__* dc = AsDC(hdc);
  if (!dc || !rect || !text) return 0;
  std::u16string_view all = TextView(text, length);
  FontCache* fc = CacheOf(dc->st.font);
  const int line_height = fc->height();
  const bool calc = (format & DT_CALCRECT) != 0;
  const bool single = (format & DT_SINGLELINE) != 0;
  const bool prefix = (format & DT_NOPREFIX) == 0;
  const bool show_underline = (format & DT_HIDEPREFIX) == 0;
  const bool ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
  const bool wrap = !single && (format & DT_WORDBREAK) != 0;
  const int rect_w = rect->right - rect->left;

  Target t{};
  if (!calc) {
    t = DrawTargetOf(dc);
    if (!t.base) return 0;
  }
  RECT limit_rc = ToTarget(dc, *rect);
  const RECT* limit = (format & DT_NOCLIP) ? nullptr : &limit_rc;
  auto draw_line = [&](PangoLayoutLine* line, int index, int width, int top) {
    int x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (rect_w - width) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - width;
    int tx = ToTargetX(dc, x), ty = ToTargetY(dc, top);
    if (dc->st.bk_mode == OPAQUE)
      FillTargetRect(dc, t, RECT{tx, ty, tx + width, ty + line_height}, limit,
                     ColorFor(t, dc->st.bk_color));
    RenderLine(dc, t, fc, line, index, tx, ty + fc->ascent(), limit);
  };

  if (single) {
    PreparedText p = Prepare(all, prefix, show_underline);
    bool cut = ellipsis && !calc && rect_w >= 0;
    PangoLayout* layout = fc->Layout(p.utf8, p.underlines, cut ? rect_w : -1, false, cut, true);
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    int width = line ? LineWidth(line) : 0;
    int top = rect->top;
    if (format & DT_VCENTER)
      top = rect->top + (rect->bottom - rect->top - line_height) / 2;
    else if (format & DT_BOTTOM)
      top = rect->bottom - line_height;
    if (calc) {
      rect->right = rect->left + width;
      rect->bottom = rect->top + line_height;
      return line_height;
    }
    if (line) draw_line(line, 0, width, top);
    return (format & (DT_VCENTER | DT_BOTTOM)) ? top - rect->top + line_height : line_height;
  }

  // Several lines: one per paragraph, each broken at the rectangle's width with DT_WORDBREAK.
  int y = rect->top;
  int max_width = 0;
  int lines = 0;
  if (all.empty()) {
    if (calc) {
      rect->right = rect->left;
      rect->bottom = rect->top;
    }
    return 0;
  }
  for (std::u16string_view para : Paragraphs(all)) {
    PreparedText p = Prepare(para, prefix, show_underline);
    bool cut = ellipsis && !wrap && !calc;
    PangoLayout* layout =
        fc->Layout(p.utf8, p.underlines, (wrap || cut) ? std::max(0, rect_w) : -1, wrap, cut, true);
    int n = pango_layout_get_line_count(layout);
    for (int i = 0; i < n; ++i) {
      PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
      int width = LineWidth(line);
      max_width = std::max(max_width, width);
      if (!calc) draw_line(line, i, width, y);
      y += line_height;
      ++lines;
    }
  }
  int height = lines * line_height;
  if (calc) {
    if (wrap)
      rect->right = rect->left + max_width;
    else
      rect->right = rect->left + max_width;
    rect->bottom = rect->top + height;
  }
  return height;
}

int DrawTextExW(HDC hdc, LPWSTR text, int length, RECT* rect, UINT format, DRAWTEXTPARAMS*) {
  return DrawTextW(hdc, text, length, rect, format & ~DT_MODIFYSTRING);
}

#if PLATFORM_ADDRESS_SANITIZER
// fontconfig keeps its patterns behind offset-encoded pointers that the leak checker cannot
// follow, so the font caches pango holds for the life of the process look leaked. SDL2's
// sound-server thread leaves a device query of libpulse unanswered when audio shuts down, and
// the session-bus connection SDL2 opens through libdbus is not closed when a stop signal ends
// the program.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpulse.so\nleak:libdbus-1.so\n";
}
#endif
