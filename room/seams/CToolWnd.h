// CToolWnd: the gift panel: gift catalogue and sending.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include <vector>

#include "app/RoomUser.h"
#include "platform/wnd/CWnd.h"
#include "room/seams/GiftItem.h"
#include "room/seams/SeamCallLog.h"

class CToolWnd : public CWnd, public SeamCallLog {
 public:
  CToolWnd();
  ~CToolWnd() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  // The real panel creates its window here; the stand-in makes none.
  BOOL Create(CWnd* parent, UINT id);
  // Adds (add 1) or removes (0) the user in the gift recipient list.
  void UpdateTargetList(const RoomUser& user, int add, int select);
  // The catalogue item with that id (kind 1: by id text), or null.
  const GiftItem* FindGift(const CString& id, int kind) const;
  void LoadGiftXml(int mode);
  std::vector<GiftItem> m_gifts;
};
