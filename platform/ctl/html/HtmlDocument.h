// HtmlDocument: the document of an HTML view, kept the way a browser's document.write keeps it.
//
// Every Write appends text to the document's source. The part of the source that leaves
// elements open (an unbalanced tag, an unfinished comment or style element) stays "open": each
// further write re-parses it together with the new text, so a tag opened by one write and
// closed by a later one holds everything in between, and what is open is still shown. As soon
// as the open part is closed it is committed and never parsed again, so appending one chat
// line to a long log costs only that line. An open part that grows past kMaxOpenBytes is
// committed as it is.
//
// The document remembers the first body child that changed since the layout last looked
// (FirstDirtyChild), the older body children a new or moved style rule may restyle
// (restyle_children) and whether everything must be styled again (a body attribute, or a rule
// that may apply to the body itself). Chat lines often carry the same <style> block each time:
// a block is added to the sheet once; seen again it only takes its place as the latest, which
// restyles only the elements that both one of its rules and a competing later rule may match.
// Which elements a rule may match is answered from the document's element kinds (tag, id,
// classes), each with the body children that hold one, without visiting the elements.
//
// A log drops its oldest part in place: RemoveBetween takes the source and the body children
// between two cuts (places where nothing was open) out, and the rest is neither parsed nor
// styled again. The source is kept in the pieces it was committed in (HtmlSource): appending a
// line copies that line only, and dropping the oldest lines copies none of those kept.
// One thread at a time: a view's worker parses a page into its document and hands it over whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ctl/html/HtmlSource.h"
#include "platform/ctl/html/html_node.h"
#include "platform/ctl/html/html_style.h"

namespace platform::ctl::html {

class HtmlDocument {
 public:
  static constexpr size_t kMaxOpenBytes = 64 * 1024;
  static constexpr size_t kNoChange = static_cast<size_t>(-1);

  HtmlDocument();

  // Appends UTF-8 HTML to the document.
  void Write(std::string_view utf8);
  // Commits whatever is open (the end of a loaded page).
  void Close();
  // A new empty document.
  void Clear();

  // A place between two body children where nothing was open: the source before it is
  // committed, and what follows it starts body children of its own.
  struct Cut {
    size_t bytes = 0;     // of the source
    size_t children = 0;  // of the body
  };
  // The end of the document as a cut; nullopt while a part is open.
  std::optional<Cut> EndCut() const;
  // Removes the source and the body children between two cuts of this document (`from` not
  // after `to`; neither taken before the last Clear, nor inside a part removed since). Cuts
  // after `to` move back by its difference to `from`.
  void RemoveBetween(const Cut& from, const Cut& to);

  const HtmlSource& source() const { return source_; }
  const HtmlNode& body() const { return *body_; }
  HtmlNode& body() { return *body_; }
  const StyleSheet& style_sheet() const { return sheet_; }
  const std::u16string& title() const { return title_; }

  size_t first_dirty_child() const { return first_dirty_; }
  // How many times every element was due to be styled again since the document was made.
  size_t full_restyles() const { return full_restyles_; }
  bool restyle_all() const { return restyle_all_; }
  // Body children before first_dirty_child() whose elements must be styled again, sorted.
  const std::vector<size_t>& restyle_children();
  void MarkClean() {
    first_dirty_ = kNoChange;
    restyle_all_ = false;
    restyle_children_.clear();
  }
  // The bytes of HTML the calling thread, and every thread, have begun to parse so far, every
  // document together (a view that parses its pages on a worker is told from one that does
  // not by these).
  static uint64_t BytesParsedOnThisThread();
  static uint64_t BytesParsedEverywhere();
  // Sets (or adds) a body attribute, as a script setting body.scroll would.
  void SetBodyAttribute(const std::string& name, const std::string& value);

 private:
  void ParseOpenPart();
  void Dirty(size_t index) { first_dirty_ = std::min(first_dirty_, index); }
  void RestyleAll();
  // Adds `element` and its descendants as held by body child `child`.
  void AddKinds(const HtmlNode& element, size_t child);
  // Forgets the body children from `count` on.
  void DropKinds(size_t count);
  // Forgets the body children [from, to) and numbers the later ones back.
  void RemoveKinds(size_t from, size_t to);
  // Marks for restyling what rule `rule` may match; with `rival`, only what both may match.
  void RestyleMatches(size_t rule, size_t rival = kNoRule);
  static constexpr size_t kNoRule = static_cast<size_t>(-1);
  void UseStyle(const std::string& text);
  void ForgetOpenStyle();
  void RebuildSheet();

  // One distinct <style> text and its rules in the sheet.
  struct StyleBlock {
    std::string text;
    size_t first_rule = 0;
    size_t end_rule = 0;
    size_t use = 0;  // when it last took its place as the latest
  };
  static constexpr size_t kNoBlock = static_cast<size_t>(-1);

  HtmlSource source_;              // its committed text is parsed for good
  size_t committed_children_ = 0;  // body children that came from the committed source
  std::unique_ptr<HtmlNode> body_;
  StyleSheet sheet_;
  struct KindUse {
    ElementKind kind;
    std::vector<size_t> children;  // body children holding an element of the kind, ascending
  };
  std::map<std::string, KindUse> kinds_;  // by ElementKind::Key
  std::vector<size_t> restyle_children_;
  bool restyle_children_sorted_ = true;
  std::vector<StyleBlock> blocks_;
  std::map<std::string, size_t> block_of_text_;
  size_t use_clock_ = 0;
  std::string open_style_;          // style text of the open part as last parsed
  size_t open_block_ = kNoBlock;    // the block the open part used
  bool open_block_new_ = false;     // ... which it added
  size_t open_block_prev_use_ = 0;  // ... or the use it had before
  size_t full_restyles_ = 0;
  AttributeList committed_body_attributes_;
  std::u16string title_;
  size_t first_dirty_ = 0;
  bool restyle_all_ = true;
};

}  // namespace platform::ctl::html
