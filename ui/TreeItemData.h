// TreeItemData: the record of one item of the skinned tree control. Its owner creates it and
// puts it into the control's item map; the control destroys each record in its own destructor.
// The icon is a pooled bitmap: destroying the record detaches it, never deletes it.
#pragma once

#include "platform/base/CString.h"
#include "platform/base/win_types.h"
#include "ui/CBitmapEx.h"

struct TreeItemData {
  TreeItemData() = default;
  ~TreeItemData();
  TreeItemData(const TreeItemData&) = delete;
  TreeItemData& operator=(const TreeItemData&) = delete;

  int value = 0;
  CBitmapEx icon;
  COLORREF icon_key = RGB(255, 0, 255);  // the icon's transparent colour
  CString text1;
  CString text2;
  CString text3;
  void* owner_data = nullptr;  // the owner's own data; the control does not read it
  int count = -1;              // negative: no count shown
  int flags = 0;               // bit 0: draw the text in red
  // A link item of the lobby's link tree: `value` is its id number, `text3` its address and
  // this how it opens (0: nowhere, 3: in the user's web browser, others: in the lobby's page).
  int link_kind = 0;
};

constexpr int kTreeItemRedText = 0x1;
