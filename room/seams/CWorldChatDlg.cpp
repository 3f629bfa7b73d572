#include "room/seams/CWorldChatDlg.h"

#include <string>

CWorldChatDlg::CWorldChatDlg() = default;
CWorldChatDlg::~CWorldChatDlg() = default;

void CWorldChatDlg::SetTargetUser(const CString& idText, int flag) {
  LogCall("SetTargetUser " + Utf8(idText) + " " + std::to_string(flag));
}
