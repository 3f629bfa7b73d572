/*
 * Drives a rich edit window through messages: plain calls forward their arguments, while those
 * that return text size a buffer first and then have the control fill it. The text, selection and
 * formats stay in the window, so m_hWnd must be valid for an answer to mean anything. Character
 * formats come in two structure sizes that share one message, and cbSize tells the control which
 * one it was given.
 */
#include "platform/ctl/CRichEditCtrl.h"

#include <vector>

#include "platform/ctl/clipboard.h"

namespace {
LRESULT Send(HWND h, UINT m, WPARAM w = 0, LPARAM l = 0) { return ::SendMessageW(h, m, w, l); }
template <class T>
LPARAM L(T* p) {
  return reinterpret_cast<LPARAM>(p);
}
}  // namespace

BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  platform::ctl::RegisterRichEditClass();
  return CWnd::Create(RICHEDIT_CLASSW, nullptr, style, rect, parent, id);
}

// Covers creation that bypasses Create, and keeps a class name that has already been chosen.
BOOL CRichEditCtrl::PreCreateWindow(CREATESTRUCT& cs) {
  platform::ctl::RegisterRichEditClass();
  if (!cs.lpszClass) cs.lpszClass = RICHEDIT_CLASSW;
  return TRUE;
}

long CRichEditCtrl::GetTextLength() const { return static_cast<long>(Send(m_hWnd, WM_GETTEXTLENGTH)); }
// Copies the bounds into a CHARRANGE of LONGs, which may be narrower than long. By the rich edit
// convention 0 and -1 select the whole text.
void CRichEditCtrl::SetSel(long start, long end) {
  CHARRANGE r{static_cast<LONG>(start), static_cast<LONG>(end)};
  Send(m_hWnd, EM_EXSETSEL, 0, L(&r));
}
void CRichEditCtrl::SetSel(CHARRANGE& range) { Send(m_hWnd, EM_EXSETSEL, 0, L(&range)); }
void CRichEditCtrl::GetSel(long& start, long& end) const {
  // Zeroed first, so the caller gets an empty range at 0 if the message writes nothing.
  CHARRANGE r{0, 0};
  Send(m_hWnd, EM_EXGETSEL, 0, L(&r));
  start = r.cpMin;
  end = r.cpMax;
}
void CRichEditCtrl::GetSel(CHARRANGE& range) const { Send(m_hWnd, EM_EXGETSEL, 0, L(&range)); }
void CRichEditCtrl::ReplaceSel(LPCWSTR text, BOOL can_undo) {
  Send(m_hWnd, EM_REPLACESEL, static_cast<WPARAM>(can_undo), reinterpret_cast<LPARAM>(text));
}
CString CRichEditCtrl::GetSelText() const {
  CHARRANGE r{0, 0};
  Send(m_hWnd, EM_EXGETSEL, 0, L(&r));
  // EM_GETSELTEXT carries no buffer size, so the selection is measured beforehand. A selection
  // from 3 to 8 needs 5 characters plus a terminator, and a reversed range counts as empty. The
  // selection must not change between the two messages.
  std::vector<WCHAR> buffer(static_cast<size_t>(std::max<LONG>(0, r.cpMax - r.cpMin)) + 1, 0);
  Send(m_hWnd, EM_GETSELTEXT, 0, L(buffer.data()));
  // Builds the string up to the first zero character, which the zero-filled buffer guarantees to
  // exist when the copy writes nothing.
  return CString(buffer.data());
}
// A negative last means the end of the text. The return value is the control's own count, while
// text is cut at its first zero character.
int CRichEditCtrl::GetTextRange(int first, int last, CString& text) const {
  if (last < 0) last = static_cast<int>(Send(m_hWnd, WM_GETTEXTLENGTH));
  // For first 2 and last 7 this allocates 5 + 1 characters; a last below first still leaves one
  // for the terminator.
  std::vector<WCHAR> buffer(static_cast<size_t>(std::max(0, last - first)) + 1, 0);
  TEXTRANGEW range{{first, last}, buffer.data()};
  const int n = static_cast<int>(Send(m_hWnd, EM_GETTEXTRANGE, 0, L(&range)));
  text = CString(buffer.data());
  return n;
}
// The limit goes in lParam for this message, not in wParam.
void CRichEditCtrl::LimitText(long limit) { Send(m_hWnd, EM_EXLIMITTEXT, 0, limit); }
long CRichEditCtrl::GetLimitText() const { return static_cast<long>(Send(m_hWnd, EM_GETLIMITTEXT)); }
BOOL CRichEditCtrl::SetReadOnly(BOOL read_only) {
  return static_cast<BOOL>(Send(m_hWnd, EM_SETREADONLY, static_cast<WPARAM>(read_only)));
}
BOOL CRichEditCtrl::GetModify() const { return static_cast<BOOL>(Send(m_hWnd, EM_GETMODIFY)); }
void CRichEditCtrl::SetModify(BOOL modified) { Send(m_hWnd, EM_SETMODIFY, static_cast<WPARAM>(modified)); }
int CRichEditCtrl::GetLineCount() const { return static_cast<int>(Send(m_hWnd, EM_GETLINECOUNT)); }
// By the edit control convention, line -1 asks for the line that holds the caret; the cast through
// intptr_t keeps the sign.
int CRichEditCtrl::LineIndex(int line) const {
  return static_cast<int>(Send(m_hWnd, EM_LINEINDEX, static_cast<WPARAM>(static_cast<intptr_t>(line))));
}
long CRichEditCtrl::LineFromChar(long index) const {
  return static_cast<long>(Send(m_hWnd, EM_EXLINEFROMCHAR, 0, index));
}
// The second argument is accepted but ignored.
void CRichEditCtrl::HideSelection(BOOL hide, BOOL) { Send(m_hWnd, EM_HIDESELECTION, static_cast<WPARAM>(hide)); }

// Replaces the whole mask, so to add one event combine it with GetEventMask() first.
DWORD CRichEditCtrl::SetEventMask(DWORD mask) { return static_cast<DWORD>(Send(m_hWnd, EM_SETEVENTMASK, 0, mask)); }
DWORD CRichEditCtrl::GetEventMask() const { return static_cast<DWORD>(Send(m_hWnd, EM_GETEVENTMASK)); }
// The caller must set cbSize and dwMask in f: unlike the getters below, the setters send the
// structure as it stands.
BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMATW& f) {
  return static_cast<BOOL>(Send(m_hWnd, EM_SETCHARFORMAT, SCF_DEFAULT, L(&f)));
}
BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMAT2W& f) {
  return static_cast<BOOL>(Send(m_hWnd, EM_SETCHARFORMAT, SCF_DEFAULT, L(&f)));
}
// Same message as the default format, but SCF_SELECTION limits the change to the selected text.
BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMATW& f) {
  return static_cast<BOOL>(Send(m_hWnd, EM_SETCHARFORMAT, SCF_SELECTION, L(&f)));
}
BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT2W& f) {
  return static_cast<BOOL>(Send(m_hWnd, EM_SETCHARFORMAT, SCF_SELECTION, L(&f)));
}
DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMATW& f) const {
  // Must be set before sending, since the control judges by it how much it may write; callers need
  // not fill it in.
  f.cbSize = sizeof(CHARFORMATW);
  return static_cast<DWORD>(Send(m_hWnd, EM_GETCHARFORMAT, SCF_DEFAULT, L(&f)));
}
DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT2W& f) const {
  f.cbSize = sizeof(CHARFORMAT2W);
  return static_cast<DWORD>(Send(m_hWnd, EM_GETCHARFORMAT, SCF_DEFAULT, L(&f)));
}
DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMATW& f) const {
  f.cbSize = sizeof(CHARFORMATW);
  return static_cast<DWORD>(Send(m_hWnd, EM_GETCHARFORMAT, SCF_SELECTION, L(&f)));
}
DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMAT2W& f) const {
  // The larger size asks for the extended fields; sending the smaller one would leave them
  // unfilled.
  f.cbSize = sizeof(CHARFORMAT2W);
  return static_cast<DWORD>(Send(m_hWnd, EM_GETCHARFORMAT, SCF_SELECTION, L(&f)));
}
COLORREF CRichEditCtrl::SetBackgroundColor(BOOL system_color, COLORREF color) {
  return static_cast<COLORREF>(Send(m_hWnd, EM_SETBKGNDCOLOR, static_cast<WPARAM>(system_color), color));
}

void CRichEditCtrl::Copy() { Send(m_hWnd, WM_COPY); }
void CRichEditCtrl::Cut() { Send(m_hWnd, WM_CUT); }
void CRichEditCtrl::Paste() { Send(m_hWnd, WM_PASTE); }
void CRichEditCtrl::Clear() { Send(m_hWnd, WM_CLEAR); }
BOOL CRichEditCtrl::CanPaste(UINT format) const {
  return static_cast<BOOL>(Send(m_hWnd, EM_CANPASTE, format));
}

IRichEditOle* CRichEditCtrl::GetIRichEditOle() const {
  IRichEditOle* ole = nullptr;
  // A zero reply means failure, so whatever was written to ole is dropped and the caller gets
  // null, as it does without a window.
  if (m_hWnd && !Send(m_hWnd, EM_GETOLEINTERFACE, 0, L(&ole))) ole = nullptr;
  return ole;
}
