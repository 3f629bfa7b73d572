/*
 * Logs each request and keeps one fact between calls: whether the latest SetWorldProps list had
 * items, which CheckWorldProps then gives as its answer.
 */
#include "room/seams/CWordBigGiftDlg.h"

#include <string>

CWordBigGiftDlg::CWordBigGiftDlg() = default;
CWordBigGiftDlg::~CWordBigGiftDlg() = default;

void CWordBigGiftDlg::OnTargetCheck(int missing, const CString& name) {
  LogCall("OnTargetCheck " + std::to_string(missing) + " " + Utf8(name));
}

void CWordBigGiftDlg::SetWorldProps(const std::vector<GiftItem>& props) {
  m_hasWorldProps = !props.empty();
  LogCall("SetWorldProps " + std::to_string(props.size()));
}

void CWordBigGiftDlg::SetPlatforms(const std::vector<PlatformItem>& platforms) {
  LogCall("SetPlatforms " + std::to_string(platforms.size()));
}

// The id, nickname and room reach only the log; they do not affect the result.
bool CWordBigGiftDlg::CheckWorldProps(const CString& idText, const CString& nick, int64_t room) {
  LogCall("CheckWorldProps " + Utf8(idText) + " " + Utf8(nick) + " " + std::to_string(room));
  return m_hasWorldProps;
}
