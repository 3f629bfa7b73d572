/*
 * Keeps a body tree, a style sheet and change marks in step with HTML text that arrives in pieces.
 * Write appends to the source and ParseOpenPart replaces the body children made from the
 * uncommitted tail, first undoing and redoing that tail's style if it changed; Close then makes
 * the result permanent. Body children are known by index, and kinds_, restyle_children_ and
 * first_dirty_ all hold such indexes, so code that removes children must correct all three. The
 * marks build up until the caller invokes MarkClean.
 */
#include "platform/ctl/html/HtmlDocument.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace platform::ctl::html {
namespace {

std::unique_ptr<HtmlNode> NewBody() {
  auto body = std::make_unique<HtmlNode>();
  body->tag = "body";
  return body;
}

}  // namespace

HtmlDocument::HtmlDocument() : body_(NewBody()) {}

void HtmlDocument::Clear() {
  source_.Clear();
  committed_children_ = 0;
  body_ = NewBody();
  sheet_.Clear();
  kinds_.clear();
  restyle_children_.clear();
  blocks_.clear();
  block_of_text_.clear();
  use_clock_ = 0;
  open_style_.clear();
  open_block_ = kNoBlock;
  open_block_new_ = false;
  committed_body_attributes_.clear();
  title_.clear();
  // Child 0 onward is dirty, so nothing laid out from the old body is kept. full_restyles_ is left
  // alone, as it counts over the object's whole life.
  first_dirty_ = 0;
  RestyleAll();
}

void HtmlDocument::RestyleAll() {
  // Several causes before the next MarkClean count as one full restyle.
  if (!restyle_all_) ++full_restyles_;
  restyle_all_ = true;
}

void HtmlDocument::AddKinds(const HtmlNode& element, size_t child) {
  if (!element.IsElement()) return;
  ElementKind kind = ElementKind::Of(element);
  std::string key = kind.Key();
  auto it = kinds_.find(key);
  if (it == kinds_.end()) it = kinds_.emplace(std::move(key), KindUse{std::move(kind), {}}).first;
  std::vector<size_t>& children = it->second.children;
  // Children are added in rising order, so comparing with the last entry is enough to avoid
  // duplicates: three equal spans inside child 7 list 7 once.
  if (children.empty() || children.back() != child) children.push_back(child);
  for (const auto& c : element.children) AddKinds(*c, child);
}

// Relies on the ascending lists: the indexes to drop are all at the back. A kind may be left with
// no children, which RestyleMatches skips.
void HtmlDocument::DropKinds(size_t count) {
  for (auto& [key, use] : kinds_)
    while (!use.children.empty() && use.children.back() >= count) use.children.pop_back();
}

namespace {

// `indexes` (ascending) without those in [from, to), the later ones moved back.
void RemoveIndexes(std::vector<size_t>& indexes, size_t from, size_t to) {
  // Example: {1, 4, 6, 9} with [3, 6) removed loses 4 and becomes {1, 3, 6}, still ascending.
  const size_t count = to - from;
  auto kept = indexes.begin();
  for (size_t index : indexes) {
    if (index >= from && index < to) continue;
    *kept++ = index >= to ? index - count : index;
  }
  indexes.erase(kept, indexes.end());
}

}  // namespace

void HtmlDocument::RemoveKinds(size_t from, size_t to) {
  for (auto it = kinds_.begin(); it != kinds_.end();) {
    RemoveIndexes(it->second.children, from, to);
    // A kind no child holds any more is forgotten: a long log names many passing kinds.
    it = it->second.children.empty() ? kinds_.erase(it) : std::next(it);
  }
}

std::optional<HtmlDocument::Cut> HtmlDocument::EndCut() const {
  if (!source_.open().empty() || committed_children_ != body_->children.size()) return std::nullopt;
  return Cut{source_.size(), body_->children.size()};
}

void HtmlDocument::RemoveBetween(const Cut& from, const Cut& to) {
  if (to.bytes <= from.bytes && to.children <= from.children) return;
  // Cuts that are out of order or reach past the committed part are refused before anything is
  // changed, so source and tree cannot get out of step.
  if (from.bytes > to.bytes || from.children > to.children || to.bytes > source_.committed() ||
      to.children > committed_children_)
    return;
  const size_t count = to.children - from.children;
  source_.Erase(from.bytes, to.bytes);
  committed_children_ -= count;
  auto& children = body_->children;
  children.erase(children.begin() + static_cast<std::ptrdiff_t>(from.children),
                 children.begin() + static_cast<std::ptrdiff_t>(to.children));
  RemoveKinds(from.children, to.children);
  restyle_children();  // sorted, for RemoveIndexes
  RemoveIndexes(restyle_children_, from.children, to.children);
  // Example for children [10, 30): a mark at 50 becomes 30, one at 20 becomes 10, one at 5 stays.
  // kNoChange is kept out of the subtraction, which would turn it into an ordinary index.
  if (first_dirty_ != kNoChange && first_dirty_ >= from.children)
    first_dirty_ = first_dirty_ >= to.children ? first_dirty_ - count : from.children;
}

void HtmlDocument::RestyleMatches(size_t rule, size_t rival) {
  const auto may_match = [&](const ElementKind& kind) {
    return sheet_.SubjectMayMatch(rule, kind) &&
           (rival == kNoRule || sheet_.SubjectMayMatch(rival, kind));
  };
  // Everything inherits from the body.
  if (may_match(ElementKind::Of(*body_))) {
    RestyleAll();
    return;
  }
  for (const auto& [key, use] : kinds_) {
    // The test is per kind, so a match marks every body child holding that kind, and the whole
    // child rather than the single element.
    if (use.children.empty() || !may_match(use.kind)) continue;
    // Two kinds may share a child, so duplicates can arise here; restyle_children() sorts and
    // removes them once, when the list is next read.
    restyle_children_.insert(restyle_children_.end(), use.children.begin(), use.children.end());
    restyle_children_sorted_ = false;
  }
}

const std::vector<size_t>& HtmlDocument::restyle_children() {
  if (!restyle_children_sorted_) {
    std::sort(restyle_children_.begin(), restyle_children_.end());
    restyle_children_.erase(std::unique(restyle_children_.begin(), restyle_children_.end()),
                            restyle_children_.end());
    restyle_children_sorted_ = true;
  }
  return restyle_children_;
}

void HtmlDocument::Write(std::string_view utf8) {
  if (utf8.empty()) return;
  source_.Append(utf8);
  ParseOpenPart();
}

void HtmlDocument::Close() {
  source_.Commit();
  committed_children_ = body_->children.size();
  // With the open block forgotten, ForgetOpenStyle can no longer undo it. Clearing open_style_
  // also makes the same style text in the next part go through UseStyle again and take the latest
  // place.
  open_style_.clear();
  open_block_ = kNoBlock;
  open_block_new_ = false;
  committed_body_attributes_ = body_->attributes;
}

void HtmlDocument::SetBodyAttribute(const std::string& name, const std::string& value) {
  // The value must be in the committed list too: ParseOpenPart rebuilds the body's attributes from
  // that list, so one set only on the body would be lost at the next write.
  const std::string* now = body_->Attribute(name);
  bool kept = false;
  for (const auto& [key, v] : committed_body_attributes_)
    kept = kept || (key == name && v == value);
  if (now && *now == value && kept) return;  // nothing changes: nothing to style again
  auto set = [&](AttributeList& list) {
    for (auto& [key, v] : list) {
      if (key == name) {
        v = value;
        return;
      }
    }
    list.emplace_back(name, value);
  };
  set(committed_body_attributes_);
  set(body_->attributes);
  RestyleAll();
}

// The open part's style text, whatever it holds, counts as one block.
void HtmlDocument::UseStyle(const std::string& text) {
  const auto found = block_of_text_.find(text);
  if (found == block_of_text_.end()) {
    StyleBlock block;
    block.text = text;
    block.first_rule = sheet_.rule_count();
    sheet_.Add(text);
    block.end_rule = sheet_.rule_count();
    block.use = ++use_clock_;
    // Taken before the push_back below, so the size is the index the new block will get. Its rules
    // are the half-open range [first_rule, end_rule).
    open_block_ = blocks_.size();
    open_block_new_ = true;
    block_of_text_.emplace(text, blocks_.size());
    blocks_.push_back(std::move(block));
    // New rules reach the new elements anyway; the old ones only where a rule may apply.
    for (size_t rule = blocks_.back().first_rule; rule < blocks_.back().end_rule; ++rule)
      RestyleMatches(rule);
    return;
  }
  StyleBlock& block = blocks_[found->second];
  open_block_ = found->second;
  open_block_new_ = false;
  // Saved before the early return, so that ForgetOpenStyle finds the use unchanged and has nothing
  // to undo in that case.
  open_block_prev_use_ = block.use;
  if (block.use == use_clock_) return;  // already the latest: adding it again changes nothing
  block.use = ++use_clock_;
  for (const auto& [moved, rival] : sheet_.Renew(block.first_rule, block.end_rule))
    RestyleMatches(moved, rival);
}

// Takes back what the open part's style did before the open part is parsed again.
void HtmlDocument::ForgetOpenStyle() {
  if (open_block_ == kNoBlock) return;
  if (open_block_new_) {
    // The newest block: its rules are the last ones in the sheet.
    sheet_.Truncate(blocks_[open_block_].first_rule);
    block_of_text_.erase(blocks_[open_block_].text);
    blocks_.pop_back();
    // Gives back the tick the block took in UseStyle, so the block that was the latest before it
    // is recognized as such again.
    --use_clock_;
    RestyleAll();
  } else if (blocks_[open_block_].use != open_block_prev_use_) {
    // The clock is not turned back here; a gap does no harm, since only the order of the uses
    // matters.
    blocks_[open_block_].use = open_block_prev_use_;
    RebuildSheet();
  }
  open_block_ = kNoBlock;
  open_block_new_ = false;
}

// The sheet again from the blocks, each in its latest place.
void HtmlDocument::RebuildSheet() {
  // Sorts indexes, not the blocks, because block_of_text_ and open_block_ refer to positions in
  // blocks_. Uses of 5, 2 and 9 give the order 1, 0, 2. Each rule range is then recorded anew, as
  // the rules get new numbers.
  std::vector<size_t> order(blocks_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return blocks_[a].use < blocks_[b].use; });
  sheet_.Clear();
  for (size_t i : order) {
    blocks_[i].first_rule = sheet_.rule_count();
    sheet_.Add(blocks_[i].text);
    blocks_[i].end_rule = sheet_.rule_count();
  }
  RestyleAll();
}

namespace {
thread_local uint64_t bytes_parsed_here = 0;
std::atomic<uint64_t> bytes_parsed_everywhere{0};
}  // namespace

uint64_t HtmlDocument::BytesParsedOnThisThread() { return bytes_parsed_here; }
uint64_t HtmlDocument::BytesParsedEverywhere() { return bytes_parsed_everywhere.load(); }

void HtmlDocument::ParseOpenPart() {
  const std::string_view open = source_.open();
  // Text parsed again counts again: 100 open bytes followed by a write of 20 add 100 and then 120.
  bytes_parsed_here += open.size();
  bytes_parsed_everywhere += open.size();
  const ScanResult scan = ScanHtml(open);
  ParsedHtml parsed = ParseHtmlBody(open);

  // These children came from the previous parse of the same open text. They go before the style is
  // handled, so RestyleMatches sees committed children only.
  if (body_->children.size() > committed_children_) {
    Dirty(committed_children_);
    body_->children.resize(committed_children_);
    DropKinds(committed_children_);
  }
  // The style first, so that its rules are checked against the elements already there.
  if (parsed.style_text != open_style_) {
    ForgetOpenStyle();
    open_style_ = parsed.style_text;
    if (!open_style_.empty()) UseStyle(open_style_);
  }

  if (!parsed.nodes.empty()) Dirty(body_->children.size());
  for (auto& node : parsed.nodes) {
    node->parent = body_.get();
    AddKinds(*node, body_->children.size());
    body_->children.push_back(std::move(node));
  }

  // A later body tag adds the attributes the body does not have yet.
  AttributeList attributes = committed_body_attributes_;
  for (const auto& attribute : scan.body_attributes) {
    const bool present = std::any_of(attributes.begin(), attributes.end(),
                                     [&](const auto& a) { return a.first == attribute.first; });
    if (!present) attributes.push_back(attribute);
  }
  // Compared first, because replacing the attributes restyles everything, and most writes need not
  // pay for that.
  if (attributes != body_->attributes) {
    body_->attributes = std::move(attributes);
    RestyleAll();
  }
  // A part without a title keeps the earlier one; a later title that is not empty replaces it.
  if (!parsed.title.empty()) title_ = parsed.title;

  // Exactly 65536 open bytes may stay open; one more forces the commit, which bounds how much text
  // each further write parses again.
  if (scan.closed || open.size() > kMaxOpenBytes) Close();
}

}  // namespace platform::ctl::html
