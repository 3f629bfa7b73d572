// CStringT: the string class the client is written against. CString (= CStringW) holds UTF-16
// code units, CStringA holds bytes in the ANSI code page (GBK). Lengths, indexes and limits count
// code units, as the callers expect. Constructing one width from the other converts through the
// ANSI code page, as on Windows; use the codepage.h functions for UTF-8.
//
// Format and AppendFormat take printf-style varargs: %s is a string of the object's own width
// (pass GetString(), never a CStringT object), %S one of the other width; also %c %d %i %u %x %X
// %o %p %f %e %g, width, precision, flags "-+ 0#", "*", the length modifiers h l ll I64 I32, %%.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

template <typename CharT>
class CStringT {
 public:
  using XCHAR = CharT;
  using YCHAR = std::conditional_t<std::is_same_v<CharT, char>, char16_t, char>;
  using PCXSTR = const CharT*;
  using PXSTR = CharT*;
  using StringType = std::basic_string<CharT>;

  CStringT() = default;
  CStringT(const CharT* text);                // null gives the empty string
  CStringT(const CharT* text, int length);
  CStringT(CharT ch, int repeat = 1);
  CStringT(const YCHAR* text);                // converted through the ANSI code page
  CStringT(const CStringT<YCHAR>& other);     // converted through the ANSI code page
  CStringT(std::basic_string_view<CharT> text) : str_(text) {}
  CStringT(const StringType& text) : str_(text) {}
  CStringT(StringType&& text) : str_(std::move(text)) {}

  int GetLength() const { return static_cast<int>(str_.size()); }
  bool IsEmpty() const { return str_.empty(); }
  void Empty() { str_.clear(); }
  PCXSTR GetString() const { return str_.c_str(); }
  operator PCXSTR() const { return str_.c_str(); }
  const StringType& str() const { return str_; }
  std::basic_string_view<CharT> view() const { return str_; }

  CharT GetAt(int index) const { return str_.at(static_cast<size_t>(index)); }
  CharT operator[](int index) const { return str_.at(static_cast<size_t>(index)); }
  void SetAt(int index, CharT ch) { str_.at(static_cast<size_t>(index)) = ch; }

  CStringT& operator=(const CharT* text);
  CStringT& operator=(CharT ch);
  CStringT& operator=(const YCHAR* text);
  CStringT& operator+=(const CStringT& other) { str_ += other.str_; return *this; }
  CStringT& operator+=(const CharT* text);
  CStringT& operator+=(CharT ch) { str_ += ch; return *this; }
  void Append(const CharT* text, int length);
  void AppendChar(CharT ch) { str_ += ch; }

  int Compare(const CharT* other) const;        // <0, 0, >0 by code units
  int CompareNoCase(const CharT* other) const;  // ASCII letters fold
  bool operator==(const CStringT& other) const { return str_ == other.str_; }
  bool operator==(const CharT* other) const { return Compare(other) == 0; }
  bool operator<(const CStringT& other) const { return str_ < other.str_; }

  // -1 when absent; a start past the end finds nothing.
  int Find(CharT ch, int start = 0) const;
  int Find(const CharT* sub, int start = 0) const;
  int ReverseFind(CharT ch) const;
  int FindOneOf(const CharT* chars) const;

  // Out-of-range arguments are clamped, as the Windows class does.
  CStringT Mid(int first) const;
  CStringT Mid(int first, int count) const;
  CStringT Left(int count) const;
  CStringT Right(int count) const;
  CStringT SpanIncluding(const CharT* chars) const;
  CStringT SpanExcluding(const CharT* chars) const;
  // Next token after *start; *start becomes -1 and the result empty when none is left.
  CStringT Tokenize(const CharT* delimiters, int& start) const;

  int Replace(CharT from, CharT to);
  int Replace(const CharT* from, const CharT* to);  // an empty 'from' replaces nothing
  int Remove(CharT ch);
  int Insert(int index, CharT ch);
  int Insert(int index, const CharT* text);
  int Delete(int index, int count = 1);

  // Without arguments white space goes (space, tab, CR, LF, VT, FF); otherwise the given set.
  CStringT& Trim();
  CStringT& Trim(CharT ch);
  CStringT& Trim(const CharT* chars);
  CStringT& TrimLeft();
  CStringT& TrimLeft(CharT ch);
  CStringT& TrimLeft(const CharT* chars);
  CStringT& TrimRight();
  CStringT& TrimRight(CharT ch);
  CStringT& TrimRight(const CharT* chars);
  CStringT& MakeLower();  // ASCII letters only
  CStringT& MakeUpper();
  CStringT& MakeReverse();

  void Format(const CharT* format, ...);
  void AppendFormat(const CharT* format, ...);

  // Direct access to the storage: GetBuffer(n) guarantees room for n code units plus a
  // terminator; ReleaseBuffer(-1) takes the length up to the first terminator.
  PXSTR GetBuffer(int min_length = 0);
  PXSTR GetBufferSetLength(int length);
  void ReleaseBuffer(int new_length = -1);
  void Truncate(int length);
  void Preallocate(int length) { str_.reserve(static_cast<size_t>(length)); }

 private:
  StringType str_;
};

using CStringW = CStringT<char16_t>;
using CStringA = CStringT<char>;
using CString = CStringW;

template <typename C>
CStringT<C> operator+(const CStringT<C>& a, const CStringT<C>& b) {
  CStringT<C> r(a);
  r += b;
  return r;
}
template <typename C>
CStringT<C> operator+(const CStringT<C>& a, const C* b) {
  CStringT<C> r(a);
  r += b;
  return r;
}
template <typename C>
CStringT<C> operator+(const C* a, const CStringT<C>& b) {
  CStringT<C> r(a);
  r += b;
  return r;
}
template <typename C>
CStringT<C> operator+(const CStringT<C>& a, C b) {
  CStringT<C> r(a);
  r += b;
  return r;
}
template <typename C>
bool operator==(const C* a, const CStringT<C>& b) {
  return b == a;
}
template <typename C>
bool operator!=(const CStringT<C>& a, const CStringT<C>& b) {
  return !(a == b);
}
template <typename C>
bool operator!=(const CStringT<C>& a, const C* b) {
  return !(a == b);
}

// Formats into a std::basic_string with the rules of CStringT::Format.
std::u16string FormatV(const char16_t* format, va_list args);
std::string FormatV(const char* format, va_list args);

extern template class CStringT<char16_t>;
extern template class CStringT<char>;
