/*
 * Logs each request; an online answer can also update the nickname kept for the message's target.
 */
#include "room/seams/CWorldChatDlg.h"

#include <string>

CWorldChatDlg::CWorldChatDlg() = default;
CWorldChatDlg::~CWorldChatDlg() = default;

void CWorldChatDlg::SetTargetUser(const CString& idText, int flag) {
  LogCall("SetTargetUser " + Utf8(idText) + " " + std::to_string(flag));
}

void CWorldChatDlg::SetPlatforms(const std::vector<PlatformItem>& platforms) {
  LogCall("SetPlatforms " + std::to_string(platforms.size()));
}

void CWorldChatDlg::OnOnlineCheck(int state, const CString& name, int online) {
  // A failed lookup (state 1) keeps the earlier nickname, so m_targetNick may belong to a previous
  // answer.
  if (state == 0) m_targetNick = name;
  LogCall("OnOnlineCheck " + std::to_string(state) + " " + Utf8(name) + " " +
          std::to_string(online));
}
