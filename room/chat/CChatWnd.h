// CChatWnd: the chat input strip at the bottom of the room: a multi-line rich edit (1101)
// holding text and emoticon pictures, and the send button (1102) on its right. Send (the
// button or Enter in the input) hands the text, encoded with the input's font and colour, to
// the room's public chat sender; with an empty input it opens the quick-phrase menu kept in
// the series folder's "chat.xml", whose last item opens the phrase editor.
//
// Ownership: the room window owns the strip (child 1008); the strip owns its input, its button,
// its font and the phrase editor. The room is reached through g_CurrentRoomWnd and nothing is
// sent, limited or masked while there is none. UI thread only.
#pragma once

#include "platform/base/CString.h"
#include "platform/gdi/CGdiObject.h"
#include "platform/gdi/gdi.h"
#include "platform/wnd/CWnd.h"
#include "room/chat/CEditChatDlg.h"
#include "room/chat/PhraseFile.h"
#include "ui/ButtonSkin.h"
#include "ui/CRichEditEx.h"
#include "ui/CSkinButton.h"

class CChatWnd : public CWnd {
 public:
  static constexpr UINT kInputId = 1101;
  static constexpr UINT kSendId = 1102;
  // Texts longer than these are refused for a guest (level index 0) and a registered user
  // (level index 1); the length counts an emoticon as its code "[/N]".
  static constexpr int kGuestLimit = 8;
  static constexpr int kRegisteredLimit = 15;

  CChatWnd();
  ~CChatWnd() override;

  using CWnd::Create;
  // Creates the strip as child `id` of `parent` (visible, clipping) with an empty rectangle.
  BOOL Create(CWnd* parent, UINT id);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // Inserts the emoticon picture file into the input with its number and focuses the input:
  // 1 when inserted, 0 for an empty path, no input or a failed insertion.
  int InsertFace(const CString& path, int index);
  // The input's font (bold unless the weight is 400, italic, underline, size, face); the
  // colour stays.
  void SetInputFont(const LOGFONTW& font);
  // The input's text colour; the caret goes to the end of the text.
  void SetInputColor(COLORREF color);
  // Mode 1 loads "chat.xml" into the phrases (1, or 0 when it cannot be loaded and the phrases
  // stay); any other mode writes them (1, or 0 when the file could not be written).
  int LoadChatXml(int mode);
  // The input's text with each emoticon as "[/N]"; the input's face-code string then holds the
  // codes of exactly these emoticons. Empty without an input.
  CString GetInputText();
  // Sends the input (or a chosen phrase); see the file comment.
  void OnSend();

  BOOL PreTranslateMessage(MSG* msg) override;

  const PhraseMap& phrases() const { return m_phrases; }
  CRichEditEx& input() { return m_input; }
  CEditChatDlg& phrase_editor() { return m_editChatDlg; }
  const LOGFONTW& input_font() const { return m_inputFont; }
  COLORREF input_color() const { return m_inputColor; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT create);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  afx_msg LRESULT OnPhrasesSaved(WPARAM, LPARAM list);
  DECLARE_MESSAGE_MAP()

  // The phrase menu of an empty input: true with the chosen phrase in `text`; false when the
  // menu was dismissed or opened the editor.
  bool ChoosePhrase(CString* text);
  CString ChatXmlPath() const;

  CString m_strBaseFolder;  // the series root's parent folder, with its trailing "\"
  LOGFONTW m_inputFont{};
  CFont m_stripFont;
  COLORREF m_inputColor = 0;
  PhraseMap m_phrases;
  CRichEditEx m_input;
  CSkinButton m_btnSend;
  CEditChatDlg m_editChatDlg;
  ButtonSkin m_skinMargins;
  ButtonSkin m_skinSend;
};
