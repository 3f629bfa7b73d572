/*
 * Splits the text once into name and value pairs kept in their order, which later lookups search
 * from the front. Text and Number rest on Find, so an absent name reads as empty text, and that as
 * 0.
 */
#include "room/core/KeyedFields.h"

#include <cstdio>

#include "client/UserId.h"

KeyedFields::KeyedFields(const CString& text) {
  const int length = text.GetLength();
  int start = 0;
  while (start < length) {
    int end = text.Find(u';', start);
    if (end < 0) end = length;
    if (end > start) {
      const CString part = text.Mid(start, end - start);
      const int eq = part.Find(u'=');
      // Only the first "=" divides, so "a=b=c" gives the name "a" and the value "b=c".
      if (eq < 0) {
        fields_.emplace_back(part, CString());
      } else if (part.GetLength() - eq - 1 > kMaxValueLength) {
        std::fprintf(stderr, "room: an overlong field of a keyed notification is ignored\n");
        // The name stays, so Has is still true for it; 1024 characters pass, 1025 do not.
        fields_.emplace_back(part.Left(eq), CString());
      } else {
        fields_.emplace_back(part.Left(eq), part.Mid(eq + 1));
      }
    }
    start = end + 1;
  }
}

const CString* KeyedFields::Find(const CString& name) const {
  for (const auto& field : fields_)
    if (field.first == name) return &field.second;
  return nullptr;
}

bool KeyedFields::Has(const CString& name) const { return Find(name) != nullptr; }

CString KeyedFields::Text(const CString& name) const {
  const CString* value = Find(name);
  return value != nullptr ? *value : CString();
}

int64_t KeyedFields::Number(const CString& name) const { return ParseNumber(Text(name)); }

int64_t KeyedFields::ParseNumber(const CString& text) {
  // The id reader already saturates at the 64-bit bounds and stops at the first non-digit.
  return ParseUserId(text);
}
