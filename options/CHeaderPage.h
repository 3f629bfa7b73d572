// CHeaderPage: the grid of the avatar picker: 60 x 60 cells, one avatar picture each. A click
// on a picture hides the picker and posts WM_ITEM_CHOSEN (the grid, the avatar number) to it.
//
// Only numbers from 0 to 65535 written in decimal digits are taken, and each number once; a
// number whose picture does not load is left out. The grid owns its pictures. UI thread only.
#pragma once

#include <vector>

#include "platform/base/CString.h"
#include "ui/CSkinList.h"

class CHeaderPage : public CSkinList {
 public:
  static constexpr int kCellSize = 60;

  CHeaderPage();
  ~CHeaderPage() override;

  // 1 when the avatar was added; 0 when the text is no avatar number, the number is listed
  // already or its picture does not load.
  int AddItem(const CString& number_text);
  // Deletes every picture and empties the grid.
  void Clear();

  void SetOwner(CWnd* owner) { m_pOwner = owner; }
  int count() const { return static_cast<int>(m_items.size()); }
  int number_at(int index) const;
  int selected() const { return m_nSelected; }

 protected:
  struct Item {
    int number = 0;
    HBITMAP image = nullptr;
  };

  void DrawItem(CDC* dc, int index, const CRect& rect) override;
  void DrawBackground(CDC* dc) override;
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  CWnd* m_pOwner = nullptr;
  int m_nSelected = -1;
  std::vector<Item> m_items;
};
