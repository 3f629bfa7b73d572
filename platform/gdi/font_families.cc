// EnumFontFamiliesExW over fontconfig: one entry per installed family, named the way a
// Simplified Chinese desktop shows it.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/gdi/gdi.h"

namespace {

// One entry of the result. outline becomes true as soon as one font of the family is an outline
// font, whatever order the fonts come in.
struct Family {
  std::u16string name;
  bool outline = false;
};

// Owns the three fontconfig objects of one listing. Each may still be null, so ListFamilies can
// return at any step and release just what it has made.
struct PatternList {
  FcObjectSet* objects = nullptr;
  FcPattern* pattern = nullptr;
  FcFontSet* fonts = nullptr;
  ~PatternList() {
    if (fonts != nullptr) FcFontSetDestroy(fonts);
    if (pattern != nullptr) FcPatternDestroy(pattern);
    if (objects != nullptr) FcObjectSetDestroy(objects);
  }
};

// The language a family must cover for the requested character set, or null for any.
const char* LanguageOf(BYTE char_set) {
  if (char_set == DEFAULT_CHARSET) return nullptr;
  return char_set == GB2312_CHARSET ? "zh-cn" : "en";
}

bool Covers(FcPattern* font, const char* language) {
  if (language == nullptr) return true;
  FcLangSet* languages = nullptr;
  // A font that states no languages is left out once a language is asked for. The set belongs to
  // the pattern and must not be destroyed here.
  if (FcPatternGetLangSet(font, FC_LANG, 0, &languages) != FcResultMatch) return false;
  return FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(language)) !=
         FcLangDifferentLang;
}

// Returns the font's family names in fontconfig's order and puts the one to show in *chosen. With
// no names *chosen is left as it was, and the caller recognises that by its empty string.
std::vector<std::u16string> NamesOf(FcPattern* font, std::u16string* chosen) {
  std::vector<std::u16string> names;
  int preferred = -1;
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    names.push_back(platform::Utf8ToUtf16(reinterpret_cast<const char*>(value)));
    FcChar8* language = nullptr;
    // FC_FAMILY and FC_FAMILYLANG run in parallel: entry i of one is the language of entry i of
    // the other. With languages "en", "zh-cn" preferred becomes 1 and the second name is chosen;
    // with "en" alone it stays -1 and name 0 is used.
    if (preferred < 0 && FcPatternGetString(font, FC_FAMILYLANG, i, &language) == FcResultMatch &&
        std::strcmp(reinterpret_cast<const char*>(language), "zh-cn") == 0)
      preferred = i;
  }
  if (!names.empty()) *chosen = names[preferred < 0 ? 0 : preferred];
  return names;
}

bool IsOutline(FcPattern* font) {
  FcChar8* format = nullptr;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  const char* text = reinterpret_cast<const char*>(format);
  // CFF is the format fontconfig reports for OpenType fonts with PostScript outlines. A font with
  // no format counts as not outline.
  return std::strcmp(text, "TrueType") == 0 || std::strcmp(text, "CFF") == 0;
}

std::vector<Family> ListFamilies(const LOGFONTW* filter) {
  std::vector<Family> families;
  if (FcInit() == FcFalse) return families;
  PatternList list;
  list.pattern = FcPatternCreate();
  // The fonts returned carry just these properties, so one that a helper above starts to read must
  // be added here too. The empty pattern matches any font.
  list.objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FONTFORMAT, FC_LANG, nullptr);
  if (list.pattern == nullptr || list.objects == nullptr) return families;
  list.fonts = FcFontList(nullptr, list.pattern, list.objects);
  if (list.fonts == nullptr) return families;
  const char* language = LanguageOf(filter != nullptr ? filter->lfCharSet : DEFAULT_CHARSET);
  const std::u16string wanted =
      filter != nullptr ? std::u16string(filter->lfFaceName) : std::u16string();
  for (int i = 0; i < list.fonts->nfont; ++i) {
    FcPattern* font = list.fonts->fonts[i];
    std::u16string name;
    const std::vector<std::u16string> names = NamesOf(font, &name);
    if (name.empty() || !Covers(font, language)) continue;
    // Compares with all the font's names, not just the chosen one: asking for a family by its
    // English name finds it, listed under its Chinese name.
    if (!wanted.empty() && std::find(names.begin(), names.end(), wanted) == names.end()) continue;
    // Fonts of one family, such as its regular and bold files, arrive separately and are merged by
    // chosen name.
    auto same = std::find_if(families.begin(), families.end(),
                             [&](const Family& f) { return f.name == name; });
    if (same == families.end())
      families.push_back({name, IsOutline(font)});
    else
      same->outline = same->outline || IsOutline(font);
  }
  // Orders by UTF-16 code unit, independent of fontconfig's own order. Names are unique after the
  // merge, so no ties are left.
  std::sort(families.begin(), families.end(),
            [](const Family& a, const Family& b) { return a.name < b.name; });
  return families;
}

}  // namespace

int EnumFontFamiliesExW(HDC, const LOGFONTW* filter, FONTENUMPROCW proc, LPARAM lparam, DWORD) {
  if (proc == nullptr) return 0;
  int result = 1;
  // The list is complete before the first callback, and fontconfig's objects are already released
  // by then.
  for (const Family& family : ListFamilies(filter)) {
    // Zero-filled, which also supplies the terminators: the copies below leave at least the last
    // unit of each name array untouched.
    ENUMLOGFONTEXW entry{};
    entry.elfLogFont.lfWeight = FW_NORMAL;
    entry.elfLogFont.lfCharSet = filter != nullptr ? filter->lfCharSet : DEFAULT_CHARSET;
    entry.elfLogFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
    entry.elfLogFont.lfPitchAndFamily = VARIABLE_PITCH;
    // At most 31 units. A name of 40 units is cut to 31, or to 30 when unit 31 is the first half
    // of a pair; a name that fits is not shortened.
    std::u16string face = family.name.substr(0, LF_FACESIZE - 1);
    // Never end on the first half of a surrogate pair.
    if (!face.empty() && face.size() < family.name.size() && face.back() >= 0xD800 &&
        face.back() <= 0xDBFF)
      face.pop_back();
    std::copy(face.begin(), face.end(), entry.elfLogFont.lfFaceName);
    std::u16string full = family.name.substr(0, LF_FULLFACESIZE - 1);
    std::copy(full.begin(), full.end(), entry.elfFullName);
    NEWTEXTMETRICEXW metrics{};
    metrics.ntmTm.tmWeight = FW_NORMAL;
    metrics.ntmTm.tmCharSet = entry.elfLogFont.lfCharSet;
    const DWORD type = family.outline ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
    // entry and metrics live for this one pass of the loop, so the callback has to copy whatever
    // it wants to keep.
    result = proc(&entry.elfLogFont, &metrics.ntmTm, type, lparam);
    if (result == 0) break;
  }
  return result;
}
