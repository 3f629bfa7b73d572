// HtmlSource: the text of an HTML document, kept as the pieces it was committed in.
//
// A document grows at its end and a log drops its oldest part. Kept as one string, every time
// it outgrew its storage all of it was copied, dropping the front copied all that was kept,
// and a doubled storage kept up to as much again unused. Here the committed text is a sequence
// of pieces, one per commit (what was written from one place where nothing was open to the
// next), each kept at its size; the open part, which the parser reads whole, is a string of its
// own until it is committed and becomes the next piece, moved, not copied. So appending copies
// the new text only (and the open part when it outgrows its storage), and erasing between
// piece boundaries (the document's cuts) copies nothing; an erase that ends inside a piece
// copies what is kept of that piece only.
//
// Offsets are bytes from the start of the text as it stands: an erase moves the later ones
// back. One thread at a time, like the document that owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace platform::ctl::html {

class HtmlSource {
 public:
  size_t size() const { return committed_ + open_.size(); }
  bool empty() const { return size() == 0; }
  // The committed text is [0, committed()); the open part follows it.
  size_t committed() const { return committed_; }
  std::string_view open() const { return open_; }

  // Appends to the open part.
  void Append(std::string_view text);
  // The open part becomes the last piece of the committed text.
  void Commit();
  // Removes the committed text [from, to) (REQUIRES: from <= to <= committed()).
  void Erase(size_t from, size_t to);
  void Clear();

  // A copy of [from, to) (clamped to the text), for whoever needs it contiguous.
  std::string Text(size_t from, size_t to) const;
  std::string Text() const { return Text(0, size()); }

  // Bytes of storage held for the text: the pieces' records and strings, the open part's.
  size_t capacity() const;
  size_t pieces() const { return pieces_.size(); }
  // Bytes of text written or moved within the storage since it was made: what was appended,
  // the open part when it moved to larger storage or was trimmed, what an erase copied.
  uint64_t bytes_copied() const { return copied_; }

 private:
  struct Piece {
    std::string text;
    size_t start = 0;  // base_ + its offset in the text
  };
  // The piece that holds committed offset `at` (REQUIRES: at < committed()).
  size_t PieceAt(size_t at) const;
  // `text` kept at its size (a copy when its storage is much larger).
  void Trim(std::string& text);

  std::deque<Piece> pieces_;
  size_t committed_ = 0;
  // Bytes erased in front of the pieces' starts: a log drops its oldest part, and the
  // pieces it keeps are not numbered again.
  size_t base_ = 0;
  std::string open_;
  uint64_t copied_ = 0;
};

}  // namespace platform::ctl::html
