/*
 * Logs the size of the candidate list and its group without keeping the users.
 */
#include "room/seams/CCheckWnd.h"

#include <string>

CCheckWnd::CCheckWnd() = default;
CCheckWnd::~CCheckWnd() = default;

void CCheckWnd::SetCandidates(const std::vector<RoomUser>& users, int group) {
  LogCall("SetCandidates " + std::to_string(users.size()) + " " + std::to_string(group));
}

// Returns FALSE and leaves m_hWnd alone, so HasWindow stays false.
BOOL CCheckWnd::Create(CWnd*, UINT) { return FALSE; }
