// CSmpList: a small report list with grid cells, alternating row colours and column widths
// given as relative weights, under a CSmpListHead.
//
// Calling order: SetColumns, then SetItemText for each column, then create the window; then
// rows (SetItems, ClearRows). Widths are laid out once (at creation, or at the first resize
// with a width) and afterwards change only by dragging a divider, which moves the width
// between the column and its right neighbour and only when the columns are resizable.
// Rows are owner-drawn: the parent must be a CWnd (it reflects WM_DRAWITEM back here).
// UI thread only.
#pragma once

#include <vector>

#include "platform/ctl/CListCtrl.h"
#include "ui/CSmpListHead.h"

struct SmpColumnDef {
  WCHAR title[260];  // NUL-terminated
  uint32_t weight;   // relative width
};

class CSmpList : public CListCtrl {
 public:
  CSmpList();
  ~CSmpList() override;

  std::vector<SmpColumnDef> m_columns;
  CString m_strHeaderPicture;
  int m_nHeaderHeight = 30;
  int m_nRowHeight = 18;
  BOOL m_bResizable = FALSE;
  BOOL m_bWidthsSet = FALSE;
  CSmpListHead m_header;

  // Appends `count` columns titled "0", "1", ... with equal weights summing to 100 (the last
  // takes the remainder). A count below 1 is refused (FALSE) and changes nothing.
  BOOL SetColumns(LPCWSTR header_picture, int count, int row_height, int header_height, BOOL resizable);
  // Gives a column its title (at most 259 characters) and weight; nothing for a zero weight,
  // a null title or a column that does not exist.
  void SetItemText(int column, uint32_t weight, LPCWSTR title);
  // Appends a row showing the texts, one per column: its index, or -1 (no window, no texts,
  // insertion failed).
  int SetItems(const std::vector<CString>& texts);
  void ClearRows();
  void SetColumnText(int column, LPCWSTR title);
  // Moves the divider right of column c so that c gets width w and c + 1 the rest of the
  // pair's width: 1 when done; 0 for the last column or unless 5 < w < (pair width - 5).
  int ResizeColumnPair(int column, int width);

  // Each column's width for a client width (weights over their sum).
  std::vector<int> ColumnWidthsFor(int client_width) const;

  BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnNcCalcSize(BOOL calc_valid_rects, NCCALCSIZE_PARAMS* params);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()
};
