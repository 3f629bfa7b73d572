/*
 * Logs the panel's requests as short texts and answers gift lookups from the public m_gifts list.
 */
#include "room/seams/CToolWnd.h"

#include <string>

CToolWnd::CToolWnd() = default;
CToolWnd::~CToolWnd() = default;

void CToolWnd::UpdateTargetList(const RoomUser& user, int add, int select) {
  LogCall("UpdateTargetList " + std::to_string(add) + " " + std::to_string(select) + " " +
          Utf8(user.idText));
}

// Ignores the kind and returns the first match. The pointer refers into m_gifts, so changing that
// vector can leave it dangling.
const GiftItem* CToolWnd::FindGift(const CString& id, int) const {
  for (const GiftItem& gift : m_gifts)
    if (id == CString(gift.id)) return &gift;
  return nullptr;
}

void CToolWnd::LoadGiftXml(int mode) { LogCall("LoadGiftXml " + std::to_string(mode)); }

BOOL CToolWnd::Create(CWnd*, UINT) { return FALSE; }
