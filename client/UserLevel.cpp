/*
 * Maps a 64-bit level value to a table index, and an index to its threshold and display name. The
 * lookups read one constant table whose order is checked at compile time, and the search by value
 * relies on that check. An index outside the table gives 0 or an empty name.
 */
#include "client/UserLevel.h"

namespace UserLevel {
namespace {

struct Level {
  int threshold;
  const char16_t* name;
};

// Indexes 3 and 18 share a name; they are different levels.
constexpr Level kLevels[kCount] = {
    {0, u"游客"},    {100, u"注册用户"}, {200, u"VIP"},   {210, u"代理"},  {230, u"终身VIP"},
    {300, u"一星"},  {400, u"二星"},     {500, u"三星"},  {600, u"四星"},  {700, u"五星"},
    {800, u"超主"},  {900, u"临管"},     {1000, u"大亨"}, {1010, u"咨询"}, {1100, u"超亨"},
    {1200, u"正管"}, {1300, u"副室"},    {1400, u"室主"}, {1500, u"代理"}, {1600, u"财主"},
    {1700, u"超管"}, {1750, u"富豪"},    {1800, u"至尊"}, {1850, u"巡管"},
};

constexpr bool ThresholdsAscendAndStartLow() {
  for (int i = 0; i < kCount; ++i) {
    if (kLevels[i].threshold > 100 * i) return false;  // the search below starts at value / 100
    if (i > 0 && kLevels[i].threshold <= kLevels[i - 1].threshold) return false;
  }
  return true;
}
static_assert(ThresholdsAscendAndStartLow());

bool Valid(int index) { return index >= 0 && index < kCount; }

}  // namespace

int Threshold(int index) { return Valid(index) ? kLevels[index].threshold : 0; }

int IndexOf(int64_t value) {
  if (value <= 0) return 0;
  if (value >= kLevels[kCount - 1].threshold) return kCount - 1;
  // The table check guarantees this index's threshold is not above the value, so the scan only
  // climbs: 1750 starts at 17 (threshold 1400) and stops at 21, since 22 needs 1800.
  int i = static_cast<int>(value / 100);
  if (i > kCount - 2) i = kCount - 2;
  while (i + 1 < kCount && kLevels[i + 1].threshold <= value) ++i;
  return i;
}

CString Name(int index) { return CString(NameText(index)); }

const WCHAR* NameText(int index) { return Valid(index) ? kLevels[index].name : u""; }

CString NameOfValue(int64_t value) { return Name(IndexOf(value)); }

}  // namespace UserLevel
