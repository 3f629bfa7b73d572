/*
 * Remembers the seal's target id text for GetTargetIdText; the nick is only logged.
 */
#include "room/seams/CSignDlg.h"

#include <string>

CSignDlg::CSignDlg() = default;
CSignDlg::~CSignDlg() = default;

void CSignDlg::ShowForUser(const CString& idText, const CString& nick) {
  m_targetIdText = idText;
  LogCall("ShowForUser " + Utf8(idText) + " " + Utf8(nick));
}
