// CRoomBulletinPage: the "公告" page of the room administration dialog. It edits a working copy
// of the room's bulletin list: add and modify through the modal CEditBulletinDlg, delete, and
// a right click on an entry that marks or unmarks it for automatic display (the marker, the
// text table's "IDS_VERSION_BROAD_GUID", appended to the entry; unmarking cuts the entry at
// the marker's last occurrence). Save (or the dialog's OK) copies the list into the room
// window's bulletin list and asks the room window to send the posts request. The bulletin bar
// editor and its button exist with zero size; the dialog's OK still posts the button's command,
// which sends a non-empty bar text.
//
// Edits change only the page until a save; a save checks the owner rule first (a revoked role
// stores and sends nothing). The list is refilled from the room window by LoadBulletins each
// time the dialog opens. UI thread only.
#pragma once

#include "platform/gdi/CGdiObject.h"
#include "room/chat/CBulletinList.h"
#include "ui/ButtonSkin.h"
#include "ui/CBaseRoomAdminPage.h"
#include "ui/CRichEditEx.h"
#include "ui/CSkinButton.h"

class CRoomBulletinPage : public CBaseRoomAdminPage {
 public:
  static constexpr UINT kAddId = 2701;
  static constexpr UINT kModifyId = 2702;
  static constexpr UINT kDeleteId = 2703;
  static constexpr UINT kBarButtonId = 2704;
  static constexpr UINT kBarEditId = 2707;
  static constexpr UINT kListId = 2710;
  static constexpr UINT kSaveId = 2711;
  static constexpr int kRowHeight = 22;
  // Items of the right-click menu.
  static constexpr UINT kUnmarkItem = 1;
  static constexpr UINT kMarkItem = 2;

  CRoomBulletinPage();
  ~CRoomBulletinPage() override;

  // Refills the list from the room window's bulletin list (mode 0); nothing without a room
  // window or before the list and the bar editor have windows.
  void LoadBulletins(int mode);
  // 0 when the list has no window. Otherwise replaces the room window's bulletin list with the
  // list's entries (marker included), when there is a room window, and returns 1.
  int SaveBulletins();

  void DrawContent(CDC* dc) override;

  CBulletinList& list() { return m_list; }
  CRichEditEx& bar_editor() { return m_barEdit; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnAdd();
  afx_msg void OnModify();
  afx_msg void OnDelete();
  afx_msg void OnSave();
  afx_msg void OnBarButton();
  afx_msg LRESULT OnListItemClick(WPARAM button, LPARAM index);
  DECLARE_MESSAGE_MAP()

 private:
  enum Record { kAdd, kModify, kDelete, kSave, kBarButton, kBarEdit, kList, kRecords };

  void EnableEditButtons(bool enable);
  // The list took another entry count: its scroll range follows; `to_bottom` scrolls to the end.
  void ListChanged(bool to_bottom);
  void MarkOrUnmark(int index);

  CFont m_editFont;
  COLORREF m_textColor = 0;
  CSkinButton m_btnAdd;
  CSkinButton m_btnModify;
  CSkinButton m_btnDelete;
  CSkinButton m_btnSave;
  CSkinButton m_btnBar;
  CRichEditEx m_barEdit;
  CBulletinList m_list;
  ButtonSkin m_skin[kRecords];
};
