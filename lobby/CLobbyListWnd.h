// CLobbyListWnd: the lobby's left panel: the total of users online, the room search box with
// its button, the zone list (CLobbyList, in a skinned scroll frame) and a hidden link tree whose
// clicks are passed on as links.
//
// What it tells the lobby window (its parent) it posts as WM_LOBBY_LIST with a heap payload the
// message owns (LobbyListMessages.h): a clicked zone (kind 0, from the list), a search (kind 1:
// the search box's text; Enter in the box or the search button; never the grey hint), a clicked
// link of the tree (kind 2, a copy of the link's record).
//
// The panel owns its children, their fonts and the scroll bitmap; the zones and their icons are
// the list's. Created and destroyed by the lobby window. UI thread only.
#pragma once

#include <optional>

#include "lobby/CLobbyList.h"
#include "platform/base/CString.h"
#include "platform/gdi/CGdiObject.h"
#include "platform/wnd/CWnd.h"
#include "ui/CBitmapEx.h"
#include "ui/CRichEditEx.h"
#include "ui/CSkinButton.h"
#include "ui/CTreeCtrlEx.h"

class CLobbyListWnd : public CWnd {
 public:
  static constexpr UINT kListId = 3501;
  static constexpr UINT kSearchBoxId = 3502;
  static constexpr UINT kSearchButtonId = 3503;
  static constexpr UINT kLinkTreeId = 3504;
  static constexpr int kListTop = 55;
  static constexpr COLORREF kHintColor = RGB(180, 180, 180);

  CLobbyListWnd();
  ~CLobbyListWnd() override;

  // A visible child of `parent` (the lobby window) with an empty rectangle.
  using CWnd::Create;
  BOOL Create(CWnd* parent, UINT id);

  // Adds every zone of the list answer's first directory; ids already listed are skipped. The
  // names and counts of the last keep-alive answer apply to the zones added (the login's first
  // keep-alive is answered before the zone list, and the next comes a heartbeat later).
  void SetZones(const gep_msg_39& answer);
  ZoneItem* FindZone(uint32_t id) { return m_list.FindZone(id); }
  // Also forgets the last keep-alive answer's counts.
  void ClearZones();
  // Takes a keep-alive answer's names and counts; the total repaints at once when it changed,
  // the changed rows at the list's next repaint tick. The number of zones changed.
  int ApplyCounts(const gep_msg_29& answer);
  const LobbyZones& zones() const { return m_list.zones(); }
  // Empties the search box and shows the hint.
  void ResetSearchBox();
  // Collapses every top-level link whose state has flag 2 set.
  void CollapseMarkedLinks();

  CLobbyList& list() { return m_list; }
  CRichEditEx& search_box() { return m_searchBox; }
  CTreeCtrlEx& link_tree() { return m_linkTree; }
  bool hint_shown() const { return m_bHintShown; }

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT create);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnSearchButton();
  afx_msg void OnSearchBoxFocus();
  afx_msg void OnSearchBoxBlur();
  // WM_LOBBY_LIST from the list: the clicked zone, passed on to the lobby window.
  afx_msg LRESULT OnListClick(WPARAM kind, LPARAM payload);
  // WM_TREE_ITEM_CLICK from the link tree (a heap copy the panel now owns).
  afx_msg LRESULT OnLinkClick(WPARAM tree, LPARAM item);
  DECLARE_MESSAGE_MAP()

  void Search();
  // Posts to the lobby window; the payload is freed here when that fails.
  void PostToLobby(WPARAM kind, LPARAM payload);
  void SetSearchBoxColor(COLORREF color);
  // A picture across [left, right) at y: left half, the middle column stretched, right half.
  static void DrawThreeSlice(CDC* dc, CBitmap& picture, int left, int right, int y);

  CLobbyList m_list;
  std::optional<gep_msg_29> m_lastCounts;  // the last keep-alive answer
  CRichEditEx m_searchBox;
  CSkinButton m_searchButton;
  CTreeCtrlEx m_linkTree;
  CBitmapEx m_bmpOnlineBack;
  CBitmapEx m_bmpSearchBack;
  CFont m_font;  // the search box's 14-pixel font
  bool m_bHintShown = false;
};
