// CMemberPage: one owner-drawn member list (a CSkinList) over a MemberList: the rows in member
// order, the search filter, the selected and highlighted user. The item count of the base list
// always follows the content (rows shown). UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "room/members/MemberList.h"
#include "ui/CSkinList.h"

class CMemberPage : public CSkinList {
 public:
  // checkMode 1: every row carries a tick box the owner reads.
  CMemberPage(BOOL vertical, BOOL horizontal, int checkMode);
  ~CMemberPage() override;

  void Add(const MemberItem& item);
  void Remove(const MemberItem& item);
  void Clear();
  void AddMembers(std::vector<MemberItem> items, const CString& ownId);
  void SetFilter(const CString& text);
  // Selects and highlights the user's row and scrolls it into view: to the top edge when it
  // lies above the view, to the bottom edge when below. Nothing when no row shows the user.
  void Locate(int64_t id);
  void SetVisibleFlag(int flag) { m_visible = flag; }
  // Check-box mode: receives kCheckClicked on every click on a row.
  void SetNotifyWindow(CWnd* window) { m_notify = window; }
  static constexpr UINT kCheckClicked = 0x4AC;
  // Timer 300 (600 ms): the highlight follows the selected user, visible animated badges step
  // one frame. Started when the window is created.
  static constexpr UINT_PTR kAnimationTimer = 300;
  // Base folder + skin path, where the seal pictures lie ("<folder>/sign/<id>_a.png").
  void SetSkinFolder(const CString& folder) { m_skinFolder = folder; }

  int GetMemberCount() const { return m_list.MemberCount(); }
  int GetCheckedCount() const { return m_list.CheckedCount(); }
  const MemberItem* GetItemAt(int position) const { return m_list.GetItemAt(position); }
  const MemberList& List() const { return m_list; }
  int HighlightedRow() const { return m_highlighted; }
  const CString& SelectedId() const { return m_selectedId; }

 protected:
  void DrawItem(CDC* dc, int index, const CRect& rect) override;
  // Clicks: the room hears of clicks on users (normal mode), the owner of ticks (check-box mode).
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  // The base list's count follows the rows shown; recomputes the scroll range.
  void Sync();
  // Reads the item's pictures through the member image cache the first time it is drawn.
  static void ResolvePictures(MemberItem& item);
  void DrawPictures(CDC* dc, const MemberItem& item, const CRect& rect);
  void OnAnimationTimer();

  MemberList m_list;
  int m_checkMode;
  int m_visible = 0;
  int m_highlighted = -1;  // set position
  CString m_selectedId;
  CString m_skinFolder;
  CWnd* m_notify = nullptr;
};
