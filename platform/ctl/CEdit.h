// CEdit: the class-library wrapper of an "Edit" control. UI thread only.
#pragma once

#include "platform/ctl/controls.h"
#include "platform/gdi/geometry.h"
#include "platform/wnd/CWnd.h"

// Adds no data members to CWnd, so the methods need an existing window to act on.
class CEdit : public CWnd {
 public:
  CEdit() = default;
  ~CEdit() override = default;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  void SetLimitText(UINT max);
  // A max of 0 does not forbid input: EM_SETLIMITTEXT takes it as the largest limit.
  void LimitText(int max = 0) { SetLimitText(static_cast<UINT>(max)); }
  UINT GetLimitText() const;
  // Two int arguments choose this overload, so the second is an end position. The packed form
  // needs a DWORD as its first argument.
  void SetSel(int start, int end, BOOL no_scroll = FALSE);
  void SetSel(DWORD selection, BOOL no_scroll = FALSE);
  void GetSel(int& start, int& end) const;
  DWORD GetSel() const;
  void ReplaceSel(LPCTSTR text, BOOL can_undo = FALSE);
  void SetPasswordChar(TCHAR ch);
  TCHAR GetPasswordChar() const;
  BOOL SetReadOnly(BOOL read_only = TRUE);
  BOOL GetModify() const;
  void SetModify(BOOL modified = TRUE);
  int GetLineCount() const;
  // Here -1 means the line with the caret.
  int LineIndex(int line = -1) const;
  // With -1 the count covers the unselected characters of the lines that the selection touches.
  int LineLength(int index = -1) const;
  int LineFromChar(int index = -1) const;
  int GetLine(int line, LPTSTR buffer, int max) const;
  BOOL CanUndo() const;
  BOOL Undo();
  void EmptyUndoBuffer();
  void SetMargins(UINT left, UINT right);
  DWORD GetMargins() const;
  void GetRect(LPRECT rect) const;
  CPoint PosFromChar(UINT index) const;
  int CharFromPos(CPoint point) const;
};
