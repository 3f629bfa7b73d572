// CLobbyList: the lobby's zone list, one 64-pixel row per zone: the row background (normal,
// hover and last clicked pictures, stretched across the row by their middle column), the zone's
// icon, its name in bold and, below it, the users online and the description.
//
// A click on a row posts WM_LOBBY_LIST (kLobbyListZone) to the list's owner with a heap
// ZoneLink (id and address) that the message owns, so nothing the list later removes is ever
// reached through a queued message. Changed counts show at the next tick of timer 600 (200 ms),
// which repaints only the rows that changed, so a storm of keep-alive answers repaints them at
// most five times a second; the timer
// runs only while a change waits to be painted, so an idle lobby neither paints nor wakes.
//
// The list owns its zones and their icons (LobbyZones). UI thread only.
#pragma once

#include <vector>

#include "lobby/LobbyZones.h"
#include "platform/base/CString.h"
#include "platform/gdi/CGdiObject.h"
#include "ui/CBitmapEx.h"
#include "ui/CSkinList.h"

class CLobbyList : public CSkinList {
 public:
  static constexpr int kRowHeight = 64;
  static constexpr UINT_PTR kRepaintTimer = 600;
  static constexpr UINT kRepaintMs = 200;

  CLobbyList();
  ~CLobbyList() override;

  // `owner` receives the clicks; it stays the same when a scroll frame later takes the list in.
  BOOL CreateList(const RECT& rect, CWnd* parent, HWND owner, UINT id);

  // Appends the zone with its icon loaded unless the id is already listed (then nothing
  // changes); the added zone or null.
  ZoneItem* AddZone(uint32_t id, ZoneItem zone);
  // A caller that changes a zone through this pointer repaints the list itself (or calls
  // RepaintSoon).
  ZoneItem* FindZone(uint32_t id) { return m_zones.FindZone(id); }
  void RemoveAllZones();
  const LobbyZones& zones() const { return m_zones; }
  // Takes a keep-alive answer's names and counts (LobbyZones::ApplyCounts); the rows repaint at
  // the next tick when anything changed. Returns the number of zones changed.
  int ApplyCounts(const gep_msg_29& answer);
  // Repaints at the next tick of the repaint timer what changed since the last paint.
  void RepaintSoon();
  bool repaint_pending() const { return m_bRepaintPending; }

  int hover_row() const { return m_nHover; }
  int clicked_row() const { return m_nClicked; }

  // The icon of a zone: "<skin root>/<skin folder>/icon/<file>", else the site's default
  // "<skin root>/<series>\<site>/icon/0.bmp", else none. Only the file name part of the site's
  // icon name is used.
  static std::unique_ptr<CBitmap> LoadZoneIcon(const CString& icon_name);

 protected:
  void DrawItem(CDC* dc, int index, const CRect& rect) override;
  void DrawBackground(CDC* dc) override;
  // The picture across the row: left half, the middle column repeated, right half.
  static void DrawRowBack(CDC* dc, CBitmap& picture, const CRect& rect);
  void Relayout();
  void SetHover(int row);
  // What the list shows now apart from the rows' own texts (rows, hover, click, scroll) as one
  // number, and what row `index` shows (name, description, count, icon).
  size_t ShownState() const;
  size_t RowState(int index) const;

  afx_msg void OnDestroy();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

  LobbyZones m_zones;
  HWND m_hOwner = nullptr;
  int m_nHover = -1;
  int m_nClicked = -1;
  bool m_bTracking = false;
  size_t m_paintedState = 0;          // ShownState() at the last paint
  std::vector<size_t> m_paintedRows;  // RowState() of each row at its last paint
  bool m_bRepaintPending = false;     // the repaint timer runs
  CBitmapEx m_bmpNormal;
  CBitmapEx m_bmpFocus;
  CBitmapEx m_bmpDown;
  CFont m_nameFont;
};
