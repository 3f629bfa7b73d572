// FormatChecked: fills a text from the text or string table ("加载 %s.dll 模块失败",
// "... %d.%d.%d.%d") with values whose kinds the caller states, instead of handing a data file's
// text to printf. Each conversion takes the next value only when the kinds agree (%d %i %u %x %X
// %c take a number, %s %S %ls take a text); any other conversion, a conversion with no value
// left, or one of the wrong kind is copied as it stands. "%%" gives "%". Flags "-" and "0", a
// width and, for texts, a precision are honoured; length modifiers (h, l, ll, I64) are read and
// ignored. So a stray "%s" in a site's file shows as "%s" and never reads memory.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/base/CString.h"

class FormatArg {
 public:
  FormatArg(int64_t number) : number_(number), is_text_(false) {}  // NOLINT: implicit on purpose
  FormatArg(int number) : number_(number), is_text_(false) {}      // NOLINT
  FormatArg(const CString& text) : text_(text), is_text_(true) {}  // NOLINT
  FormatArg(const WCHAR* text) : text_(text), is_text_(true) {}    // NOLINT

  bool is_text() const { return is_text_; }
  int64_t number() const { return number_; }
  const CString& text() const { return text_; }

 private:
  int64_t number_ = 0;
  CString text_;
  bool is_text_;
};

CString FormatChecked(const CString& pattern, std::initializer_list<FormatArg> values);
