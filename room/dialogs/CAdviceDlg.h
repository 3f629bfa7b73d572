// CAdviceDlg: the temporary bulletin dialog "临时公告". A manager writes a notice of at most
// 150 characters with at most four emoticons (a live counter shows what is left), optionally
// followed by a web link, and submits it; the dialog encodes it in the chat text format with
// the chosen font and colour and hands it to the room's temporary-bulletin sender. The editor
// and the link field are emptied only when the room sent the bulletin, so a refused text is
// kept for the user to shorten.
//
// Ownership: the room window owns the dialog as a member and creates its window hidden (template
// 22007); the dialog owns its font bar (style 1) and its emoticon picker, whose owner it is.
// WM_FACE_MAP and WM_ITEM_CHOSEN / WM_ROOM_FONT_CHANGED arrive SENT, their pointers valid for
// the call only. The room is reached through g_CurrentRoomWnd; without one nothing is masked or
// sent. UI thread only.
#pragma once

#include "platform/ctl/CEdit.h"
#include "platform/gdi/gdi.h"
#include "room/chat/CFontWnd.h"
#include "room/chat/CToolFaceDlg.h"
#include "ui/ButtonSkin.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CRichEditEx.h"
#include "ui/CSkinButton.h"

class CAdviceDlg : public CChatroomBaseDlg {
 public:
  static constexpr int kWidth = 346;
  static constexpr int kHeight = 200;
  static constexpr UINT kEditorId = 3801;
  static constexpr UINT kLinkId = 3802;
  static constexpr UINT kFontButtonId = 3803;
  static constexpr UINT kSubmitId = 3804;
  static constexpr UINT kFontBarId = 3806;
  static constexpr UINT kFaceButtonId = 3807;
  static constexpr int kMaxChars = 150;
  static constexpr int kMaxFaces = 4;
  // Enter is refused once the text holds more line feeds than this (nine lines at most).
  static constexpr int kMaxLineFeeds = 8;

  CAdviceDlg();
  ~CAdviceDlg() override;

  // Creates the dialog window, hidden, with `parent` as its parent.
  BOOL Create(CWnd* parent);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // The bulletin text for the editor's text and the link field's content: the text alone when
  // the link is empty or only a scheme prefix, else "<text> ┣<address>┣" where the address
  // keeps an "http://" or "https://" the user typed and gets "http://" when it has neither.
  static CString ComposeBulletin(const CString& text, const CString& link);

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // State, for the room window and tests.
  CRichEditEx& editor() { return m_edit; }
  CEdit& link_field() { return m_link; }
  CToolFaceDlg& picker() { return m_faceDlg; }
  CFontWnd& font_bar() { return m_fontWnd; }
  int face_count() const { return m_nFaceCount; }
  const CString& counter_text() const { return m_strCounter; }
  const LOGFONTW& font_record() const { return m_font; }
  COLORREF text_color() const { return m_textColor; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnClose();
  afx_msg void OnEditorChange();
  afx_msg void OnFontButton();
  afx_msg void OnSubmit();
  afx_msg void OnFaceButton();
  afx_msg LRESULT OnItemChosen(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnFontChanged(WPARAM kind, LPARAM value);
  afx_msg LRESULT OnFaceMap(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

 private:
  enum Record { kEditor, kLink, kFontButton, kFaceButton, kSubmit, kFontBar, kRecordCount };

  void FillRecords();
  // The editor's text with its emoticons as "[/N]"; the editor's face codes then hold exactly
  // these emoticons. `faces` gets their number.
  CString EditorText(int* faces);
  void UpdateCounter();
  void ClearInput();
  CRect CounterRect() const;

  int m_nFaceCount = 0;
  CString m_strCounter;
  CFontWnd m_fontWnd;
  CToolFaceDlg m_faceDlg;
  LOGFONTW m_font{};
  COLORREF m_textColor = 0;
  CRichEditEx m_edit;
  CEdit m_link;
  CSkinButton m_btnFont;
  CSkinButton m_btnFace;
  CSkinButton m_btnSubmit;
  ButtonSkin m_skin[kRecordCount];
};
