// CRoomKeyWordPage: the administration page of the room's filtered words ("敏感文字"; the
// server puts out of the room a user whose public chat holds one). It edits a list of plain
// words (add and modify through the modal CEditBulletinDlg, delete) and saves it into the room
// window's filtered-word list, then asks the room window to send the posts request.
//
// The administration dialog shows it behind its fourth tab and loads it (LoadWords) from the
// room's current words before each showing, so a save never starts from an empty list. A save
// checks the owner rule first (a revoked role stores and sends nothing). UI thread only.
#pragma once

#include "room/chat/CBulletinList.h"
#include "ui/ButtonSkin.h"
#include "ui/CBaseRoomAdminPage.h"
#include "ui/CSkinButton.h"

class CRoomKeyWordPage : public CBaseRoomAdminPage {
 public:
  static constexpr UINT kAddId = 7201;
  static constexpr UINT kModifyId = 7202;
  static constexpr UINT kDeleteId = 7203;
  static constexpr UINT kSaveId = 7204;
  static constexpr UINT kListId = 7205;
  static constexpr int kRowHeight = 22;

  CRoomKeyWordPage();
  ~CRoomKeyWordPage() override;

  // 0 when the list has no window. Otherwise replaces the room window's filtered-word list with
  // the list's entries, when there is a room window, and returns 1.
  int SaveWords();
  // Fills the list with the room window's filtered words (nothing without a list or a room).
  void LoadWords();

  void DrawContent(CDC* dc) override;

  CBulletinList& list() { return m_list; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnAdd();
  afx_msg void OnModify();
  afx_msg void OnDelete();
  afx_msg void OnSave();
  afx_msg LRESULT OnListItemClick(WPARAM button, LPARAM index);
  DECLARE_MESSAGE_MAP()

 private:
  enum Record { kAdd, kModify, kDelete, kSave, kList, kRecords };

  void EnableEditButtons(bool enable);

  CSkinButton m_btnAdd;
  CSkinButton m_btnModify;
  CSkinButton m_btnDelete;
  CSkinButton m_btnSave;
  CBulletinList m_list;
  ButtonSkin m_skin[kRecords];
};
