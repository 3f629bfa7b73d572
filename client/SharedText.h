// SharedText: a text that never changes once made, shared by every copy. The badge table's
// picture names and tips are repeated by thousands of member items; each item holds a reference
// to the table's text instead of a copy of it. A record's text that most records leave empty
// costs a pointer's room where a CString would cost four. Reads as a const CString&.
//
// Copies may be read on any thread; an empty text owns nothing.
#pragma once

#include <memory>
#include <utility>

#include "platform/base/CString.h"

class SharedText {
 public:
  SharedText() = default;
  // Implicit, so a table entry is written as the text it holds.
  SharedText(CString text)
      : text_(text.IsEmpty() ? nullptr : std::make_shared<const CString>(std::move(text))) {}
  SharedText(const char16_t* text) : SharedText(CString(text)) {}

  const CString& str() const { return text_ ? *text_ : Empty(); }
  operator const CString&() const { return str(); }
  bool IsEmpty() const { return !text_; }
  int GetLength() const { return str().GetLength(); }

  friend bool operator==(const SharedText& a, const CString& b) { return a.str() == b; }
  friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }

 private:
  static const CString& Empty() {
    static const CString empty;
    return empty;
  }

  std::shared_ptr<const CString> text_;
};
