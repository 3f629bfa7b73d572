// CMemberWnd: the member panel, the room window's side pane of who is in the room. Three member
// pages (managers, mike order, everybody) under three tab buttons, a search bar that filters
// the current page, a find-myself button and a group gift button.
//
// The room tells the panel who came, changed and went through WM_MEMBER_UPDATE
// (MemberUpdate.h); the panel keeps the three lists in m_content and each page draws one of
// them. The panel reaches the room through g_CurrentRoomWnd (own user, group gift dialog).
// UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "client/RoomUser.h"
#include "platform/ctl/CEdit.h"
#include "platform/wnd/CWnd.h"
#include "room/members/CMemberPage.h"
#include "room/members/MemberItem.h"
#include "room/members/MemberPanelContent.h"
#include "ui/CBitmapEx.h"
#include "ui/CSkinButton.h"

class CMemberWnd : public CWnd {
 public:
  static constexpr UINT kManagersTabId = 1301;
  static constexpr UINT kMicOrderTabId = 1302;
  static constexpr UINT kMembersTabId = 1303;
  static constexpr UINT kSearchEditId = 1305;
  static constexpr UINT kMembersPageId = 1306;
  static constexpr UINT kMicOrderPageId = 1307;
  static constexpr UINT kManagersPageId = 1308;
  static constexpr UINT kFindMyselfId = 1309;
  static constexpr UINT kSearchToggleId = 1310;
  static constexpr UINT kGroupGiftId = 1311;
  // Timer 300 (5 s): the pages recompute their scroll ranges. Timer 301 (10 ms): a page slides
  // in after a tab change.
  static constexpr UINT_PTR kResizeTimer = 300;
  static constexpr UINT_PTR kSlideTimer = 301;
  static constexpr int kSlideStep = 40;

  CMemberWnd();
  ~CMemberWnd() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  // Creates the panel as a visible child with control id `id`.
  BOOL Create(CWnd* parent, UINT id);

  // The display record of a user.
  void FillMemberItem(const RoomUser& user, MemberItem& item) const;
  // A copy of the first badge of a type, with the kind's VIP pictures; none when absent.
  std::optional<HeadItem> FindBadge(int type, int kind) const;
  // Highlights the user with this id in the current tab's page and scrolls it into view.
  void LocateUser(int64_t id);
  // Shows page n (1 managers, 2 mike order, 3 members; others none) and renews the tab texts.
  void ShowTab(int n);
  // Members the room counts without listing them (its memory budget was full when they came):
  // the members tab's count includes them, its page lists the others. Taken at the next update.
  void SetUnlistedCount(size_t count) { m_unlisted = count; }

  int CurrentTab() const { return m_currentTab; }
  bool SearchBarShown() const { return m_searchBar; }
  // The page of tab n (1..3), or null.
  CMemberPage* Page(int n);
  CSkinButton& TabButton(int n) { return m_tabs[static_cast<size_t>(n - 1)]; }
  CEdit& SearchEdit() { return m_searchEdit; }
  // The list area's rectangle (client coordinates) after the latest layout.
  const CRect& ListArea() const { return m_listArea; }
  // True while a page slides in.
  bool Sliding() const { return m_slidePage != nullptr; }

  // The badge and head tables and the three lists the pages show.
  MemberPanelContent m_content;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  afx_msg int OnCreate(LPCREATESTRUCT create);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnTab(UINT id);
  afx_msg void OnSearchChange();
  afx_msg void OnFindMyself();
  afx_msg void OnSearchToggle();
  afx_msg void OnGroupGift();
  DECLARE_MESSAGE_MAP()

 private:
  struct LayoutEntry {
    int x = 0, y = 0, width = 0, height = 0;
    const char16_t* image = u"";
  };
  void ApplyUpdate(WPARAM op, LPARAM value);
  void RefreshPages();
  void SlideStep();
  void PlacePage(CMemberPage& page, const CRect& rect);
  CString SkinImage(const CString& name) const;

  CString m_baseFolder;  // the folder above the program's folder + the skin path
  int m_currentTab = 3;
  size_t m_unlisted = 0;
  bool m_searchBar = false;
  CMemberPage* m_slidePage = nullptr;
  int m_slideWidth = 0;
  int m_slideDirection = 1;  // 1 from the right, 0 from the left
  CRect m_listArea;
  CMemberPage m_membersPage{TRUE, TRUE, 0};
  CMemberPage m_micOrderPage{TRUE, TRUE, 0};
  CMemberPage m_managersPage{TRUE, TRUE, 0};
  std::array<CSkinButton, 3> m_tabs;
  CSkinButton m_groupGiftButton;
  CSkinButton m_searchToggleButton;
  CSkinButton m_findMyselfButton;
  CEdit m_searchEdit;
  CToolTipCtrl m_tooltip;
  CBitmapEx m_background;
  CBitmapEx m_splitter;
  CBitmapEx m_searchIcon;
};
