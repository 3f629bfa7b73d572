// CRichEditCtrl: the class-library wrapper of a "RichEdit20W" control (see richedit.h for the
// control's model). UI thread only.
#pragma once

#include "platform/ctl/richedit.h"
#include "platform/wnd/CWnd.h"

class CRichEditCtrl : public CWnd {
 public:
  CRichEditCtrl() = default;
  ~CRichEditCtrl() override = default;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  // Text and selection (character positions count a paragraph break as one).
  long GetTextLength() const;  // "\r\n" per break, as WM_GETTEXTLENGTH
  void SetSel(long start, long end);
  void SetSel(CHARRANGE& range);
  void GetSel(long& start, long& end) const;
  void GetSel(CHARRANGE& range) const;
  void ReplaceSel(LPCWSTR text, BOOL can_undo = FALSE);
  CString GetSelText() const;
  int GetTextRange(int first, int last, CString& text) const;
  void LimitText(long limit = 0);
  long GetLimitText() const;
  BOOL SetReadOnly(BOOL read_only = TRUE);
  BOOL GetModify() const;
  void SetModify(BOOL modified = TRUE);
  int GetLineCount() const;
  int LineIndex(int line = -1) const;
  long LineFromChar(long index) const;
  void HideSelection(BOOL hide, BOOL perm);

  // Formats and events.
  DWORD SetEventMask(DWORD mask);
  DWORD GetEventMask() const;
  BOOL SetDefaultCharFormat(CHARFORMATW& format);
  BOOL SetDefaultCharFormat(CHARFORMAT2W& format);
  BOOL SetSelectionCharFormat(CHARFORMATW& format);
  BOOL SetSelectionCharFormat(CHARFORMAT2W& format);
  DWORD GetDefaultCharFormat(CHARFORMATW& format) const;
  DWORD GetDefaultCharFormat(CHARFORMAT2W& format) const;
  DWORD GetSelectionCharFormat(CHARFORMATW& format) const;
  DWORD GetSelectionCharFormat(CHARFORMAT2W& format) const;
  COLORREF SetBackgroundColor(BOOL system_color, COLORREF color);

  // Clipboard.
  void Copy();
  void Cut();
  void Paste();
  void Clear();
  BOOL CanPaste(UINT format = 0) const;

  // The embedding interface, with a reference the caller releases (null without a window).
  IRichEditOle* GetIRichEditOle() const;
};
