// CMemberPage: one owner-drawn member list (a CSkinList) over a MemberList: the rows in member
// order, the search filter, the selected and highlighted user. The item count of the base list
// always follows the content (rows shown). The page draws its own list, or a list it is
// attached to (the member panel keeps its three lists in MemberPanelContent and attaches a page
// to each); an attached list must outlive the page. After changing an attached list the owner
// calls Refresh. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ctl/CToolTipCtrl.h"
#include "room/members/MemberList.h"
#include "ui/CBitmapEx.h"
#include "ui/CSkinList.h"

class CSkinScrollWnd;

class CMemberPage : public CSkinList {
 public:
  // checkMode 1: every row carries a tick box the owner reads.
  CMemberPage(BOOL vertical, BOOL horizontal, int checkMode);
  ~CMemberPage() override;

  // Shows `list` instead of the page's own list (null: back to its own).
  void AttachList(MemberList* list);
  // The base list's count follows the rows shown; recomputes the scroll range and repaints.
  void Refresh();

  void Add(const MemberItem& item);
  void Remove(const MemberItem& item);
  void Clear();
  void AddMembers(std::vector<MemberItem> items, const CString& ownId);
  void SetFilter(const CString& text);
  // Selects and highlights the user's row and scrolls it into view: to the top edge when it
  // lies above the view, to the bottom edge when below. Nothing when no row shows the user.
  void Locate(int64_t id);
  // Also shows or hides the page's scroll frame.
  void SetVisibleFlag(int flag);
  int VisibleFlag() const { return m_visible; }
  // Check-box mode: receives kCheckClicked on every click on a row.
  void SetNotifyWindow(CWnd* window) { m_notify = window; }
  static constexpr UINT kCheckClicked = 0x4AC;
  // Timer 300 (600 ms): the highlight follows the selected user, visible animated badges step
  // one frame, the tooltip follows the hovered column. Timer 301 (1 s): seals that expired
  // are cleared (pages without tick boxes: the others show no seal). Both started when the window
  // is created.
  static constexpr UINT_PTR kAnimationTimer = 300;
  static constexpr UINT_PTR kSealTimer = 301;
  // Base folder + skin path, where the seal ("<folder>/sign/<id>_a.png"), tick box and identity
  // pictures lie. Set before the window is created; otherwise the current site's is used.
  void SetSkinFolder(const CString& folder) { m_skinFolder = folder; }

  int GetMemberCount() const { return m_list->MemberCount(); }
  int GetCheckedCount() const { return m_list->CheckedCount(); }
  const MemberItem* GetItemAt(int position) const { return m_list->GetItemAt(position); }
  MemberItem* GetItemAt(int position) { return m_list->GetItemAt(position); }
  const MemberList& List() const { return *m_list; }
  int HighlightedRow() const { return m_highlighted; }
  int HoveredRow() const { return m_hovered; }
  const CString& SelectedId() const { return m_selectedId; }
  CSkinScrollWnd* ScrollFrame() const { return m_scrollFrame; }
  int ColourIndex() const { return m_colourIndex; }
  // The tooltip text for a point of the page (client coordinates); empty off the rows.
  CString TooltipAt(int x, int y) const;
  const CToolTipCtrl& Tooltip() const { return m_tooltip; }

  // The colours the name of the room's "vip" user steps through.
  static constexpr std::array<COLORREF, 5> kVipColours = {RGB(0xFF, 0, 0), RGB(0x17, 0x91, 0xFF),
                                                          RGB(0x50, 0xF0, 0x07), RGB(0xFF, 0xB4, 0),
                                                          RGB(0xED, 0x07, 0xF0)};

 protected:
  void DrawItem(CDC* dc, int index, const CRect& rect) override;
  void DrawBackground(CDC* dc) override;
  // Clicks: the room hears of clicks on users (normal mode), the owner of ticks (check-box mode).
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  // Reads the item's pictures through the member image cache the first time it is drawn.
  static void ResolvePictures(MemberItem& item);
  void DrawPictures(CDC* dc, const MemberItem& item, const CRect& rect);
  void DrawCheckRow(CDC* dc, const MemberItem& item, const CRect& rect);
  void DrawIdentity(CDC* dc, const MemberItem& item, int x, int y);
  void OnAnimationTimer();
  void OnSealTimer();
  void UpdateTooltip();
  void OnCreatePage();
  void ReleaseScrollFrame();
  // The set position under a client point, or -1.
  int PositionAt(int x, int y) const;

  MemberList m_ownList;
  MemberList* m_list = &m_ownList;
  int m_checkMode;
  int m_visible = 0;
  int m_highlighted = -1;  // set position
  int m_hovered = -1;      // set position
  int m_colourIndex = 0;
  CString m_selectedId;
  CString m_skinFolder;
  CWnd* m_notify = nullptr;
  CPoint m_lastMouse{-1, -1};
  HBITMAP m_scrollBitmap = nullptr;
  CSkinScrollWnd* m_scrollFrame = nullptr;
  CToolTipCtrl m_tooltip;
  CString m_tipText;
  CBitmapEx m_tickBox;
  std::array<CBitmapEx, 6> m_identity;  // default, kinds 3 to 7
};
