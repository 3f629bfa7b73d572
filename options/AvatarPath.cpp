/*
 * Builds an avatar's picture path from its number and parses such numbers from text.
 */
#include "options/AvatarPath.h"

#include "shell/CEnvConfig.h"
#include "ui/SkinPaths.h"

CString AvatarPicturePath(int number) {
  CString name;
  name.Format(u"%d", number);
  return GetSkinRootFolder() + Singleton<CEnvConfig>::Instance()->GetSkinPath() + u"/imageheader/" +
         name + u".bmp";
}

std::optional<int> ParseAvatarNumber(const CString& text) {
  // Five digits give at most 99999, so value cannot overflow; "70000" passes here and fails the
  // range check, while "00007" gives 7.
  if (text.IsEmpty() || text.GetLength() > 5) return std::nullopt;
  int value = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    const char16_t c = text[i];
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  if (value > 65535) return std::nullopt;
  return value;
}
