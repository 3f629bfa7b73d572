// The provinces and cities the profile page offers: 34 provinces in the order of the province
// box (province n is item n, after the placeholder) and one city list per province. Fixed at
// build time, never changed.
#pragma once

#include <iterator>

constexpr int kProvinceCount = 34;
extern const char16_t* const ProvinceTable[kProvinceCount];

// The cities of province `province` (1 to 34) with their number in `count`; null for any other
// number, and `count` is then left as it was.
const char16_t* const* GetCityTable(int province, int& count);
