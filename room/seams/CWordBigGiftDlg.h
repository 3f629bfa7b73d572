// CWordBigGiftDlg: the world big-gift dialog.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include <vector>

#include "platform/wnd/CWnd.h"
#include "room/core/PlatformItem.h"
#include "room/gifts/GiftItem.h"
#include "room/seams/SeamCallLog.h"

class CWordBigGiftDlg : public CWnd, public SeamCallLog {
 public:
  CWordBigGiftDlg();
  ~CWordBigGiftDlg() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  // Whether the world props can go to the user in room `room`.
  bool CheckWorldProps(const CString& idText, const CString& nick, int64_t room);
  void OnTargetCheck(int missing, const CString& name);
  void SetWorldProps(const std::vector<GiftItem>& props);
  void SetPlatforms(const std::vector<PlatformItem>& platforms);
  bool HasWorldProps() const { return m_hasWorldProps; }
  CString m_typedIdText;
  bool m_hasWorldProps = false;
};
