// The seal catalogue file "seal.xml": up to four tabbed groups of seals, read into GiftItem
// records (type, name, tip, id, propid, picture and price; every other field zero).
//
// The file lies in the site's skin folder, which a downloaded resource package may replace, so
// it is treated as untrusted: a seal whose "id", or non-empty "propid", is not 1 to 15 decimal
// digits is skipped (the id names the seal's picture file), a "pic" that is not a plain file
// name is dropped, overlong texts are cut to their fields and "value" is read as a leading
// decimal that saturates at the int32 range.
#pragma once

#include <optional>
#include <vector>

#include "platform/base/CString.h"
#include "room/gifts/GiftItem.h"

struct SealGroup {
  CString type;                 // the tab caption, at most 31 characters
  CString index;                // the group's key, at most 15 characters
  std::vector<GiftItem> seals;  // every valid seal of the group, in file order
};

// The groups in file order; nullopt when the file cannot be loaded.
std::optional<std::vector<SealGroup>> ReadSealCatalogue(const CString& path);

// True for a name of 1 to 31 characters without a path separator, a leading dot or a control
// character.
bool IsPlainFileName(const CString& name);
