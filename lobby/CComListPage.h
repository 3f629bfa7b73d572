// CComListPage: the list of remembered accounts in the account combo's popup. Rows of 48
// pixels: avatar and account; the row under the mouse shows the nickname, the account and a
// delete mark. A click reports the row's account to the owner window (the popup) as
// WM_ACCOUNT_LIST_NOTIFY: (1, account) to choose it, (0, account) from the delete mark of the
// hovered row. The account travels as a heap text (NewHostText) owned by the message. With the
// focus the page takes the keys of a list: Up and Down move the highlighted row, Enter chooses it.
//
// The page owns copies of its items and their avatar pictures (loaded on first draw). UI thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/CString.h"
#include "ui/CBitmapEx.h"
#include "ui/CSkinList.h"

// WM_ACCOUNT_LIST_NOTIFY carries the account as a host text (NewHostText), posted with
// FreeQueuedHostText as its freer.

// One remembered account as the combo shows it.
struct ComboAccountItem {
  CString nickname;
  CString account;  // the key: items are matched by exact comparison
  CString password;
  CString avatar;  // path of the avatar picture
};

class CComListPage : public CSkinList {
 public:
  static constexpr int kRowHeight = 48;
  static constexpr int kDeleteMarkSize = 11;
  static constexpr int kDeleteMarkRight = 22;  // from the row's right edge
  static constexpr int kDeleteMarkTop = 18;

  CComListPage();
  ~CComListPage() override;

  BOOL CreatePage(const RECT& rect, CWnd* parent, HWND owner, UINT id);
  // Removes an item with the same account, then appends a copy.
  void AddItem(const ComboAccountItem& item);
  // Removes the first item with this account; false when there is none.
  bool RemoveItem(const CString& account);
  // The item at `index`, or null.
  const ComboAccountItem* GetItem(int index) const;
  const ComboAccountItem* FindItem(const CString& account) const;
  int GetCount() const { return static_cast<int>(m_items.size()); }
  int hover() const { return m_nHover; }
  // The delete mark's rectangle of row `index` (client coordinates).
  CRect DeleteMarkRect(int index) const;
  // Lays out again after the count changed and repaints.
  void Relayout();
  // Turns scrolling on or off, with the vertical bar a scroll frame around the page shows.
  void SetScrolling(bool on);
  // Highlights row `index` (-1: none) and scrolls it whole into sight.
  void SetHover(int index);

 protected:
  struct Row {
    ComboAccountItem item;
    HBITMAP image = nullptr;
    bool image_tried = false;
    ~Row();
  };

  void DrawItem(CDC* dc, int index, const CRect& rect) override;
  void DrawBackground(CDC* dc) override;
  void DrawAvatar(CDC* dc, Row& row, int x, int y, int side);
  void Notify(WPARAM kind, int index);

  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg UINT OnGetDlgCode();
  DECLARE_MESSAGE_MAP()

  std::vector<std::unique_ptr<Row>> m_items;
  int m_nHover = -1;
  HWND m_hOwner = nullptr;
  CBitmapEx m_bmpFocus;
  CBitmapEx m_bmpDelete;
};
