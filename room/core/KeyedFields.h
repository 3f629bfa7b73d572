// KeyedFields: the fields of a keyed notification's text, "name=value;name=value;...".
//
// The text is split at ";" once; each part is a name, "=" and a value (a part without "=" is
// a name with an empty value). A field is found by its whole name, so "uid" never reads
// "realuid=" and "name" never reads "roomname="; when a name appears twice the first one
// counts. Numbers are read with one clamping 64-bit reader: leading blanks and a sign,
// digits up to the first other character, values past the 64-bit range saturate, no digits
// give 0. A value longer than kMaxValueLength is refused (read as empty, with a log line): no
// field of any key is that long, and such a text would only weigh on the views.
// A plain value; safe on any thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/base/CString.h"

class KeyedFields {
 public:
  static constexpr int kMaxValueLength = 1024;

  explicit KeyedFields(const CString& text);

  bool Has(const CString& name) const;
  // The value of `name`; empty when absent.
  CString Text(const CString& name) const;
  // The value of `name` as a number; 0 when absent or without digits.
  int64_t Number(const CString& name) const;
  // The clamping reader on its own.
  static int64_t ParseNumber(const CString& text);

 private:
  const CString* Find(const CString& name) const;
  std::vector<std::pair<CString, CString>> fields_;
};
