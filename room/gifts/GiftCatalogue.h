// The gift catalogue file "gift.xml": groups of items, read into GiftItem records.
//
// The file may come from a downloaded resource package, so it is treated as untrusted: an item
// whose "id", or non-empty "propid", is not 1 to 15 decimal digits is skipped (ids become file
// names of pictures and effects), overlong texts are cut to their fields, and the numbers
// "value", "flag" and "index" are read as leading decimals that saturate at the int32 range.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/CString.h"
#include "room/gifts/GiftItem.h"

struct GiftGroup {
  CString type;                 // the tab caption, at most 31 characters
  CString index;                // the group's key, at most 15 characters
  std::vector<GiftItem> items;  // every valid item of the group, in file order
};

// The groups in file order; nullopt when the file cannot be loaded.
std::optional<std::vector<GiftGroup>> ReadGiftCatalogue(const CString& path);

// True for 1 to 15 decimal digits and nothing else.
bool IsGiftIdText(const CString& text);
// The leading decimal number of `text` (after blanks, with an optional sign), clamped to the
// int32 range; 0 when the text does not start with a number.
int32_t GiftNumber32(const CString& text);
// The same, clamped to the int64 range.
int64_t GiftNumber64(const CString& text);
