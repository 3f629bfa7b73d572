/*
 * Keeps the list of admitted viewers in the order they were added, matching them by the number
 * parsed from their id text.
 */
#include "room/seams/CPersonalMicDlg.h"

#include <string>

#include "app/UserId.h"

CPersonalMicDlg::CPersonalMicDlg() = default;
CPersonalMicDlg::~CPersonalMicDlg() = default;

bool CPersonalMicDlg::HasViewer(int64_t id) const {
  for (const MemberItem& item : m_viewers)
    if (ParseUserId(item.idText) == id) return true;
  return false;
}

// Does not look for an existing entry; call HasViewer first where duplicates matter.
void CPersonalMicDlg::AddViewer(const MemberItem& item) {
  m_viewers.push_back(item);
  LogCall("AddViewer " + Utf8(item.idText));
}

void CPersonalMicDlg::RemoveViewer(int64_t id) {
  // Removes every entry with the id, and an unknown id leaves the list unchanged but is still
  // logged.
  std::erase_if(m_viewers, [id](const MemberItem& item) { return ParseUserId(item.idText) == id; });
  LogCall("RemoveViewer " + std::to_string(id));
}
