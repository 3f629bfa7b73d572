// CTreeCtrlEx: the lobby's tree of sites and rooms, painted completely by itself: full-width
// rows 25 pixels high, the selected row highlighted, the row under the mouse lightly shaded,
// expand glyphs from an image list, an optional icon per item, top-level texts in bold and a
// right-aligned people count ("%d人").
//
// A click on an item toggles it open or closed, selects it and, when the item has a record,
// posts WM_TREE_ITEM_CLICK to the notify window with a heap copy of the record in lParam (the
// receiver takes it with TakeTreeItemClick; the control may delete its own records at any
// time). Ownership: the records in m_itemData belong to the control, which deletes them in its
// destructor. The owner fills m_hNotifyWnd, m_itemData, m_glyphs with m_glyphWidth and
// m_glyphHeight, and m_background directly. UI thread only.
#pragma once

#include <map>
#include <memory>

#include "platform/ctl/CTreeCtrl.h"
#include "platform/gdi/CGdiObject.h"
#include "ui/TreeItemData.h"

constexpr UINT WM_TREE_ITEM_CLICK = WM_USER + 1000;  // 0x7E8

// The receiver's side of WM_TREE_ITEM_CLICK: takes ownership of the posted copy.
std::unique_ptr<TreeItemData> TakeTreeItemClick(LPARAM lparam);
// The queue's freer of a posted WM_TREE_ITEM_CLICK (platform/wnd/posted_records.h).
void FreeQueuedTreeItemClick(UINT message, WPARAM tree, LPARAM item);

class CTreeCtrlEx : public CTreeCtrl {
 public:
  CTreeCtrlEx();
  ~CTreeCtrlEx() override;

  HWND m_hNotifyWnd = nullptr;
  std::map<HTREEITEM, TreeItemData*> m_itemData;
  TreeItemData* m_pCurData = nullptr;  // the record of the item being painted
  int m_contentX = 0, m_contentWidth = 0, m_contentY = 0, m_contentHeight = 0;
  int m_glyphHeight = 0;
  int m_glyphWidth = 0;
  int m_indent = 4;
  BOOL m_rowLines = TRUE;
  CBitmap m_background;
  CImageList m_glyphs;  // image 0 collapsed, image 1 expanded
  COLORREF m_topTextColor = RGB(22, 84, 135);
  COLORREF m_childTextColor = RGB(48, 100, 140);
  COLORREF m_selectedTextColor = RGB(255, 255, 255);
  CFont m_boldFont;
  CFont m_normalFont;
  HTREEITEM m_hoverItem = nullptr;
  CPoint m_lastMouse{-1, -1};

  static constexpr int kItemHeight = 25;

 protected:
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  void PaintItem(CDC& dc, HTREEITEM item, const RECT& client, bool focus_or_always);
};
