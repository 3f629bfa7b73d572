// CPwdsafePage: page 7 of the options dialog ("修改密码"). With "修改密码" ticked the user
// types the old password, a new one and its confirmation; on apply the page checks the old
// password against the dialog's user record and puts the new one into the record, from which
// the lobby sends the change (as digests) after the apply.
//
// New passwords are limited to 20 characters (the length the page announces). The typed texts
// are emptied at every showing and whenever the dialog hides; nothing here logs or stores them.
// UI thread only.
#pragma once

#include "options/COptionPage.h"
#include "platform/ctl/CEdit.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"

class CPwdsafePage : public COptionPage {
 public:
  static constexpr UINT kOldId = 3301;
  static constexpr UINT kNewId = 3302;
  static constexpr UINT kConfirmId = 3303;
  static constexpr int kMaxLength = 20;

  CPwdsafePage();
  ~CPwdsafePage() override;

  // Empties the three fields and the note; the mark and the fields' state stay.
  void Refresh() override;
  // 1 when there is nothing to change or the new password was taken over, else 0 with a note.
  int Apply() override;

  int change_mark() const { return m_bChange; }
  const CString& note() const { return m_strNote; }
  CEdit& field(UINT id);
  const CRect& mark_rect() const { return m_rcMark; }

 protected:
  void DrawPage(CDC& dc, const CRect& client) override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnNewChanged();
  afx_msg void OnConfirmLeft();
  DECLARE_MESSAGE_MAP()

  CString m_strSkinRoot;
  int m_bChange = 0;
  CEdit m_editOld;
  CEdit m_editNew;
  CEdit m_editConfirm;
  ButtonSkin m_skin[6];
  CRect m_rcMark;
  CString m_strNote;
  CBitmapEx m_bmpCheck;
};
