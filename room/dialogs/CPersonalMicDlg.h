// CPersonalMicDlg: the private-mike viewers dialog (390 x 310, template 22012). A tick-box
// member list (3401) holds the users who watch the own private mike; the cut button (3402)
// hands the room the listed viewers with their ticks, and the room sends one cut request per
// ticked viewer. A row goes only when the room has the server's confirmation (RemoveViewer);
// the dialog itself never removes one.
//
// The room window creates it hidden as the dialog's parent and is the one the cut request goes
// to: sent, not posted, because it carries a pointer to a copy the dialog owns for the call.
// The viewer list keeps its content while the dialog is hidden. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "room/members/CMemberPage.h"
#include "ui/ButtonSkin.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CSkinButton.h"

class CPersonalMicDlg : public CChatroomBaseDlg {
 public:
  static constexpr int kWidth = 390;
  static constexpr int kHeight = 310;
  static constexpr UINT kListId = 3401;
  static constexpr UINT kCutId = 3402;

  CPersonalMicDlg();
  ~CPersonalMicDlg() override;

  // Makes the dialog, hidden, with the room window as parent.
  BOOL Create(CWnd* room);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // Lists a viewer; a viewer already listed (same id text) is replaced, tick cleared.
  void AddViewer(const MemberItem& item);
  // Removes the first listed viewer whose id is `id`; nothing when none is.
  void RemoveViewer(int64_t id);
  bool HasViewer(int64_t id) const;
  // The listed viewers in list order, ticks included.
  std::vector<MemberItem> Viewers() const;
  CMemberPage& list() { return m_list; }

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnCut();
  DECLARE_MESSAGE_MAP()

 private:
  // The set position of the first viewer whose id is `id`, or -1.
  int FindViewer(int64_t id) const;
  void RepaintList();

  CWnd* m_pRoom = nullptr;
  CMemberPage m_list;
  CSkinButton m_btnCut;
  ButtonSkin m_skinList;
  ButtonSkin m_skinCut;
};
