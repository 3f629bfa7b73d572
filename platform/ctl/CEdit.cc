/*
 * Drives an edit control through EM_ messages; text, selection and undo state stay in the window.
 * The methods mainly pack arguments into message parameters and unpack the answers, where the
 * 16-bit halves and their signs matter. Both creation paths register the window class before the
 * window is made.
 */
#include "platform/ctl/CEdit.h"

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  platform::ctl::RegisterEditClass();
  return CWnd::Create(WC_EDITW, nullptr, style, rect, parent, id);
}

BOOL CEdit::PreCreateWindow(CREATESTRUCT& cs) {
  platform::ctl::RegisterEditClass();
  // Only a missing class name is filled in, so a derived class can supply its own.
  if (!cs.lpszClass) cs.lpszClass = WC_EDITW;
  return TRUE;
}

namespace {
LRESULT Send(HWND h, UINT m, WPARAM w = 0, LPARAM l = 0) { return ::SendMessageW(h, m, w, l); }
}  // namespace

void CEdit::SetLimitText(UINT max) { Send(m_hWnd, EM_SETLIMITTEXT, max); }
UINT CEdit::GetLimitText() const { return static_cast<UINT>(Send(m_hWnd, EM_GETLIMITTEXT)); }
void CEdit::SetSel(int start, int end, BOOL no_scroll) {
  // By the Win32 contract 0 and -1 select all the text, and a start of -1 removes the selection.
  Send(m_hWnd, EM_SETSEL, static_cast<WPARAM>(static_cast<intptr_t>(start)), end);
  // EM_SETSEL does not scroll by itself, so the caret is brought into view by a second message.
  if (!no_scroll) Send(m_hWnd, EM_SCROLLCARET);
}
void CEdit::SetSel(DWORD selection, BOOL no_scroll) {
  // The start is in the low word and the end in the high word. Going through SHORT keeps the sign:
  // 0xFFFF0000 becomes 0 and -1, where a plain widening would give 65535 as the end.
  SetSel(static_cast<int>(static_cast<SHORT>(LOWORD(selection))),
         static_cast<int>(static_cast<SHORT>(HIWORD(selection))), no_scroll);
}
void CEdit::GetSel(int& start, int& end) const {
  // The message writes 32-bit values through both pointers, hence DWORD locals rather than the
  // caller's ints.
  DWORD s = 0, e = 0;
  Send(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  start = static_cast<int>(s);
  end = static_cast<int>(e);
}
// Packs the start in the low word and the end in the high word; positions beyond 16 bits need the
// other overload.
DWORD CEdit::GetSel() const { return static_cast<DWORD>(Send(m_hWnd, EM_GETSEL)); }
void CEdit::ReplaceSel(LPCTSTR text, BOOL can_undo) {
  Send(m_hWnd, EM_REPLACESEL, can_undo, reinterpret_cast<LPARAM>(text));
}
void CEdit::SetPasswordChar(TCHAR ch) { Send(m_hWnd, EM_SETPASSWORDCHAR, ch); }
TCHAR CEdit::GetPasswordChar() const { return static_cast<TCHAR>(Send(m_hWnd, EM_GETPASSWORDCHAR)); }
BOOL CEdit::SetReadOnly(BOOL read_only) { return static_cast<BOOL>(Send(m_hWnd, EM_SETREADONLY, read_only)); }
BOOL CEdit::GetModify() const { return static_cast<BOOL>(Send(m_hWnd, EM_GETMODIFY)); }
void CEdit::SetModify(BOOL modified) { Send(m_hWnd, EM_SETMODIFY, modified); }
int CEdit::GetLineCount() const { return static_cast<int>(Send(m_hWnd, EM_GETLINECOUNT)); }
int CEdit::LineIndex(int line) const {
  return static_cast<int>(Send(m_hWnd, EM_LINEINDEX, static_cast<WPARAM>(static_cast<intptr_t>(line))));
}
// Takes the index of a character in the line, not a line number; LineIndex converts one to the
// other.
int CEdit::LineLength(int index) const {
  return static_cast<int>(Send(m_hWnd, EM_LINELENGTH, static_cast<WPARAM>(static_cast<intptr_t>(index))));
}
int CEdit::LineFromChar(int index) const {
  return static_cast<int>(Send(m_hWnd, EM_LINEFROMCHAR, static_cast<WPARAM>(static_cast<intptr_t>(index))));
}
int CEdit::GetLine(int line, LPTSTR buffer, int max) const {
  // The first WORD of the buffer is about to carry its capacity to EM_GETLINE, so there must be
  // room for it. By the Win32 contract the text comes back without a terminator; use the returned
  // length.
  if (!buffer || max <= 0) return 0;
  *reinterpret_cast<WORD*>(buffer) = static_cast<WORD>(max);
  return static_cast<int>(Send(m_hWnd, EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer)));
}
BOOL CEdit::CanUndo() const { return static_cast<BOOL>(Send(m_hWnd, EM_CANUNDO)); }
BOOL CEdit::Undo() { return static_cast<BOOL>(Send(m_hWnd, EM_UNDO)); }
void CEdit::EmptyUndoBuffer() { Send(m_hWnd, EM_EMPTYUNDOBUFFER); }
void CEdit::SetMargins(UINT left, UINT right) {
  // Both flags are set, so both margins change together: 3 and 5 travel as 0x00050003.
  Send(m_hWnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(left, right));
}
DWORD CEdit::GetMargins() const { return static_cast<DWORD>(Send(m_hWnd, EM_GETMARGINS)); }
void CEdit::GetRect(LPRECT rect) const { Send(m_hWnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(rect)); }
CPoint CEdit::PosFromChar(UINT index) const {
  const DWORD p = static_cast<DWORD>(Send(m_hWnd, EM_POSFROMCHAR, index));
  // The SHORT casts keep characters scrolled out of view negative: a word of 0xFFF6 is -10, not
  // 65526.
  return CPoint(static_cast<SHORT>(LOWORD(p)), static_cast<SHORT>(HIWORD(p)));
}
int CEdit::CharFromPos(CPoint point) const {
  return static_cast<int>(Send(m_hWnd, EM_CHARFROMPOS, 0, MAKELPARAM(point.x, point.y)));
}
