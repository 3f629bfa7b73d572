// CReplyDlg: the quick-reply editor of the tool bar: one rich-edit text with emoticons (their
// codes "[/N]" in the kept text), at most 106 characters with the codes counted, kept in the
// user data folder's "reply.xml" (one file for every user of the computer). The room sends
// the text as its automatic reply while quick reply is on.
//
// A modeless dialog (template 22007) created hidden by the tool bar and shown on demand; it
// owns its emoticon picker. WM_FACE_MAP (sent, see CToolFaceDlg) is passed on to the picker.
// UI thread only.
#pragma once

#include "platform/gdi/CGdiObject.h"
#include "room/chat/CToolFaceDlg.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CRichEditEx.h"

class CReplyDlg : public CChatroomBaseDlg {
 public:
  static constexpr UINT kTemplateId = 22007;
  static constexpr int kWidth = 350;
  static constexpr int kHeight = 180;
  static constexpr UINT kFaceButtonId = 5001;
  static constexpr UINT kOkId = 5002;
  static constexpr UINT kEditId = 5003;
  // A reply may hold this many characters, emoticon codes included.
  static constexpr int kMaxLength = 106;

  CReplyDlg();
  ~CReplyDlg() override;

  CString GetReplyText() const { return m_strReplyText; }
  // Mode 1 loads the reply text from `path` (1; 0 for an empty path or a file that cannot be
  // loaded, the text unchanged); any other mode writes it (1, or 0 when not written).
  int LoadSaveReply(const CString& path, int mode);

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;

  CRichEditEx& edit() { return m_edit; }
  CToolFaceDlg& picker() { return m_faceDlg; }
  const CString& error_text() const { return m_strError; }
  const CString& reply_path() const { return m_strReplyPath; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnFaceButton();
  afx_msg void OnOkButton();
  afx_msg LRESULT OnItemChosen(WPARAM, LPARAM face);
  afx_msg LRESULT OnFaceMap(WPARAM wparam, LPARAM map);
  DECLARE_MESSAGE_MAP()

  CString m_strReplyPath;
  CString m_strReplyText;
  CString m_strError;
  CToolFaceDlg m_faceDlg;
  CSkinButton m_btnFace;
  CSkinButton m_btnOk;
  CRichEditEx m_edit;
  ButtonSkin m_skinFace;
  ButtonSkin m_skinOk;
  ButtonSkin m_skinEdit;
  CFont m_editFont;
};
