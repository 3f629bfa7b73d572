/*
 * Logs the world-prop dialog's calls and stores nothing from them.
 */
#include "room/seams/CICBMdlg.h"

#include <string>

CICBMdlg::CICBMdlg() = default;
CICBMdlg::~CICBMdlg() = default;

// Logs the item's own id and the passed id side by side; m_nPropId is left as it was.
void CICBMdlg::SetProp(const GiftItem& item, int id) {
  LogCall("SetProp " + Utf8(CString(item.id)) + " " + std::to_string(id));
}

void CICBMdlg::OnTargetCheck(int missing, const CString& name) {
  LogCall("OnTargetCheck " + std::to_string(missing) + " " + Utf8(name));
}

void CICBMdlg::SetPlatforms(const std::vector<PlatformItem>& platforms) {
  LogCall("SetPlatforms " + std::to_string(platforms.size()));
}
