// The dialog class and the dialog keyboard interface.
#include <unordered_map>

#include "platform/wnd/dialog.h"
#include "platform/wnd/input.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/window_state.h"

using namespace platform::wnd::internal;

namespace {

// Default button ids set through DM_SETDEFID, by dialog. A dialog without an entry uses IDOK.
// WM_NCDESTROY erases the entry, so a new window that gets the same handle value cannot inherit
// it.
std::unordered_map<HWND, int>& DefaultIds() {
  static auto* ids = new std::unordered_map<HWND, int>;
  return *ids;
}

// Looks at the control's own WS_VISIBLE bit, not at its parents, so a control counts even while
// its dialog is still hidden.
bool Tabbable(HWND h) {
  Window* w = Find(h);
  return w && (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

// The key message travels in lParam, so a control can answer differently for each key. A window
// that is gone yields 0, which reads as asking for nothing.
LRESULT DlgCode(const MSG& msg) {
  if (!Find(msg.hwnd)) return 0;
  return SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam,
                      reinterpret_cast<LPARAM>(const_cast<MSG*>(&msg)));
}

HWND FirstTabItem(HWND dialog) {
  Window* d = Find(dialog);
  if (!d) return nullptr;
  for (HWND c : d->children)
    if (Tabbable(c)) return c;
  return nullptr;
}

}  // namespace

LRESULT DefDlgProcW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_CLOSE:
      // Posted rather than sent, so WM_CLOSE has returned before the command handler runs and
      // perhaps destroys the dialog. Without an IDCANCEL button the command still arrives, with a
      // null lParam.
      PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
      return 0;
    case DM_GETDEFID: {
      auto it = DefaultIds().find(hwnd);
      return MAKELONG(static_cast<WORD>(it == DefaultIds().end() ? IDOK : it->second), DC_HASDEFID);
    }
    case DM_SETDEFID:
      DefaultIds()[hwnd] = static_cast<int>(wparam);
      return TRUE;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // Remembered only when the focus is inside this dialog. The activation branch checks
        // IsChild again, because the control may have been destroyed or moved elsewhere in
        // between.
        if (focus && IsChild(hwnd, focus)) w->saved_focus = focus;
      } else {
        HWND target = w->saved_focus && IsChild(hwnd, w->saved_focus) ? w->saved_focus : nullptr;
        // A window one types in gives the keyboard back only to an input: a button that had it
        // would take the next Space or Return typed as a press.
        if (target && (w->ex_style & WS_EX_KEEPTYPING) &&
            (!IsTextInput(target) || !IsWindowVisible(target) || !IsWindowEnabled(target)))
          target = nullptr;
        // When no control can take the focus, the dialog takes it itself, so key messages still
        // have a target inside it.
        if (!target) target = FirstTabItem(hwnd);
        SetFocus(target ? target : hwnd);
      }
      return 0;
    case WM_NCDESTROY:
      DefaultIds().erase(hwnd);
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

namespace platform::wnd::internal {
LRESULT DefDlgProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefDlgProcW(hwnd, message, wparam, lparam);
}
}  // namespace platform::wnd::internal

namespace platform::wnd {
LPCWSTR DialogClassName() {
  static const char16_t kName[] = u"#32770";
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = DefDlgProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kName;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return kName;
}
}  // namespace platform::wnd

// Walks the dialog's direct children in list order and wraps round. With 4 children and start 0,
// going back gives (-1 % 4 + 4) % 4 = 3. A control that is null or not a direct child leaves start
// at -1, so the walk begins at the first child, or at the last when going back. The final step
// returns to the start, so a lone tab stop yields itself; with no tab stop the control comes back
// unchanged.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  Window* d = Find(dialog);
  if (!d || d->children.empty()) return nullptr;
  const auto& list = d->children;
  const int n = static_cast<int>(list.size());
  int start = -1;
  for (int i = 0; i < n; ++i)
    if (list[static_cast<size_t>(i)] == control) start = i;
  for (int step = 1; step <= n; ++step) {
    int i = start < 0 ? (previous ? n - step : step - 1)
                      : ((start + (previous ? -step : step)) % n + n) % n;
    if (Tabbable(list[static_cast<size_t>(i)])) return list[static_cast<size_t>(i)];
  }
  return control;
}

BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
  if (!msg || !Find(dialog) || msg->message != WM_KEYDOWN) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  const UINT vk = static_cast<UINT>(msg->wParam);
  if (vk != VK_RETURN && vk != VK_ESCAPE && vk != VK_TAB) return FALSE;
  LRESULT code = 0;
  if (msg->hwnd != dialog) code = DlgCode(*msg);
  if (code & DLGC_WANTALLKEYS) return FALSE;
  switch (vk) {
    case VK_RETURN: {
      // The dialog is asked by message, so a procedure that answers DM_GETDEFID itself decides. A
      // focused push button then overrides that answer with its own id.
      int id = LOWORD(static_cast<DWORD_PTR>(SendMessageW(dialog, DM_GETDEFID, 0, 0)));
      if (msg->hwnd != dialog && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
        id = GetDlgCtrlID(msg->hwnd);
      HWND button = GetDlgItem(dialog, id);
      // A disabled button swallows the key: no command is sent, and TRUE keeps the caller from
      // dispatching Enter to the control. An id without a button still sends its command, with a
      // null lParam.
      if (button && !IsWindowEnabled(button)) return TRUE;
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
      return TRUE;
    }
    case VK_ESCAPE: {
      HWND button = GetDlgItem(dialog, IDCANCEL);
      if (button && !IsWindowEnabled(button)) return TRUE;
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
      return TRUE;
    }
    case VK_TAB: {
      if (code & DLGC_WANTTAB) return FALSE;
      const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      HWND focus = GetFocus();
      // When the focus is outside the dialog, null is passed, so Tab enters at the first tab stop
      // and Shift+Tab at the last.
      HWND next = GetNextDlgTabItem(dialog, focus && IsChild(dialog, focus) ? focus : nullptr, back);
      if (next) SetFocus(next);
      return TRUE;
    }
  }
  return FALSE;
}

// Only hides the window. It stays alive, together with its default id and saved focus, until it is
// destroyed.
BOOL EndDialog(HWND hwnd, INT_PTR) {
  if (!Find(hwnd)) return FALSE;
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

namespace platform::wnd {
bool ControlWantsKey(const MSG& msg) {
  // The range check comes first, so other messages never cause a WM_GETDLGCODE to be sent.
  const bool key = msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST;
  return key && (DlgCode(msg) & DLGC_WANTALLKEYS) != 0;
}
}  // namespace platform::wnd
