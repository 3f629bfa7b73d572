// CICBMdlg: one world-prop dialog; the room keeps one per world-prop item id.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include <vector>

#include "platform/wnd/CWnd.h"
#include "room/core/PlatformItem.h"
#include "room/gifts/GiftItem.h"
#include "room/seams/SeamCallLog.h"

class CICBMdlg : public CWnd, public SeamCallLog {
 public:
  CICBMdlg();
  ~CICBMdlg() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  // The world-prop item id this dialog sends (511, 653, 654, 2001, 655, 1205, 1206, 513).
  int m_nPropId = 0;
  void SetProp(const GiftItem& item, int id);
  // The answer to the dialog's target lookup: 1 = not found, else the room name.
  void OnTargetCheck(int missing, const CString& name);
  // The platforms a world prop may be sent to.
  void SetPlatforms(const std::vector<PlatformItem>& platforms);
  // The user id the user typed.
  CString m_typedIdText;
};
