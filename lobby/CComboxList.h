// CComboxList: the account field of the login dialog: a skinned frame with the avatar of the
// typed account, an edit for the account and a drop button that opens the list of remembered
// accounts (CComListDlg) under the field.
//
// Posts WM_ACCOUNT_LIST_NOTIFY to its parent with a heap text of an account (NewHostText) that
// the parent frees: (1, account) when an account was chosen in the list or the typed text
// changed, (0, account) when the user clicked the delete mark of an account. The combo owns its
// children and the popup; items are copies. UI thread only.
#pragma once

#include "lobby/CComListDlg.h"
#include "platform/ctl/CEdit.h"
#include "platform/gdi/CGdiObject.h"
#include "ui/CBitmapEx.h"
#include "ui/CSkinButton.h"

class CComboxList : public CWnd {
 public:
  static constexpr UINT kDropButtonId = 10001;
  static constexpr UINT kEditId = 10002;
  static constexpr int kPopupMaxHeight = 3 * CComListPage::kRowHeight + 2;  // 146

  CComboxList();
  ~CComboxList() override;

  BOOL CreateCombo(const RECT& rect, CWnd* parent, UINT id);

  // Replaces the item with the same account and appends a copy.
  void AddItem(const ComboAccountItem& item);
  // Removes the first item with the same account.
  void RemoveItem(const ComboAccountItem& item);
  // Sets the edit text to the item's account (the edit then reports the change).
  void SelectItem(int index);
  void GetText(CString& text) const;
  CString GetText() const;
  void SetText(const CString& text);
  void EnableInput(BOOL on);
  // Loads a button's four-state strip from the skin folder.
  void SetSkinImage(CSkinButton& button, const CString& name);

  int GetCount() { return m_popup.page().GetCount(); }
  CComListDlg& popup() { return m_popup; }
  CEdit& edit() { return m_edit; }
  // The avatar path the combo shows (the small "-1.bmp" form).
  const CString& shown_avatar() const { return m_strShownAvatar; }
  // The popup's height for n accounts.
  static int PopupHeight(int count);

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT create);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg void OnDropButton();
  afx_msg void OnEditChange();
  afx_msg LRESULT OnListNotify(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

  void ShowAvatar(const CString& path);
  CString DefaultAvatar() const;
  void PostToParent(WPARAM kind, const CString& account);

  CString m_strRoot;
  CFont m_font;
  CSkinButton m_btnDrop;
  CEdit m_edit;
  CComListDlg m_popup;
  CBitmapEx m_bmpFrame;
  CString m_strShownAvatar;
  HBITMAP m_hAvatar = nullptr;
  CString m_strChosen;
};
