// HtmlLayout: boxes of the document for a view of a given width, painted and hit-tested.
//
// The body's children are laid out in blocks: each block-level child is one block, each run of
// inline children one anonymous block, ended after a <br> child (so that a log of inline lines
// is many small blocks, and appending a line lays out that line only). A block keeps its fragments
// (text runs with their font and colour, images, form fields, fills and frames) relative to its own
// top, so that writing at the end of the document lays out only the blocks from the first changed
// child on, a style rule that reaches older elements lays out again only the blocks that hold them
// (moving the ones below), and painting and hit tests look only at the blocks in view. A new width
// or a restyle of the body lays out everything again. Word widths are kept per font, for every
// layout of the thread together, so a line laid out again, or a chat line written to two views,
// measures nothing it measured before.
//
// What is drawn: blocks with margins, padding and backgrounds; inline runs with face, size,
// colour, bold, italic and underline, wrapped at spaces and between CJK characters (a word
// longer than the line is broken anywhere); <br>; lists; floated blocks within a box (each as wide
// as its content, set side by side in rows, the content after them below them; floats that are
// children of the body are blocks of their own, one under the other); simple tables (cellspacing,
// cellpadding, border, fixed or shared column widths, cells centred vertically); rules;
// images (scaled to their width and height attributes); form fields as boxes with their value.
// UI thread.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/win_handles.h"
#include "platform/ctl/html/HtmlDocument.h"
#include "platform/ctl/html/html_image.h"
#include "platform/gdi/gdi.h"

namespace platform::ctl::html {

// Pictures for <img>: the layout asks by the src attribute as written, with how the element
// sizes the picture (`fit`), so that a source may keep a picture shown smaller than it is at
// the size it is shown at.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  // The picture, or null while it loads or when it cannot be had; *size gets the bitmap's own
  // size then (which the picture is drawn from, stretched to its box).
  virtual HBITMAP FindImage(const std::string& src, const ImageFit& fit, SIZE* size) = 0;
  // The picture's own size for laying it out (which may be larger than its bitmap): false while
  // it loads or when it cannot be had. A source may know the size of a picture it let go
  // without asking for the picture again.
  virtual bool ImageSize(const std::string& src, const ImageFit& fit, SIZE* size) {
    return FindImage(src, fit, size) != nullptr;
  }
  // Whether the picture came but could not be kept: it is drawn as a placeholder in its box.
  virtual bool ImageRefused(const std::string& /*src*/) { return false; }
};

struct Fragment {
  enum class Kind { kText, kImage, kField, kFill, kFrame };
  Kind kind = Kind::kText;
  RECT rect{};                     // relative to the block's top
  const HtmlNode* node = nullptr;  // text node, <img> or field element
  const ComputedStyle* style = nullptr;
  std::u16string text;  // text runs, field labels
  COLORREF color = 0;   // fills and frames
  int marquee = -1;     // the block's marquee that moves it, if any
};

// A <marquee>: its box (relative to its block's top), which its content is drawn moved within
// and clipped to, and how far the content reaches (across, or down for up and down).
struct MarqueeBox {
  const HtmlNode* node = nullptr;
  RECT box{};
  int extent = 0;
  bool vertical = false;
  // Where its content reaches along its direction before it is moved, in the coordinates of
  // `box` (left and right across, top and bottom up or down): only that band moves.
  int reach_from = 0;
  int reach_to = 0;
};

// A place in the laid-out text: before unit `offset` of fragment `fragment` of block `block`
// (an image has two places, before and after it). Places compare in reading order.
struct TextPoint {
  size_t block = 0;
  size_t fragment = 0;
  size_t offset = 0;
  friend auto operator<=>(const TextPoint&, const TextPoint&) = default;
};

class HtmlLayout {
 public:
  explicit HtmlLayout(ImageSource* images);
  ~HtmlLayout();
  HtmlLayout(const HtmlLayout&) = delete;
  HtmlLayout& operator=(const HtmlLayout&) = delete;

  // Brings the boxes up to date with the document for a content width of `width` pixels.
  // Marks the document clean.
  void Update(HtmlDocument& doc, int width) { UpdateSome(doc, width, kNoBound); }
  // A step of a bounded layout (see UpdateSome): measuring a batch of new words, or building a
  // block of that many characters.
  enum class Step { kMeasure, kBuild };
  // Asked before each step with its kind and size; false ends the call before that step.
  using GoOn = std::function<bool(Step step, size_t size)>;
  // As Update, but the blocks written at the end (not a new width, not a restyled body) measure
  // at most `new_words` words the thread's layouts never measured, in all, in batches of at most
  // kMeasureBatch, and each batch and each block is built only when `go_on` (when given) agrees:
  // the first block that would measure more, or that `go_on` stops, has what was allowed
  // measured and waits, not laid out, with the blocks after it, for the next call. What waits is
  // not drawn, hit or counted in the height; the blocks laid out are whole. A text the library
  // meets for the first time costs it far more than one it knows, so a very long line is laid
  // out over several calls, each bounded (`go_on` bounds them by the caller's time).
  // True when nothing waits.
  bool UpdateSome(HtmlDocument& doc, int width, size_t new_words, const GoOn& go_on = {});
  static constexpr size_t kNoBound = static_cast<size_t>(-1);
  static constexpr size_t kMeasureBatch = 32;
  // Blocks written wait to be laid out (see UpdateSome).
  bool waiting() const { return waiting_; }
  // Lays out again the blocks that show the picture `src` (it arrived or failed).
  void ImageChanged(const std::string& src);
  // Everything is laid out again at the next Update.
  void Invalidate() { blocks_.clear(); }
  // The body children [from, end) were removed from the document (HtmlDocument::RemoveBetween):
  // their blocks go and the blocks below move up as they were laid out. A block that held
  // children on both sides of a bound, or an inline run that would now continue the one above
  // it, is laid out again from there at the next Update.
  struct Removed {
    size_t first_block = 0;  // the first block that went or is laid out again
    size_t blocks = 0;       // how many
    int height = 0;          // how far the blocks below moved up
  };
  Removed RemoveChildren(size_t from, size_t end);

  int height() const { return height_; }
  COLORREF background() const { return background_; }
  // Paints the part of the document from `scroll_y` into `view` (client coordinates), the text
  // between `selection_from` and `selection_to` highlighted when they differ. Only the blocks
  // that reach into `dirty` (within `view`) are painted, and of them text and pictures outside
  // the clip region of `dc` are not drawn (pictures there are still asked for).
  void Paint(HDC dc, int scroll_y, const RECT& view, const RECT& dirty,
             TextPoint selection_from = {}, TextPoint selection_to = {}) const;
  // Makes the text Paint would draw into `dirty` ready to draw (platform::gdi::PrepareTextOut),
  // the lowest first, asking `go_on` with its length before each text not ready yet. False when
  // `go_on` stopped it before the last.
  bool PrepareText(HDC dc, int scroll_y, const RECT& view, const RECT& dirty,
                   const std::function<bool(size_t)>& go_on) const;
  // The node drawn at a document point (a text node, an image or a field), or null.
  const HtmlNode* HitTest(POINT point) const;

  struct LinkBox {
    const HtmlNode* anchor;
    RECT rect;  // document coordinates; the union of the anchor's fragments
  };
  std::vector<LinkBox> Links() const;
  size_t block_count() const { return blocks_.size(); }
  // What block `i` draws: its top in the document and its fragments relative to that top.
  int block_top(size_t i) const { return blocks_.at(i).top; }
  const std::vector<Fragment>& block_fragments(size_t i) const { return blocks_.at(i).fragments; }
  int block_height(size_t i) const { return blocks_.at(i).height; }
  const std::vector<MarqueeBox>& block_marquees(size_t i) const { return blocks_.at(i).marquees; }
  // Blocks that hold a marquee, ascending.
  std::vector<size_t> MarqueeBlocks() const;
  // How far a marquee's content is moved (right, or down, in pixels); unset, it is not moved.
  void SetMarqueeOffset(const HtmlNode* marquee, int offset) { marquee_offsets_[marquee] = offset; }
  void ForgetMarqueeOffsets() { marquee_offsets_.clear(); }
  // Draws the content of marquee `index` of block `block`, not moved and not clipped, with the
  // box's top-left at `at` in `dc` (over whatever `dc` holds). False, drawing nothing, when
  // the box shows more than that content over the document's background: another element
  // overlapping it, or content other than text, fills and frames (a picture that may still
  // arrive, a field). Where it is true, every step of the marquee looks like a window onto
  // that drawing over the background, and can be copied from it.
  bool PaintMarqueeContent(HDC dc, size_t block, size_t index, POINT at) const;
  // The first block laid out again since the last call (block_count() when none was), and the
  // count restarts: places in blocks before it are still where they were.
  size_t TakeFirstChangedBlock() {
    const size_t first = std::min(first_changed_, blocks_.size());
    first_changed_ = static_cast<size_t>(-1);
    return first;
  }
  // The right edge of each unit of a text fragment, relative to its left.
  std::vector<int> CharacterEdges(const Fragment& fragment) const;
  size_t layouts_done() const { return layouts_done_; }      // blocks laid out since creation
  size_t words_measured() const { return words_measured_; }  // text measured, not remembered
  size_t images_drawn() const { return images_drawn_; }      // pictures blended by paints

  struct Font {
    HFONT font = nullptr;
    int ascent = 0;
    int descent = 0;
  };
  // The font of a style. The handle stays valid until the next call (the least recently used
  // of more than kMaxFonts fonts is deleted), so use it before asking for another.
  Font FontFor(const ComputedStyle& style) const;
  static constexpr size_t kMaxFonts = 64;
  size_t font_count() const { return fonts_.size(); }

 private:
  struct Block {
    size_t first_child = 0;
    size_t end_child = 0;
    bool inline_run = false;
    bool ends_line = false;  // an inline run that ends with a <br>
    int top = 0;
    int height = 0;
    std::vector<Fragment> fragments;
    std::vector<std::string> images;
    std::vector<MarqueeBox> marquees;
  };
  friend class LayoutContext;

  // Lays out the blocks from `block_index` to the end, the new ones within `new_words` words
  // never measured and as `go_on` allows (see UpdateSome).
  void LayOutFrom(HtmlDocument& doc, size_t block_index, size_t new_words = kNoBound,
                  const GoOn& go_on = {});
  // Measures the words never measured of the block that starts at body child `child`, at most
  // *new_words of them (counted down), as `go_on` allows; *chars gets the characters of the
  // block's text. True when all of them are known now.
  bool MeasureAhead(const HtmlDocument& doc, size_t child, size_t* new_words, const GoOn& go_on,
                    size_t* chars);
  // The words of `text` not in the width table, at most *new_words of them (counted down),
  // measured in batches of kMeasureBatch, each as `go_on` allows (a batch it stops ends the
  // block's measuring), and kept (the paint that shows them makes their
  // text ready, a text at a time within its budget: see PrepareText). True when every word of
  // `text` is known now.
  bool MeasureNewWords(const ComputedStyle& style, std::u16string_view text, size_t* new_words,
                       const GoOn& go_on);
  // The block that starts at body child `child`, laid out at `top`.
  Block BuildBlock(const HtmlDocument& doc, size_t child, int top);
  // Lays block `k` out again where it is, moving the blocks below by its change of height.
  // False when its children no longer make up one block as they did (nothing is changed then).
  bool RelayBlock(const HtmlDocument& doc, size_t k);
  size_t BlockOfChild(size_t child) const;
  // Draws one fragment at `r` (device coordinates of `dc`), the part `picked` highlighted as
  // selected; *image_dc is a memory DC made on the first picture, for the caller to delete.
  void DrawFragment(HDC dc, const Fragment& f, const RECT& r, const RECT& picked,
                    HDC* image_dc) const;
  // Asks the image source for the pictures of `block` without drawing them.
  void AskForPictures(const Block& block) const;
  // The width of `text` in the font of `style`, measured once per font and text.
  int MeasureWord(const ComputedStyle& style, std::u16string_view text);
  // The width of each word of wrapping text `text`, in order (-1 for a word longer than
  // kKeptWord, measured where it is laid out): those not measured before are measured together
  // and kept, one call to the text library for a text node instead of one for each word.
  void MeasureWords(const ComputedStyle& style, std::u16string_view text, std::vector<int>* widths);
  static constexpr size_t kKeptWord = 64;  // longer texts are measured alone and not kept

  ImageSource* images_;
  HDC measure_dc_ = nullptr;
  struct CachedFont {
    Font font;
    std::list<std::string>::iterator recent;
  };
  mutable std::unordered_map<std::string, CachedFont> fonts_;
  mutable std::list<std::string> recent_fonts_;  // most recently used first
  // Word widths, shared by every view of the thread (a chat line goes to two of them): a table
  // per font, each looked up by the word alone (a short word's key is held inside its node,
  // and a lookup allocates nothing), at most kMaxWidths words in all. When full, every table
  // goes and the next are built afresh (clearing would keep each table's buckets as large
  // as they ever were).
  static constexpr size_t kMaxWidths = 128 * 1024;
  struct WordHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const noexcept {
      return std::hash<std::u16string_view>{}(text);
    }
  };
  using WordWidths = std::unordered_map<std::u16string, int, WordHash, std::equal_to<>>;
  struct WidthTable {
    std::unordered_map<std::u16string, WordWidths> fonts;  // by font description
    size_t words = 0;                                      // in all of them
  };
  static WidthTable& ThreadWidths();
  WidthTable& widths_;
  // The widths kept for the font of `style` (made empty when there are none).
  WordWidths& WidthsOf(const ComputedStyle& style);
  // Keeps the widths of `words` in the font of `style`; returns that font's table. The
  // references WidthsOf gave before are stale when the table was full.
  WordWidths& Keep(const ComputedStyle& style, const std::vector<std::u16string_view>& words,
                   const std::vector<int>& measured);
  // Measures `words` together in the font of `style` into *measured and keeps them; returns
  // that font's table, or null (nothing kept) when the text library could not measure them.
  const WordWidths* MeasureTogether(const ComputedStyle& style,
                                    const std::vector<std::u16string_view>& words,
                                    std::vector<int>* measured);
  std::vector<Block> blocks_;
  std::vector<std::string> dirty_images_;
  int width_ = -1;
  int height_ = 0;
  int content_left_ = 0;
  int content_top_ = 0;
  int content_width_ = 0;
  int bottom_space_ = 0;
  COLORREF background_ = 0xFFFFFF;
  size_t layouts_done_ = 0;
  size_t words_measured_ = 0;
  mutable size_t images_drawn_ = 0;
  size_t first_changed_ = static_cast<size_t>(-1);
  bool relayout_ = false;  // a removal left children after the last block without blocks
  bool waiting_ = false;   // children after the last block wait for their words to be measured
  // Words measured ahead for the block that waits: a block with more words than the width
  // table keeps is laid out whole rather than measured ahead for ever.
  size_t ahead_words_ = 0;
  size_t waiting_child_ = static_cast<size_t>(-1);  // where the block that waits starts
  std::unordered_map<const HtmlNode*, int> marquee_offsets_;
};

}  // namespace platform::ctl::html
