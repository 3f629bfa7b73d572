// CEditBulletinDlg: the small modal editor of one entry of a text list (phrases, bulletins,
// keywords): a multi-line edit with OK and Cancel under the caption the owner gives. OK takes
// the edit's text (GetText); Cancel keeps the text that was set. A stack object for one
// DoModal. UI thread only.
#pragma once

#include "platform/gdi/CGdiObject.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CRichEditEx.h"

class CEditBulletinDlg : public CChatroomBaseDlg {
 public:
  static constexpr int kWidth = 350;
  static constexpr int kHeight = 210;
  static constexpr UINT kOkId = 2901;
  static constexpr UINT kCancelId = 2902;
  static constexpr UINT kEditId = 2903;

  CEditBulletinDlg(CWnd* parent, const CString& title);
  ~CEditBulletinDlg() override;

  // The text to edit; call before DoModal.
  void SetText(const CString& text) { m_strText = text; }
  // The text taken when OK was pressed (else the text that was set).
  CString GetText() const { return m_strText; }

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnOkButton();
  afx_msg void OnCancelButton();
  DECLARE_MESSAGE_MAP()

  CString m_strText;
  CSkinButton m_btnOk;
  CSkinButton m_btnCancel;
  CRichEditEx m_edit;
  ButtonSkin m_skinOk;
  ButtonSkin m_skinCancel;
  ButtonSkin m_skinEdit;
  CFont m_editFont;
};
