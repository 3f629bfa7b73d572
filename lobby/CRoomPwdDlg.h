// CRoomPwdDlg: the small skinned dialog that asks for a room's password before the lobby asks
// the site to enter the room. OK and Enter take the typed text; Cancel and Esc take nothing.
// Run modally on the lobby window. UI thread only.
#pragma once

#include "platform/ctl/CEdit.h"
#include "ui/CBaseDlg.h"
#include "ui/CSkinButton.h"

class CRoomPwdDlg : public CBaseDlg {
 public:
  static constexpr UINT kEditId = 3601;
  static constexpr UINT kOkId = 3602;
  static constexpr UINT kCancelId = 3603;
  static constexpr int kWidth = 288;
  static constexpr int kHeight = 168;

  explicit CRoomPwdDlg(CWnd* parent);
  ~CRoomPwdDlg() override;

  // Runs the dialog; on IDOK `password` takes the typed text.
  static INT_PTR Ask(CWnd* parent, CString* password);

  const CString& GetPassword() const { return m_strPassword; }

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override;

 protected:
  afx_msg void OnOkButton();
  afx_msg void OnCancelButton();
  DECLARE_MESSAGE_MAP()

 private:
  CEdit m_edit;
  CSkinButton m_btnOk;
  CSkinButton m_btnCancel;
  CString m_strPassword;
};
