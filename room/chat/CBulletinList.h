// CBulletinList: the numbered text list of the phrase editor and the room's bulletin and
// keyword pages. Rows read " <n>  <text>"; the selected row lies on the skin's "textBG.bmp";
// an entry that holds the auto-display marker (the text table's "IDS_VERSION_BROAD_GUID") is
// drawn in red and shows only its text before the marker's last occurrence.
//
// A left or right click selects the row under the cursor (-1 when none) and posts
// WM_LIST_ITEM_CLICK to the parent: wParam 0 for the left button, 1 for the right, lParam the
// row. The owners read and edit the entries directly (items()) and call Relayout afterwards.
// UI thread only.
#pragma once

#include <vector>

#include "platform/base/CString.h"
#include "ui/CBitmapEx.h"
#include "ui/CSkinList.h"

constexpr UINT WM_LIST_ITEM_CLICK = 0x46E;  // 0 left / 1 right click, row index or -1

class CBulletinList : public CSkinList {
 public:
  CBulletinList();
  ~CBulletinList() override;

  // Creates the list (WS_CHILD | WS_VISIBLE) with rows of `row_height` pixels.
  BOOL CreateList(const RECT& rect, CWnd* parent, UINT id, int row_height);

  // Appends an entry.
  void AddItem(const CString& text);
  // Erases the entry at 0 <= index < count and moves the selection one row up (-1 at most);
  // other indexes do nothing.
  void DeleteItem(int index);
  // Erases every entry; the selection index stays as it was.
  void DeleteAll();
  // The selected entry; null when the selection is not a row.
  CString* GetSelectedItem();
  int GetSelectedIndex() const { return m_nSelected; }
  std::vector<CString>& items() { return m_items; }
  const std::vector<CString>& items() const { return m_items; }
  // Takes over a changed entry count (the scroll range follows) and repaints.
  void Relayout();

  // Where `marker` last occurs in `text` (searching on after each match), or -1. An empty
  // marker marks nothing.
  static int FindLastMarker(const CString& text, const CString& marker);
  // The marker of the auto-display entries (text table "IDS_VERSION_BROAD_GUID").
  static CString AutoDisplayMarker();
  // The text a row shows: " <row + 1>  " and the entry, cut at the marker's last occurrence;
  // `marked` tells whether the marker was there.
  static CString RowText(int row, const CString& entry, const CString& marker, bool* marked);

  // The selection picture's geometry: left inset, top inset, both caps together, height.
  static constexpr int kSelectionInset = 2;
  static constexpr int kSelectionTop = 1;
  static constexpr int kSelectionCaps = 6;
  static constexpr int kSelectionHeight = 20;

 protected:
  void DrawItem(CDC* dc, int index, const CRect& rect) override;
  void DrawBackground(CDC* dc) override;
  void OnClick(CPoint point, int button);

  afx_msg int OnCreate(LPCREATESTRUCT create);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

  std::vector<CString> m_items;
  int m_nSelected = -1;
  CBitmapEx m_bmpSelection;
};
