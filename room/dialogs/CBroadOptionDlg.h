// CBroadOptionDlg: the horn dialog "发送小喇叭". The user writes a short paid broadcast (at most
// 100 characters, emoticon codes "[/N]" counted, and at most two emoticons), chooses its reach
// (kind 0 the small horn heard in every room, kind 1 the world horn heard on every platform,
// each with its price from the text table) and sends it: the dialog checks the text and SENDS
// WM_ROOM_SEND_HORN to the room window, wParam 1 with the text encoded at font height 12, or
// wParam 0 with a notice line for the private chat view. The lParam text stays the dialog's and
// is valid for the call only. The room checks the coins, sends the horn and calls ResetCost
// when it went out. Greeting phrases live in the series folder's "greet.xml" and are edited in
// the phrase editor.
//
// Ownership: the room window owns the dialog as a member, creates its window hidden (template
// 22007) and then stores itself in m_pRoomWnd; without it nothing is sent. The dialog owns its
// font bar (style 1), its emoticon picker and its phrase editor, whose owner it is.
// WM_FACE_MAP, WM_ITEM_CHOSEN, WM_ROOM_FONT_CHANGED and WM_PHRASES_SAVED arrive SENT, their
// pointers valid for the call only. UI thread only.
#pragma once

#include "platform/gdi/gdi.h"
#include "room/chat/CEditChatDlg.h"
#include "room/chat/CFontWnd.h"
#include "room/chat/CToolFaceDlg.h"
#include "room/chat/PhraseFile.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CRichEditEx.h"
#include "ui/CSkinButton.h"

class CChatRoomWnd;

class CBroadOptionDlg : public CChatroomBaseDlg {
 public:
  static constexpr int kWidth = 346;
  static constexpr int kHeight = 240;
  static constexpr UINT kEditorId = 2301;
  static constexpr UINT kFaceButtonId = 2302;
  static constexpr UINT kFontButtonId = 2303;
  static constexpr UINT kSendId = 2304;
  static constexpr UINT kFontBarId = 2306;
  static constexpr UINT kPhraseButtonId = 2307;
  static constexpr int kSmallHorn = 0;
  static constexpr int kWorldHorn = 1;
  static constexpr int kMaxChars = 100;
  static constexpr int kMaxFaces = 2;
  // Horns are encoded at this font height whatever the font bar chose.
  static constexpr int kHornFontHeight = 12;

  CBroadOptionDlg();
  ~CBroadOptionDlg() override;

  // Creates the dialog window, hidden, with `parent` as its parent.
  BOOL Create(CWnd* parent);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // Empties the editor.
  void ClearText();
  // The emoticon codes of the text last taken from the editor, in order; empty without an
  // editor.
  CString GetBroadText() const;
  // After a horn went out: empties the editor, selects the small horn and hides the dialog.
  void ResetCost();
  // 0 small horn, 1 world horn; the room sends the horn as this kind.
  int kind() const { return m_nKind; }
  // The price of a kind: the decimal number of its text-table entry, 0 when missing.
  static int PriceOf(int kind);

  // Set by the room window after Create; horns and notices go to it.
  CChatRoomWnd* m_pRoomWnd = nullptr;

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;

  // State, for the room window and tests.
  int price() const { return m_nPrice; }
  const CString& hint() const { return m_strHint; }
  const CString& caption() const { return m_strCaption; }
  const CRect& small_horn_area() const { return m_rcSmallHorn; }
  const CRect& world_horn_area() const { return m_rcWorldHorn; }
  const PhraseMap& phrases() const { return m_phrases; }
  const LOGFONTW& font_record() const { return m_font; }
  COLORREF text_color() const { return m_textColor; }
  CRichEditEx& editor() { return m_edit; }
  CToolFaceDlg& picker() { return m_faceDlg; }
  CFontWnd& font_bar() { return m_fontWnd; }
  CEditChatDlg& phrase_editor() { return m_editChatDlg; }
  CString GreetPath() const;
  // The folder "greet.xml" is kept under (the series folder's parent, with its trailing "\");
  // set at initialisation, tests point it elsewhere.
  void set_base_folder(const CString& folder) { m_strBaseFolder = folder; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnClose();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnFaceButton();
  afx_msg void OnFontButton();
  afx_msg void OnSend();
  afx_msg void OnPhraseButton();
  afx_msg LRESULT OnItemChosen(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnFontChanged(WPARAM kind, LPARAM value);
  afx_msg LRESULT OnFaceMap(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnPhrasesSaved(WPARAM wparam, LPARAM list);
  DECLARE_MESSAGE_MAP()

 private:
  enum Record {
    kEditor,
    kFaceButton,
    kFontButton,
    kPhraseButton,
    kSendButton,
    kFontBar,
    kSmallOption,
    kWorldOption,
    kOptionImage,
    kRecordCount
  };

  void FillRecords();
  // Kind, price, hint and title of `kind`; repaints.
  void SelectKind(int kind);
  // Sends WM_ROOM_SEND_HORN to the room window (nothing without one).
  void SendToRoom(WPARAM what, const CString& text);
  void OnPhraseChosen(UINT chosen);

  CString m_strBaseFolder;
  COLORREF m_textColor = 0;
  LOGFONTW m_font{};
  CString m_strHint;
  int m_nKind = kSmallHorn;
  int m_nPrice = 0;
  CRect m_rcSmallHorn;
  CRect m_rcWorldHorn;
  PhraseMap m_phrases;
  ButtonSkin m_skin[kRecordCount];
  CFontWnd m_fontWnd;
  CToolFaceDlg m_faceDlg;
  CRichEditEx m_edit;
  CSkinButton m_btnFace;
  CSkinButton m_btnFont;
  CSkinButton m_btnPhrase;
  CSkinButton m_btnSend;
  CEditChatDlg m_editChatDlg;
  CBitmapEx m_bmpOption;
};
