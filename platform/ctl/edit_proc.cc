// The "Edit" class: a text buffer with a caret and a selection, edited by typed characters
// (WM_CHAR), the editing keys and the mouse. Single-line edits scroll sideways to keep the
// caret in view; multi-line edits keep lines separated by "\r\n". Every change made by the user
// or by EM_REPLACESEL sends EN_UPDATE and EN_CHANGE to the parent; WM_SETTEXT does too for
// single-line edits, as on Windows. The length limit applies to typing and EM_REPLACESEL,
// not to WM_SETTEXT.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ctl/caret.h"
#include "platform/ctl/control_util.h"
#include "platform/ctl/controls.h"

using namespace platform::ctl::internal;

namespace {

// Counted in UTF-16 units; it holds until EM_LIMITTEXT sets another.
constexpr UINT kDefaultLimit = 0x7FFE;

// Everything one edit window remembers, owned by the window from WM_NCCREATE to WM_NCDESTROY. The
// text here is the master copy, and SyncText pushes it to the default procedure. A parent may
// destroy the window while handling a notification, so code that needs the state after one must
// fetch it again.
struct EditState {
  std::u16string text;
  int anchor = 0;  // selection = [min(anchor, caret), max(anchor, caret))
  // Both ends are UTF-16 indexes from 0 to the text length. Equal ends mean no selection, and the
  // caret may lie before the anchor.
  int caret = 0;
  UINT limit = kDefaultLimit;
  WCHAR password = u'*';  // shown in place of each character under ES_PASSWORD
  bool modified = false;
  bool selecting = false;  // mouse selection with capture
  int margin_left = 1;
  int margin_right = 1;
  int scroll_x = 0;  // single-line: pixels scrolled to the left
  // The whole text before the latest replacement, one level deep. can_undo is separate because an
  // empty string is a valid saved text.
  std::u16string undo;
  bool can_undo = false;
};

bool Multi(HWND h) { return (StyleOf(h) & ES_MULTILINE) != 0; }
int SelMin(const EditState* s) { return std::min(s->anchor, s->caret); }
int SelMax(const EditState* s) { return std::max(s->anchor, s->caret); }
int Len(const EditState* s) { return static_cast<int>(s->text.size()); }

// The result is as long as the real text, so caret and selection indexes serve both strings
// unchanged.
std::u16string Display(HWND h, const EditState* s) {
  if ((StyleOf(h) & ES_PASSWORD) && s->password && !Multi(h))
    return std::u16string(s->text.size(), s->password);
  return s->text;
}

// Start index of each line.
std::vector<int> LineStarts(const EditState* s) {
  std::vector<int> starts{0};
  for (size_t i = 0; i + 1 < s->text.size(); ++i)
    if (s->text[i] == u'\r' && s->text[i + 1] == u'\n') starts.push_back(static_cast<int>(i + 2));
  return starts;
}
int LineOf(const std::vector<int>& starts, int index) {
  int line = 0;
  for (size_t i = 0; i < starts.size(); ++i)
    if (starts[i] <= index) line = static_cast<int>(i);
  return line;
}
int LineEnd(const EditState* s, const std::vector<int>& starts, int line) {
  if (line + 1 < static_cast<int>(starts.size())) return starts[static_cast<size_t>(line + 1)] - 2;
  return Len(s);
}

// A device context with the control's font, for measuring.
class Measure {
 public:
  // Measuring with the font that Paint selects keeps caret and mouse positions in line with the
  // drawn text.
  explicit Measure(HWND h) : h_(h), dc_(GetDC(h)) { old_ = SelectControlFont(h, dc_); }
  ~Measure() {
    SelectObject(dc_, old_);
    ReleaseDC(h_, dc_);
  }
  int Width(const char16_t* text, int n) const {
    if (n <= 0) return 0;
    SIZE size{};
    GetTextExtentPoint32W(dc_, text, n, &size);
    return size.cx;
  }
  int LineHeight() const {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    // The fallback keeps the height above zero, since CharFromPoint divides by it.
    return tm.tmHeight > 0 ? tm.tmHeight : 16;
  }

 private:
  HWND h_;
  HDC dc_;
  HGDIOBJ old_;
};

// Position of the caret-side edge of character index (client coordinates).
POINT PosFromChar(HWND h, const EditState* s, int index) {
  Measure m(h);
  const std::u16string shown = Display(h, s);
  const auto starts = LineStarts(s);
  const int line = Multi(h) ? LineOf(starts, index) : 0;
  const int start = Multi(h) ? starts[static_cast<size_t>(line)] : 0;
  // Width is measured from the first character of the line, so earlier lines add nothing. With
  // margin 1, scroll 20 and 50 pixels of text before the index, x is 31.
  const int x = s->margin_left - s->scroll_x + m.Width(shown.data() + start, index - start);
  return POINT{x, line * m.LineHeight()};
}

int CharFromPoint(HWND h, const EditState* s, int x, int y) {
  Measure m(h);
  const std::u16string shown = Display(h, s);
  const auto starts = LineStarts(s);
  int line = 0;
  if (Multi(h)) {
    // A point above the first line or below the last one snaps to the nearest line, as when a drag
    // leaves the window.
    line = std::clamp(y / m.LineHeight(), 0, static_cast<int>(starts.size()) - 1);
  }
  const int start = starts[static_cast<size_t>(line)];
  const int end = Multi(h) ? LineEnd(s, starts, line) : Len(s);
  const int target = x - s->margin_left + s->scroll_x;
  int best = start, best_dist = 1 << 30;
  // Tries each boundary in the line and keeps the nearest, so a click on the right half of a
  // character lands after it. The strict comparison keeps the earlier index on a tie.
  for (int i = start; i <= end; ++i) {
    const int d = std::abs(m.Width(shown.data() + start, i - start) - target);
    if (d < best_dist) {
      best_dist = d;
      best = i;
    }
  }
  return best;
}

void SyncText(HWND h, EditState* s) {
  // Goes straight to the default procedure; sending WM_SETTEXT to the window would come back
  // through EditProc and reset caret, scroll and undo.
  DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s->text.c_str()));
}

// Keeps the caret inside the visible width (single-line) and moves the system caret.
void UpdateCaret(HWND h, EditState* s) {
  if (!Multi(h)) {
    const RECT r = ClientRect(h);
    const int visible = std::max(1, static_cast<int>(r.right) - s->margin_left - s->margin_right);
    POINT p = PosFromChar(h, s, s->caret);
    // Takes the scroll offset out again to get the caret's distance from the start of the text, to
    // which scroll_x is then fitted. With 98 pixels visible and the caret at 150, scroll_x goes
    // from 0 to 52.
    const int abs_x = p.x - s->margin_left + s->scroll_x;
    if (abs_x < s->scroll_x) s->scroll_x = abs_x;
    else if (abs_x > s->scroll_x + visible) s->scroll_x = abs_x - visible;
  }
  if (platform::ctl::CaretOwner() == h) {
    // Computed afresh because scroll_x may just have changed.
    POINT p = PosFromChar(h, s, s->caret);
    SetCaretPos(p.x, p.y);
  }
  InvalidateRect(h, nullptr, FALSE);
}

// Settles the default procedure's copy, the caret and the repaint request before the parent hears
// of the change. The state is not touched after the notifications, since a handler may destroy the
// window.
void Changed(HWND h, EditState* s, bool notify) {
  SyncText(h, s);
  UpdateCaret(h, s);
  if (notify) {
    NotifyParent(h, EN_UPDATE);
    NotifyParent(h, EN_CHANGE);
  }
}

// Replaces the selection. `limited`: the length limit applies (typing, EM_REPLACESEL).
void ReplaceSel(HWND h, EditState* s, std::u16string insert, bool limited) {
  const int lo = SelMin(s), hi = SelMax(s);
  if (limited) {
    // The selection is about to go, so its length counts as free: limit 10, length 10 and 3
    // selected leave room for 3. The result is negative when WM_SETTEXT has stored more than the
    // limit allows.
    const long long room = static_cast<long long>(s->limit) - (Len(s) - (hi - lo));
    if (static_cast<long long>(insert.size()) > room) {
      size_t keep = room > 0 ? static_cast<size_t>(room) : 0;
      // Never split a surrogate pair.
      if (keep > 0 && keep < insert.size() && insert[keep - 1] >= 0xD800 && insert[keep - 1] <= 0xDBFF)
        --keep;
      insert.resize(keep);
      NotifyParent(h, EN_MAXTEXT);
      // The EN_MAXTEXT handler may have destroyed the window, and the state with it.
      if (!(s = StateOf<EditState>(h))) return;
    }
  }
  // Replacing nothing with nothing, such as Backspace at the start, leaves undo and modified alone
  // and sends no notification.
  if (insert.empty() && lo == hi) return;
  s->undo = s->text;
  s->can_undo = true;
  s->text.replace(static_cast<size_t>(lo), static_cast<size_t>(hi - lo), insert);
  s->anchor = s->caret = lo + static_cast<int>(insert.size());
  s->modified = true;
  Changed(h, s, true);
}

// The index one step left or right of i, stepping over "\r\n" and surrogate pairs.
int StepLeft(const EditState* s, int i) {
  if (i <= 0) return 0;
  const auto& t = s->text;
  // In "ab\r\n" a step from 4 goes to 2, so the caret does not stop inside the separator.
  if (i >= 2 && t[static_cast<size_t>(i - 2)] == u'\r' && t[static_cast<size_t>(i - 1)] == u'\n') return i - 2;
  if (i >= 2 && t[static_cast<size_t>(i - 1)] >= 0xDC00 && t[static_cast<size_t>(i - 1)] <= 0xDFFF &&
      t[static_cast<size_t>(i - 2)] >= 0xD800 && t[static_cast<size_t>(i - 2)] <= 0xDBFF)
    return i - 2;
  return i - 1;
}
int StepRight(const EditState* s, int i) {
  const int n = Len(s);
  if (i >= n) return n;
  const auto& t = s->text;
  if (i + 1 < n && t[static_cast<size_t>(i)] == u'\r' && t[static_cast<size_t>(i + 1)] == u'\n') return i + 2;
  if (i + 1 < n && t[static_cast<size_t>(i)] >= 0xD800 && t[static_cast<size_t>(i)] <= 0xDBFF) return i + 2;
  return i + 1;
}

// Without extend the anchor follows the caret and the selection collapses; with it the anchor
// stays and the selection is measured from there.
void MoveCaret(HWND h, EditState* s, int to, bool extend) {
  s->caret = std::clamp(to, 0, Len(s));
  if (!extend) s->anchor = s->caret;
  UpdateCaret(h, s);
}

void OnChar(HWND h, EditState* s, WCHAR ch) {
  const DWORD style = StyleOf(h);
  // Comes ahead of the read-only check so that select-all works in read-only edits too.
  if (ch == 1) {  // Ctrl+A
    s->anchor = 0;
    MoveCaret(h, s, Len(s), true);
    return;
  }
  if (style & ES_READONLY) return;
  if (ch == u'\b') {
    // With nothing selected, the character to the left becomes the selection and ReplaceSel
    // removes it; at index 0 the selection stays empty.
    if (SelMin(s) == SelMax(s)) s->anchor = StepLeft(s, s->caret);
    ReplaceSel(h, s, u"", false);
    return;
  }
  if (ch == u'\r') {
    if (Multi(h)) ReplaceSel(h, s, u"\r\n", true);
    return;
  }
  if (ch == u'\t') {
    if (Multi(h)) ReplaceSel(h, s, u"\t", true);
    return;
  }
  // Backspace, Return and Tab are below 0x20 too, so their branches have to come first.
  if (ch < 0x20 || ch == 0x7F) return;  // other control characters (no clipboard here)
  if ((style & ES_NUMBER) && (ch < u'0' || ch > u'9')) return;
  // Only ASCII letters are mapped, 32 apart: 'a' (97) becomes 'A' (65).
  if ((style & ES_UPPERCASE) && ch >= u'a' && ch <= u'z') ch = static_cast<WCHAR>(ch - 32);
  if ((style & ES_LOWERCASE) && ch >= u'A' && ch <= u'Z') ch = static_cast<WCHAR>(ch + 32);
  ReplaceSel(h, s, std::u16string(1, ch), true);
}

// True means the key was used; false passes it on to the default procedure. Typed characters
// arrive separately, through OnChar.
bool OnKeyDown(HWND h, EditState* s, UINT vk) {
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const auto starts = LineStarts(s);
  const int line = LineOf(starts, s->caret);
  switch (vk) {
    case VK_LEFT:
      // Without Shift, an existing selection collapses to its left edge instead of the caret
      // moving one step.
      if (!shift && SelMin(s) != SelMax(s)) MoveCaret(h, s, SelMin(s), false);
      else MoveCaret(h, s, StepLeft(s, s->caret), shift);
      return true;
    case VK_RIGHT:
      if (!shift && SelMin(s) != SelMax(s)) MoveCaret(h, s, SelMax(s), false);
      else MoveCaret(h, s, StepRight(s, s->caret), shift);
      return true;
    case VK_HOME:
      MoveCaret(h, s, Multi(h) ? starts[static_cast<size_t>(line)] : 0, shift);
      return true;
    case VK_END:
      MoveCaret(h, s, Multi(h) ? LineEnd(s, starts, line) : Len(s), shift);
      return true;
    case VK_UP:
    case VK_DOWN: {
      if (!Multi(h)) return false;
      const int next = line + (vk == VK_UP ? -1 : 1);
      if (next < 0 || next >= static_cast<int>(starts.size())) return true;
      // The column is counted in characters, not pixels. In "hello\r\nhi" with the caret at 4,
      // Down aims for 7 + 4 = 11 and stops at the end of the line, 9.
      const int column = s->caret - starts[static_cast<size_t>(line)];
      const int start = starts[static_cast<size_t>(next)];
      MoveCaret(h, s, std::min(start + column, LineEnd(s, starts, next)), shift);
      return true;
    }
    case VK_DELETE:
      if (StyleOf(h) & ES_READONLY) return true;
      if (SelMin(s) == SelMax(s)) s->anchor = StepRight(s, s->caret);
      ReplaceSel(h, s, u"", false);
      return true;
  }
  return false;
}

// Fills the background with the brush from ParentColors and draws each line in full, then covers
// the selected part with a highlight and draws that text again. The caret comes last so that
// nothing paints over it.
void Paint(HWND h, EditState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  const DWORD style = StyleOf(h);
  const bool grey = (style & ES_READONLY) || !IsWindowEnabled(h);
  HBRUSH brush = ParentColors(h, dc, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  RECT r = ClientRect(h);
  FillRect(dc, &r, brush);
  HGDIOBJ old_font = SelectControlFont(h, dc);
  SetBkMode(dc, TRANSPARENT);
  // Comes after ParentColors so that grey replaces the colour the parent chose.
  if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  const COLORREF text_colour = GetTextColor(dc);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int lh = tm.tmHeight > 0 ? tm.tmHeight : 16;
  const std::u16string shown = Display(h, s);
  const auto starts = LineStarts(s);
  const bool show_sel = (GetFocus() == h || (style & ES_NOHIDESEL)) && SelMin(s) != SelMax(s);
  for (size_t line = 0; line < (Multi(h) ? starts.size() : 1); ++line) {
    const int start = starts[line];
    const int end = Multi(h) ? LineEnd(s, starts, static_cast<int>(line)) : Len(s);
    const int x0 = s->margin_left - s->scroll_x;
    const int y = static_cast<int>(line) * lh;
    if (y > r.bottom) break;
    TextOutW(dc, x0, y, shown.data() + start, end - start);
    if (show_sel) {
      // Cuts the selection to this line: a selection from 3 to 9 on a line from 7 to 12 highlights
      // 7 to 9. Equal ends mean that none of it lies here.
      const int a = std::clamp(SelMin(s), start, end), b = std::clamp(SelMax(s), start, end);
      if (a < b) {
        SIZE pre{}, sel{};
        GetTextExtentPoint32W(dc, shown.data() + start, a - start, &pre);
        GetTextExtentPoint32W(dc, shown.data() + a, b - a, &sel);
        RECT hl{x0 + pre.cx, y, x0 + pre.cx + sel.cx, y + lh};
        FillRect(dc, &hl, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        TextOutW(dc, hl.left, y, shown.data() + a, b - a);
        // The following lines rely on the ordinary colour being back.
        SetTextColor(dc, text_colour);
      }
    }
  }
  if (platform::ctl::CaretOwner() == h && platform::ctl::CaretShown()) {
    POINT p{};
    GetCaretPos(&p);
    const SIZE size = platform::ctl::CaretSize();
    RECT bar{p.x, p.y, p.x + size.cx, p.y + size.cy};
    HBRUSH caret_brush = CreateSolidBrush(text_colour);
    FillRect(dc, &bar, caret_brush);
    DeleteObject(caret_brush);
  }
  SelectObject(dc, old_font);
  EndPaint(h, &ps);
}

LRESULT CopyOut(const std::u16string& text, WPARAM size, LPARAM buffer) {
  auto* out = reinterpret_cast<WCHAR*>(buffer);
  if (!out || size == 0) return 0;
  // The size counts the terminator: size 4 copies "hel" of "hello" plus the zero and returns 3.
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::copy_n(text.data(), n, out);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    EditState* s = CreateState<EditState>(h);
    if (auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp); cs && cs->lpszName) s->text = cs->lpszName;
  }
  EditState* s = StateOf<EditState>(h);
  // Messages can arrive before WM_NCCREATE, when there is no state yet.
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  const auto starts_for = [&]() { return LineStarts(s); };
  switch (msg) {
    case WM_NCDESTROY:
      if (platform::ctl::CaretOwner() == h) DestroyCaret();
      DeleteState<EditState>(h);
      return DefWindowProcW(h, msg, wp, lp);
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (Multi(h)) {
        const MSG* m = reinterpret_cast<const MSG*>(lp);
        const bool enter = m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN;
        const bool esc = m && m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE;
        // Multi-line edits claim the other keys, but Escape stays with the dialog, and so does
        // Enter unless ES_WANTRETURN is set. A query without a message claims them all.
        if (!esc && (!enter || (StyleOf(h) & ES_WANTRETURN))) code |= DLGC_WANTALLKEYS;
      }
      return code;
    }
    case WM_SETTEXT:
      s->text = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
      s->anchor = s->caret = 0;
      s->scroll_x = 0;
      s->modified = false;
      s->can_undo = false;
      Changed(h, s, !Multi(h));
      return TRUE;
    case WM_GETTEXT:
      return CopyOut(s->text, wp, lp);
    case WM_GETTEXTLENGTH:
      return Len(s);
    case WM_CHAR:
      OnChar(h, s, static_cast<WCHAR>(wp));
      return 0;
    case WM_KEYDOWN:
      if (OnKeyDown(h, s, static_cast<UINT>(wp))) return 0;
      break;
    case WM_SETFOCUS: {
      Measure m(h);
      // UpdateCaret moves the caret only when this window owns it, so it is created first, and
      // shown once it is in place.
      CreateCaret(h, nullptr, 1, m.LineHeight());
      UpdateCaret(h, s);
      ShowCaret(h);
      NotifyParent(h, EN_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS:
      if (platform::ctl::CaretOwner() == h) DestroyCaret();
      InvalidateRect(h, nullptr, FALSE);
      NotifyParent(h, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != h) SetFocus(h);
      // Taking the focus runs the parent's EN_SETFOCUS handler, which may destroy the window.
      if (!(s = StateOf<EditState>(h))) return 0;
      const int i = CharFromPoint(h, s, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      if (msg == WM_LBUTTONDBLCLK) {
        // A word is a run of characters above the space: in "foo bar", index 5 selects 4 to 7.
        int a = i, b = i;
        while (a > 0 && s->text[static_cast<size_t>(a - 1)] > u' ') --a;
        while (b < Len(s) && s->text[static_cast<size_t>(b)] > u' ') ++b;
        s->anchor = a;
        MoveCaret(h, s, b, true);
        return 0;
      }
      MoveCaret(h, s, i, (wp & MK_SHIFT) != 0);
      s->selecting = true;
      SetCapture(h);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->selecting && GetCapture() == h)
        MoveCaret(h, s, CharFromPoint(h, s, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)), true);
      return 0;
    case WM_LBUTTONUP:
      if (s->selecting) {
        s->selecting = false;
        if (GetCapture() == h) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      // However the capture was lost, the drag ends and the selection made so far stays.
      s->selecting = false;
      return 0;
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SETFONT: {
      // The default procedure handles the font first, because UpdateCaret measures with whatever
      // WM_GETFONT then reports.
      LRESULT r = DefWindowProcW(h, msg, wp, lp);
      if ((s = StateOf<EditState>(h))) UpdateCaret(h, s);
      return r;
    }
    case WM_ERASEBKGND:
      // Paint fills the whole client area, so a separate erase would only add flicker.
      return 1;
    case WM_PAINT:
      Paint(h, s);
      return 0;
    case EM_GETSEL: {
      const DWORD lo = static_cast<DWORD>(SelMin(s)), hi = static_cast<DWORD>(SelMax(s));
      if (wp) *reinterpret_cast<DWORD*>(wp) = lo;
      if (lp) *reinterpret_cast<DWORD*>(lp) = hi;
      // The packed result has 16 bits for each end, so larger positions give -1; the two pointers
      // still receive the full values.
      return (lo > 0xFFFF || hi > 0xFFFF) ? -1 : static_cast<LRESULT>(MAKELONG(lo, hi));
    }
    case EM_SETSEL: {
      const int start = static_cast<int>(static_cast<intptr_t>(wp));
      int end = static_cast<int>(static_cast<intptr_t>(lp));
      // A start of -1 drops the selection at the caret. Otherwise a negative end means the end of
      // the text, so 0 and -1 select everything. A start beyond the end is kept, which puts the
      // caret before the anchor.
      if (start == -1) {
        s->anchor = s->caret;
      } else {
        if (end < 0) end = Len(s);
        s->anchor = std::clamp(start, 0, Len(s));
        s->caret = std::clamp(end, 0, Len(s));
      }
      UpdateCaret(h, s);
      return 0;
    }
    case EM_REPLACESEL:
      ReplaceSel(h, s, lp ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : std::u16string(), true);
      return 0;
    case EM_LIMITTEXT:
      // Zero raises the limit to just under the largest int. Text already present is not cut.
      s->limit = wp ? static_cast<UINT>(wp) : 0x7FFFFFFEu;
      return 0;
    case EM_GETLIMITTEXT:
      return s->limit;
    case EM_GETMODIFY:
      return s->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      s->modified = wp != 0;
      return 0;
    case EM_SETPASSWORDCHAR: {
      s->password = static_cast<WCHAR>(wp);
      const DWORD style = StyleOf(h);
      // Display checks the style bit, so a zero character clears it to show plain text.
      SetWindowLongPtrW(h, GWL_STYLE, static_cast<LONG>(wp ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD)));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case EM_GETPASSWORDCHAR:
      return (StyleOf(h) & ES_PASSWORD) ? s->password : 0;
    case EM_SETREADONLY: {
      const DWORD style = StyleOf(h);
      // OnChar and OnKeyDown read this bit at each key, so the change acts at once. EM_REPLACESEL
      // does not check it and still edits the text.
      SetWindowLongPtrW(h, GWL_STYLE, static_cast<LONG>(wp ? (style | ES_READONLY) : (style & ~ES_READONLY)));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case EM_GETLINECOUNT:
      return Multi(h) ? static_cast<LRESULT>(starts_for().size()) : 1;
    case EM_LINEINDEX: {
      const auto starts = starts_for();
      int line = static_cast<int>(static_cast<intptr_t>(wp));
      if (line == -1) line = LineOf(starts, s->caret);
      if (!Multi(h)) return line == 0 ? 0 : -1;
      return line >= 0 && line < static_cast<int>(starts.size()) ? starts[static_cast<size_t>(line)] : -1;
    }
    case EM_LINEFROMCHAR: {
      int index = static_cast<int>(static_cast<intptr_t>(wp));
      if (index < 0) index = SelMin(s);
      return Multi(h) ? LineOf(starts_for(), std::min(index, Len(s))) : 0;
    }
    case EM_LINELENGTH: {
      if (!Multi(h)) return Len(s);
      const auto starts = starts_for();
      // This is a character index, not a line number; a negative one means the caret's line. The
      // length returned leaves out the "\r\n".
      int index = static_cast<int>(static_cast<intptr_t>(wp));
      if (index < 0) index = s->caret;
      if (index > Len(s)) return 0;
      const int line = LineOf(starts, index);
      return LineEnd(s, starts, line) - starts[static_cast<size_t>(line)];
    }
    case EM_GETLINE: {
      auto* out = reinterpret_cast<WCHAR*>(lp);
      if (!out) return 0;
      // The caller puts the buffer's capacity in its first WORD, which has to be read before the
      // copy overwrites it.
      const int max = static_cast<int>(*reinterpret_cast<const WORD*>(out));
      const auto starts = starts_for();
      const int line = Multi(h) ? static_cast<int>(wp) : 0;
      if (line < 0 || line >= static_cast<int>(starts.size())) return 0;
      const int start = starts[static_cast<size_t>(line)];
      const int n = std::min(LineEnd(s, starts, line) - start, max);
      std::copy_n(s->text.data() + start, n, out);
      return n;  // not terminated, as on Windows
    }
    case EM_CANUNDO:
      return s->can_undo ? TRUE : FALSE;
    case EM_UNDO:
      if (!s->can_undo) return FALSE;
      // The swap keeps the newer text as the saved one, so a second EM_UNDO works as a redo.
      std::swap(s->text, s->undo);
      s->anchor = s->caret = std::min(s->caret, Len(s));
      Changed(h, s, true);
      return TRUE;
    case EM_EMPTYUNDOBUFFER:
      s->can_undo = false;
      s->undo.clear();
      return 0;
    case EM_SETMARGINS:
      if (wp & EC_LEFTMARGIN) s->margin_left = LOWORD(static_cast<DWORD_PTR>(lp));
      if (wp & EC_RIGHTMARGIN) s->margin_right = HIWORD(static_cast<DWORD_PTR>(lp));
      UpdateCaret(h, s);
      return 0;
    case EM_GETMARGINS:
      return MAKELONG(s->margin_left, s->margin_right);
    case EM_GETRECT: {
      if (auto* out = reinterpret_cast<RECT*>(lp)) {
        *out = ClientRect(h);
        out->left += s->margin_left;
        out->right -= s->margin_right;
      }
      return 0;
    }
    case EM_POSFROMCHAR: {
      const int index = static_cast<int>(wp);
      // An index equal to the length is allowed and gives the position after the last character.
      if (index < 0 || index > Len(s)) return -1;
      POINT p = PosFromChar(h, s, index);
      return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
    }
    case EM_CHARFROMPOS: {
      const int i = CharFromPoint(h, s, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      return MAKELONG(i, Multi(h) ? LineOf(starts_for(), i) : 0);
    }
    case EM_GETFIRSTVISIBLELINE:
      return 0;
    case EM_SCROLLCARET:
      UpdateCaret(h, s);
      return TRUE;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

namespace platform::ctl {
void RegisterEditClass() {
  // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, and word selection would stop
  // working.
  RegisterControlClass(WC_EDITW, EditProc, CS_DBLCLKS, LoadCursorW(nullptr, IDC_IBEAM));
}
}  // namespace platform::ctl
