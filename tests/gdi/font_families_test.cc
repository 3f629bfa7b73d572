/*
 * Lists font families through EnumFontFamiliesExW and checks which names its callback receives and
 * that the callback can end the walk. Enumerate passes the address of a local vector through the
 * LPARAM, Collect appends one entry to it per call, and Has searches the finished list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

struct Seen {
  std::u16string face;
  DWORD type;
};

int Collect(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM lparam) {
  reinterpret_cast<std::vector<Seen>*>(lparam)->push_back({font->lfFaceName, type});
  // Nonzero asks for the next family; zero would end the list after one entry.
  return 1;
}

std::vector<Seen> Enumerate(BYTE char_set, const char16_t* face = u"") {
  LOGFONTW filter{};
  filter.lfCharSet = char_set;
  std::u16string name(face);
  // copy writes no terminator; stopping one unit short of the zeroed array keeps one.
  name.copy(filter.lfFaceName, LF_FACESIZE - 1);
  std::vector<Seen> seen;
  EnumFontFamiliesExW(nullptr, &filter, Collect, reinterpret_cast<LPARAM>(&seen), 0);
  return seen;
}

// The first entry with this face decides, so a match that is not TrueType gives false, just like a
// missing face.
bool Has(const std::vector<Seen>& seen, const std::u16string& face) {
  for (const Seen& s : seen)
    if (s.face == face) return s.type == TRUETYPE_FONTTYPE;
  return false;
}

}  // namespace

TEST(FontFamilies, ChineseFamiliesCarryTheirChineseNames) {
  const std::vector<Seen> chinese = Enumerate(GB2312_CHARSET);
  EXPECT_TRUE(Has(chinese, u"文泉驿微米黑"));
  EXPECT_FALSE(Has(chinese, u"WenQuanYi Micro Hei"));
  EXPECT_FALSE(Has(chinese, u"DejaVu Sans"));  // covers no Simplified Chinese
  for (size_t i = 1; i < chinese.size(); ++i) EXPECT_NE(chinese[i - 1].face, chinese[i].face);

  // Any of a family's names finds it, under the name a Chinese desktop shows.
  const std::vector<Seen> by_name = Enumerate(DEFAULT_CHARSET, u"WenQuanYi Micro Hei");
  ASSERT_EQ(by_name.size(), 1u);
  EXPECT_EQ(by_name[0].face, u"文泉驿微米黑");
  EXPECT_TRUE(Enumerate(DEFAULT_CHARSET, u"No Such Family").empty());
}

TEST(FontFamilies, TheCallbackStopsTheEnumeration) {
  LOGFONTW filter{};
  filter.lfCharSet = DEFAULT_CHARSET;
  int calls = 0;
  const int result = EnumFontFamiliesExW(
      nullptr, &filter,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM lparam) {
        ++*reinterpret_cast<int*>(lparam);
        // Zero stops the walk, and the enumeration returns the callback's last value, hence a
        // result of 0 after one call.
        return 0;
      },
      reinterpret_cast<LPARAM>(&calls), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(calls, 1);
}
