// The string table in its plain form, read without the XML library: the table is read at start
// on every run, and a document tree for some five hundred one-line elements costs more than the
// table itself. The plain form is what the program's own table file holds:
//   <?xml version="1.0" encoding="UTF-8"?>  (optional)
//   <STRINGTABLE> <any-name id="..." value="..."/> ... </STRINGTABLE>
// with comments and white space between the tags and the five named entities and character
// references in the values. Anything else (a document type, text or children in an entry,
// another encoding, a tab or line break written raw inside a value, bytes that are not UTF-8)
// is declined, and the caller reads the file through the XML library as before.
#pragma once

#include <map>
#include <string_view>

#include "platform/base/CString.h"
#include "platform/base/win_types.h"

namespace platform::ctl {

// A string id as the table gives it: decimal digits only, at most 0x0FFFFFFF before the last
// digit; false for anything else (such an entry is skipped).
bool ParseStringId(std::string_view id, UINT* number);

// Entries of a plain table with a decimal id go into `out` (a later one of the same id wins;
// a missing value is empty). False, with `out` untouched, when `text` is not a plain table.
bool ReadPlainStringTable(std::string_view text, std::map<UINT, CString>* out);

}  // namespace platform::ctl
