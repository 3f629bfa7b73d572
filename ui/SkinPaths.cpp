/*
 * Builds skin file paths from the program's folder, series and site, and hands out shared caption
 * fonts.
 */
#include "ui/SkinPaths.h"

#include "shell/CEnvConfig.h"
#include "shell/DrawUtil.h"

CString GetSkinRootFolder() {
  CString root = GetSeriesRootDir();
  // Drop the series component: "...\parent\series\" -> "...\parent\".
  if (root.GetLength() > 0 && root[root.GetLength() - 1] == u'\\') root.Truncate(root.GetLength() - 1);
  // The cut keeps the backslash it finds; a path with none left becomes empty.
  const int cut = root.ReverseFind(u'\\');
  root.Truncate(cut < 0 ? 0 : cut + 1);
  return root;
}

CString GetSkinImagePath(const CString& root, const CString& name) {
  return root + Singleton<CEnvConfig>::Instance()->GetSkinPath() + u"/skin/" + name;
}

CString GetSiteIconPath(const CString& root, const CString& name) {
  return root + GetSeriesName() + u"\\" + GetSiteId() + u"/skin/" + name;
}

HFONT GetSkinFont(int kind) {
  struct Spec {
    int height;
    int weight;
  };
  static constexpr Spec kSpecs[] = {{12, FW_NORMAL}, {14, FW_NORMAL}, {15, FW_NORMAL}, {12, FW_BOLD}};
  // These handles are shared by all callers, so none may delete one. A slot still null after a
  // failed creation is tried again on the next call.
  static HFONT fonts[4] = {};
  if (kind < 0 || kind >= 4) return nullptr;
  if (fonts[kind] == nullptr)
    fonts[kind] = CreateUIFont(kSpecs[kind].height, kSpecs[kind].weight, 0, false);
  return fonts[kind];
}
