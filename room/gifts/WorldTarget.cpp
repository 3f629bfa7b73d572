/*
 * Turns typed text and platform choices into checked values and cost figures. The functions keep
 * no state and report bad input through their result, so a caller must test that result before
 * using an id or a count.
 */
#include "room/gifts/WorldTarget.h"

#include <limits>

#include "client/UserId.h"

namespace world_target {

// `id` is zeroed before the checks, so a failed read never leaves an earlier id behind; 19 is the
// digit count of the largest int64_t.
IdText ReadId(const CString& text, int64_t* id) {
  CString trimmed = text;
  trimmed.Trim();
  *id = 0;
  if (trimmed.IsEmpty()) return IdText::kEmpty;
  if (trimmed.GetLength() > 19) return IdText::kMalformed;
  const int64_t value = ParseId64(trimmed);
  if (value <= 0) return IdText::kMalformed;
  *id = value;
  return IdText::kValid;
}

// The pointer aims into `platforms` and lasts only while that vector is unchanged.
const PlatformItem* FindByName(const std::vector<PlatformItem>& platforms, const CString& name) {
  for (const PlatformItem& platform : platforms)
    if (platform.name == name) return &platform;
  return nullptr;
}

CString NameOfCode(const std::vector<PlatformItem>& platforms, const CString& code) {
  for (const PlatformItem& platform : platforms)
    if (platform.code == code) return platform.name;
  return code;
}

int ReadCount(const CString& text) {
  CString trimmed = text;
  trimmed.Trim();
  if (trimmed.IsEmpty() || trimmed.GetLength() > 5) return 0;
  const int64_t value = ParseId64(trimmed);
  return value >= 1 && value <= kMaxCount ? static_cast<int>(value) : 0;
}

// 15000 x 2 gives 30000, shown as 3 ten-thousands; 15000 x 1 stays 15000 coins. An overflowing
// product is capped at the int64_t maximum.
CString SpendText(int64_t price, int64_t count) {
  int64_t total = 0;
  if (price > 0 && count > 0 && __builtin_mul_overflow(price, count, &total))
    total = std::numeric_limits<int64_t>::max();
  const bool whole = total > 0 && total % 10000 == 0;
  return FormatUserId(whole ? total / 10000 : total) + (whole ? u"万币" : u"币");
}

int64_t CostInTenThousands(int64_t price, int64_t count) {
  if (price <= 0 || count <= 0) return 0;
  int64_t total = 0;
  if (__builtin_mul_overflow(price, count, &total)) total = std::numeric_limits<int64_t>::max();
  return total / 10000;
}

}  // namespace world_target
