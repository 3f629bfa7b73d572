// CCheckWnd: the lucky-user picker, a strip of the room window. The room hands it the members
// of a group (SetCandidates); the start/stop button (6001) runs a draw in which timer 211 shows
// a new random candidate every 10 ms, and the last one shown when it stops is the winner. A
// right click on the winner's line asks the room for its user menu (WM_ROOM_BROADCAST_LINK
// with a heap text the room frees).
//
// In a room the candidates are the member panel's keys of the group's members, read through
// the room's records: the item of a candidate is made when it is shown (the winner's line), so
// a group of any size costs a few bytes a member. Given as items (SetCandidates with a vector)
// they are copies. The draw uses one random generator seeded once, so the winner does not
// follow from the moment the host stops. The parent is the room window (CChatRoomWnd); the
// picker reads its own-mike flag when a draw starts. UI thread only.
#pragma once

#include <random>
#include <vector>

#include "platform/wnd/CWnd.h"
#include "room/members/MemberItem.h"
#include "room/members/MemberList.h"
#include "room/members/MemberPanelContent.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CSkinButton.h"

class CCheckWnd : public CWnd {
 public:
  static constexpr UINT kButtonId = 6001;
  static constexpr UINT_PTR kDrawTimer = 211;
  static constexpr UINT kDrawMs = 10;

  CCheckWnd();
  ~CCheckWnd() override;

  // Makes the strip, a visible child of the room window.
  BOOL Create(CWnd* parent, UINT id);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // Group -1 changes nothing; 0 all users, 1 VIP and above, 2 one-star hosts and above, 3
  // tycoons and above. While a draw runs only the candidates change.
  void SetCandidates(std::vector<MemberItem> items, int group);
  // The same for the members of the panel's members page in the group, read through the
  // panel's records.
  void SetCandidatesFrom(const MemberPanelContent& panel, int group);
  bool IsRunning() const { return m_running != 0; }

  const CString& StatusText() const { return m_strStatus; }
  int ChosenPosition() const { return m_nChosen; }
  int Group() const { return m_nGroup; }
  int CandidateCount() const { return m_candidates.MemberCount(); }
  // A copy of candidate `i` (a default item past the end).
  MemberItem Candidate(int i) const { return m_candidates.ItemCopyAt(i); }
  // The text drawn after the winner's badge: "nick  id" while drawing, with "  -- level name"
  // once stopped; empty when no candidate is chosen.
  CString ResultLine() const;
  // The part of the client area a right click must hit to ask for the winner's menu.
  static CRect ResultRect(const CRect& client);

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT create);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnStartStop();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  bool ChosenValid() const;
  // The status text of the group, and a repaint; the chosen one is forgotten.
  void ShowGroup(int group);
  // The room window this strip belongs to, or null when it has no window.
  CWnd* Room() const;
  bool OwnUserOnMike() const;

  CString m_strBaseDir;
  CString m_strStatus;
  int m_running = 0;
  int m_nChosen = -1;
  int m_nGroup = -1;
  MemberList m_candidates;
  CSkinButton m_btnStart;
  ButtonSkin m_skinStatus;
  ButtonSkin m_skinButton;
  CBitmapEx m_bmpBadge;
  std::mt19937 m_random;
};
