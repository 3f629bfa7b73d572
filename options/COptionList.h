// COptionList: the page list on the left of the options dialog. Eight rows of 24 pixels, each
// with an icon and a name; the selected row sits on a picture, the hovered row is blue. A
// click on a row selects it and posts WM_OPTION_PAGE_SELECT to the parent with the row's item;
// a click below the last row clears selection and hover and posts nothing.
//
// The item table is filled once at creation and never changes afterwards, so the item
// pointer a posted message carries stays valid while the list lives. The icons belong to the
// bitmap pool. UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/CString.h"
#include "ui/CBitmapEx.h"
#include "ui/CSkinList.h"

struct OptionListItem {
  int id = 0;
  int page = 0;
  int reserved1 = 1;
  int reserved2 = 1;
  CString name;
  std::shared_ptr<CBitmapEx> icon;  // empty picture when the file is missing
};

class COptionList : public CSkinList {
 public:
  static constexpr int kRowHeight = 24;

  COptionList();
  ~COptionList() override;

  BOOL CreateList(CWnd* parent, UINT id);
  void AddItem(int id, int page, const CString& name, const CString& icon_file);
  // Selects row 0 and repaints.
  void ResetSelection();

  int selected() const { return m_nSelected; }
  int hovered() const { return m_nHover; }
  const std::vector<OptionListItem>& items() const { return m_items; }

 protected:
  void DrawItem(CDC* dc, int index, const CRect& rect) override;
  void DrawBackground(CDC* dc) override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  DECLARE_MESSAGE_MAP()

  CString m_strSkinRoot;
  int m_nSelected = 0;
  int m_nHover = 0;
  int m_bTracking = 0;
  std::vector<OptionListItem> m_items;
  CBitmapEx m_bmpSelected;
};
