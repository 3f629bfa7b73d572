/*
 * Turns text appended at the end into a sequence of committed pieces, and reads or cuts ranges
 * that may cross them. Append fills open_, and Commit moves it to the back of pieces_. Each
 * piece's start less base_ is its current offset, so starts stay ascending and PieceAt can search
 * them by halves. Erase must keep starts, base_ and committed_ in step, because Text and PieceAt
 * rely on all three.
 */
#include "platform/ctl/html/HtmlSource.h"

#include <algorithm>
#include <iterator>

namespace platform::ctl::html {
namespace {

// Storage a string holds beyond itself: none while its text is inside it.
size_t HeapBytes(const std::string& text) {
  return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

}  // namespace

void HtmlSource::Append(std::string_view text) {
  if (text.empty()) return;
  // Tested before the append, which changes the capacity: 10 open bytes in room for 15, plus 6
  // new, count as 16 copied.
  if (open_.size() + text.size() > open_.capacity()) copied_ += open_.size();
  copied_ += text.size();
  open_.append(text);
}

void HtmlSource::Trim(std::string& text) {
  // Slack up to an eighth of the text is kept: 800 bytes may hold room for 900, but at 901 they
  // are copied.
  if (HeapBytes(text) == 0 || text.capacity() - text.size() <= text.size() / 8) return;
  copied_ += text.size();
  text = std::string(text.begin(), text.end());
}

void HtmlSource::Commit() {
  if (open_.empty()) return;
  Trim(open_);
  const size_t size = open_.size();
  pieces_.push_back(Piece{std::move(open_), base_ + committed_});
  // A moved-from string has no promised content, and size() counts open_.
  open_ = std::string();
  committed_ += size;
}

void HtmlSource::Clear() {
  pieces_.clear();
  committed_ = 0;
  // Numbering can restart at 0 only because no piece is left; copied_ runs on.
  base_ = 0;
  open_ = std::string();
}

size_t HtmlSource::PieceAt(size_t at) const {
  // With starts 0, 4 and 9, offset 4 finds the piece at 9, and the one before it holds the byte.
  const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), base_ + at,
                                      [](size_t key, const Piece& p) { return key < p.start; });
  return static_cast<size_t>(std::distance(pieces_.begin(), after)) - 1;
}

void HtmlSource::Erase(size_t from, size_t to) {
  to = std::min(to, committed_);
  if (from >= to) return;
  const size_t first = PieceAt(from);
  const size_t last = PieceAt(to - 1);
  // A bound inside a piece keeps that piece's part outside [from, to), copied at its size.
  const Piece& f = pieces_[first];
  const size_t head_size = from - (f.start - base_);
  // Head and tail are copied out before the erase below, which invalidates f and l.
  std::string head(f.text, 0, head_size);
  const Piece& l = pieces_[last];
  std::string tail(l.text, std::min(l.text.size(), to - (l.start - base_)));
  copied_ += head.size() + tail.size();

  const size_t count = to - from;
  const size_t before = first;
  pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(first),
                pieces_.begin() + static_cast<std::ptrdiff_t>(last + 1));
  // The pieces on the shorter side are numbered again: dropping the oldest part moves none.
  if (before <= pieces_.size() - first) {
    // Erasing [2, 6) from pieces "abcd" and "efgh" raises base_ to 4; "ab" then starts at 4 and
    // "gh" at 6, offsets 0 and 2.
    base_ += count;
    for (size_t i = 0; i < first; ++i) pieces_[i].start += count;
  } else {
    for (size_t i = first; i < pieces_.size(); ++i) pieces_[i].start -= count;
  }
  committed_ -= count;
  const auto at = pieces_.begin() + static_cast<std::ptrdiff_t>(first);
  // The tail goes in first, so the head, inserted at the same index, lands before it.
  if (!tail.empty()) pieces_.insert(at, Piece{std::move(tail), base_ + from});
  if (!head.empty()) {
    pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(first),
                   Piece{std::move(head), base_ + from - head_size});
  }
}

std::string HtmlSource::Text(size_t from, size_t to) const {
  std::string out;
  to = std::min(to, size());
  if (from >= to) return out;
  out.reserve(to - from);
  const size_t committed_to = std::min(to, committed_);
  if (from < committed_to) {
    for (size_t i = PieceAt(from); i < pieces_.size(); ++i) {
      const Piece& p = pieces_[i];
      const size_t start = p.start - base_;
      if (start >= committed_to) break;
      const size_t begin = std::max(from, start) - start;
      const size_t end = std::min(committed_to, start + p.text.size()) - start;
      out.append(p.text, begin, end - begin);
    }
  }
  if (to > committed_) {
    const size_t begin = std::max(from, committed_) - committed_;
    out.append(open_, begin, to - committed_ - begin);
  }
  return out;
}

size_t HtmlSource::capacity() const {
  size_t bytes = HeapBytes(open_);
  for (const Piece& p : pieces_) bytes += sizeof(Piece) + HeapBytes(p.text);
  return bytes;
}

}  // namespace platform::ctl::html
