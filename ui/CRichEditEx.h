// CRichEditEx: the rich edit in which users type chat messages, broadcasts and bulletins. It
// holds emoticons as embedded face pictures: the text form of emoticon N is the code "[/N]",
// and the control turns codes into pictures (ReplaceFaceCodes, InsertImage) and pictures back
// into codes (GetTextWithFaces). A background picture, when held, is tiled behind the text
// (give the control WS_EX_TRANSPARENT so the text does not paint over it).
//
// The picture objects are created by class id (the face picture class of the rich edit
// layer); a creation or load failure is shown in a message box. A paste that could take nothing
// from another program's clipboard (its owner never answered, broke off its transfer, or held
// no text), or only part of a text too long for the control, is told to the windows the control
// is in first (WM_PASTE_NOTICE): a window that shows notices of its own takes it there, since a
// box, coming while the person types on, would take the keys meant for the input; when none does,
// a box over the window the control is in tells it. UI thread only.
#pragma once

#include "platform/ctl/CRichEditCtrl.h"
#include "ui/CMyPicture.h"

// (0, const WCHAR* text), sent up the control's parents in turn: 1 from a window that told the
// person the text itself.
constexpr UINT WM_PASTE_NOTICE = 0x04F0;

class CRichEditEx : public CRichEditCtrl {
 public:
  CRichEditEx();
  ~CRichEditEx() override;

  int m_nLineBreaks = 0;    // line feeds appended so far by AppendText
  CMyPicture m_background;  // tiled behind the text when loaded
  CString m_strFaceCodes;   // codes of the pictures found by the last GetTextWithFaces

  // Inserts the picture file at the selection with `number` as its emoticon number: 1 when
  // inserted, 0 otherwise (missing file, no window, creation or load failure, text limit).
  int InsertImage(LPCWSTR path, int number);
  // The text with every picture replaced by "[/N]"; returns the number of pictures.
  int GetTextWithFaces(CString& out);
  // Appends at the end; with `select` the appended text is left selected. Returns 1.
  int AppendText(LPCWSTR text, BOOL select = FALSE);
  // Appends and applies the format (when given) to the appended text. Returns 1.
  int AppendFormattedText(LPCWSTR text, CHARFORMAT2W* format);
  // Appends the text with each code "[/N]" replaced by the picture of emoticon N, whose file
  // is `path_format` with its "%d" replaced by N. Returns 0.
  int ReplaceFaceCodes(LPCWSTR text, LPCWSTR path_format, CHARFORMAT2W* format);
  // The character format of a chat font record (colour not set).
  static void MakeCharFormat(const LOGFONTW& font, CHARFORMAT2W& out);
  // Makes that format the control's default character format.
  void SetFontRecord(const LOGFONTW& font);

  void PreSubclassWindow() override;

  // The picture path of emoticon `number` for a path format: its last "%d" becomes the
  // number and nothing else is interpreted, so a '%' in a folder name stays as it is.
  static CString FacePath(const CString& path_format, int number);

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnRButtonUp(UINT flags, CPoint point);
  afx_msg void OnPasteUnreadable();
  afx_msg void OnPasteNotText();
  afx_msg void OnPasteNoAnswer();
  afx_msg void OnPasteTooLarge();
  DECLARE_MESSAGE_MAP()

 private:
  void TellPasteFailed(LPCWSTR text);
};
