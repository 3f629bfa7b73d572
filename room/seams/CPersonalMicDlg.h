// CPersonalMicDlg: the private-mike viewers dialog.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wnd/CWnd.h"
#include "room/seams/MemberItem.h"
#include "room/seams/SeamCallLog.h"

class CPersonalMicDlg : public CWnd, public SeamCallLog {
 public:
  CPersonalMicDlg();
  ~CPersonalMicDlg() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  // The viewers admitted to the own private mike.
  bool HasViewer(int64_t id) const;
  void AddViewer(const MemberItem& item);
  void RemoveViewer(int64_t id);
  const std::vector<MemberItem>& viewers() const { return m_viewers; }

 private:
  std::vector<MemberItem> m_viewers;
};
