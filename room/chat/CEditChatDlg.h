// CEditChatDlg: the phrase editor of the chat input strip and of the horn dialog: a numbered
// list of short texts with add, modify, delete and save. Add and modify run a modal
// CEditBulletinDlg. Save sends WM_PHRASES_SAVED to the owner with the list's own texts: the
// message is sent, so the pointer is valid exactly for the receiver's handling and the
// receiver neither keeps nor frees it.
//
// A modeless dialog (template 22007) created hidden with its owner and shown on demand.
// UI thread only.
#pragma once

#include <vector>

#include "room/chat/CBulletinList.h"
#include "ui/CChatroomBaseDlg.h"

constexpr UINT WM_PHRASES_SAVED = 0x49D;  // 0, const std::vector<CString>* (sent)

class CEditChatDlg : public CChatroomBaseDlg {
 public:
  static constexpr int kWidth = 340;
  static constexpr int kHeight = 350;
  static constexpr UINT kListId = 3901;
  static constexpr UINT kAddId = 3902;
  static constexpr UINT kModifyId = 3903;
  static constexpr UINT kDeleteId = 3904;
  static constexpr UINT kSaveId = 3905;
  static constexpr int kRowHeight = 22;

  CEditChatDlg();
  ~CEditChatDlg() override;

  // Creates the (hidden) dialog window with `parent` as its parent.
  BOOL CreateEditor(CWnd* parent);
  // Makes `owner` the receiver of the saved list and, when the list has a window, puts the
  // texts into it in order; save is enabled exactly when the list is not empty.
  void SetPhrases(std::vector<CString> texts, HWND owner);

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;

  CBulletinList& list() { return m_list; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnAdd();
  afx_msg void OnModify();
  afx_msg void OnDelete();
  afx_msg void OnSave();
  afx_msg LRESULT OnListItemClick(WPARAM button, LPARAM index);
  DECLARE_MESSAGE_MAP()

  // Save is usable exactly while the list holds an entry.
  void UpdateSaveButton();
  void EnableEditButtons(bool enable);
  void ListChanged();

  HWND m_hOwner = nullptr;
  ButtonSkin m_skinList;
  ButtonSkin m_skinAdd;
  ButtonSkin m_skinModify;
  ButtonSkin m_skinDelete;
  ButtonSkin m_skinSave;
  CBulletinList m_list;
  CSkinButton m_btnAdd;
  CSkinButton m_btnModify;
  CSkinButton m_btnDelete;
  CSkinButton m_btnSave;
};
