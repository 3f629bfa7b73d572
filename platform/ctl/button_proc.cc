// The "Button" class: push, default push, check box, radio button, group box and owner-draw
// buttons. A press captures the mouse and shows the button pushed while the cursor stays on
// it; the release on it sends BN_CLICKED to the parent. Space does the same from the
// keyboard. Owner-draw buttons are painted by their parent (WM_DRAWITEM, which the class
// library reflects back to the control).
#include <algorithm>

#include "platform/ctl/control_util.h"
#include "platform/ctl/controls.h"

using namespace platform::ctl::internal;

namespace {

// One per window, from WM_NCCREATE to WM_NCDESTROY. The low two bits of state hold the check value
// (0 to 2 in normal use); the pushed and focus bits lie above them, so each part is changed by
// masking and the others stay.
struct ButtonState {
  UINT state = 0;       // BST_* bits
  bool mouse = false;   // a mouse press is being tracked (we hold the capture)
  bool key = false;     // Space is held on the button
  void* image = nullptr;
  WPARAM image_type = 0;
};

// The type is a number within the masked bits, not a set of flags, so it must be compared whole
// and not tested bit by bit.
DWORD TypeOf(HWND h) { return StyleOf(h) & BS_TYPEMASK; }

bool IsPush(DWORD type) {
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW ||
         type == BS_USERBUTTON || type == BS_PUSHBOX;
}

void Redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

void SetPushed(HWND h, ButtonState* s, bool pushed) {
  const UINT next = pushed ? (s->state | BST_PUSHED) : (s->state & ~BST_PUSHED);
  // No repaint without a change: mouse moves and key repeats call this again and again with the
  // same value.
  if (next == s->state) return;
  s->state = next;
  Redraw(h);
}

void SetCheck(HWND h, ButtonState* s, UINT check) {
  const UINT next = (s->state & ~3u) | (check & 3u);
  if (next == s->state) return;
  s->state = next;
  Redraw(h);
}

// Unchecks the other automatic radio buttons of the group (between WS_GROUP boundaries).
void UncheckGroup(HWND h) {
  // Walks back to the sibling that opens the group, or to the first sibling if none has WS_GROUP.
  // With A(WS_GROUP), B, C, D(WS_GROUP) and h = C, this stops at A, and the loop below visits A, B
  // and C and ends at D.
  HWND first = h;
  while (!(StyleOf(first) & WS_GROUP)) {
    HWND prev = GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  for (HWND w = first; w; w = GetWindow(w, GW_HWNDNEXT)) {
    // The first window usually carries WS_GROUP itself, so only a later one ends the group.
    if (w != first && (StyleOf(w) & WS_GROUP)) break;
    if (w == h) continue;
    WCHAR cls[16];
    // A longer class name is cut to 15 characters, which still cannot equal the button class's
    // name.
    GetClassNameW(w, cls, 16);
    if (CString(cls).CompareNoCase(WC_BUTTONW) != 0) continue;
    if ((StyleOf(w) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) SendMessageW(w, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// A completed click: automatic check boxes and radio buttons change first, then the parent
// hears BN_CLICKED.
void Click(HWND h, ButtonState* s) {
  // Types without a case here, such as push buttons and the non-automatic check and radio types,
  // change nothing themselves and only notify; their owner sets the check.
  switch (TypeOf(h)) {
    case BS_AUTOCHECKBOX:
      SetCheck(h, s, (s->state & BST_CHECKED) ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE:
      // Steps through unchecked, checked and indeterminate: 0 to 1, 1 to 2, and 2 back to 0, as (2
      // + 1) % 3 is 0.
      SetCheck(h, s, ((s->state & 3u) + 1) % 3);
      break;
    case BS_AUTORADIOBUTTON:
      SetCheck(h, s, BST_CHECKED);
      UncheckGroup(h);
      break;
  }
  // Comes last because the parent may destroy the button in its handler; the state must not be
  // used after this.
  NotifyParent(h, BN_CLICKED);
}

void PaintDefault(HWND h, ButtonState* s, HDC dc) {
  const DWORD type = TypeOf(h);
  RECT r = ClientRect(h);
  const bool push = IsPush(type);
  HBRUSH brush = ParentColors(h, dc, push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
  FillRect(dc, &r, brush);
  HGDIOBJ old_font = SelectControlFont(h, dc);
  SetBkMode(dc, TRANSPARENT);
  if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  CString text;
  const int n = GetWindowTextLengthW(h);
  WCHAR* buf = text.GetBuffer(n + 1);
  text.ReleaseBuffer(GetWindowTextW(h, buf, n + 1));
  if (push) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    FrameRect(dc, &r, GetSysColorBrush(s->state & BST_PUSHED ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW));
    // Moved after the frame is drawn, so only the text shifts by a pixel and the border stays put.
    if (s->state & BST_PUSHED) OffsetRect(&r, 1, 1);
    DrawTextW(dc, text.GetString(), text.GetLength(), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  } else if (type == BS_GROUPBOX) {
    RECT frame = r;
    frame.top += 6;
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT label{r.left + 8, r.top, r.right, r.top + 14};
    DrawTextW(dc, text.GetString(), text.GetLength(), &label, DT_LEFT | DT_SINGLELINE);
  } else {
    const int box = 13;
    // Centres the box in the height: in a client area 21 high, (21 - 13) / 2 puts its top at 4 and
    // its bottom at 17. The mark inside is 7 by 7, after 3 pixels off each side.
    const int top = r.top + (r.bottom - r.top - box) / 2;
    RECT b{r.left, top, r.left + box, top + box};
    FillRect(dc, &b, GetSysColorBrush(COLOR_WINDOW));
    FrameRect(dc, &b, GetSysColorBrush(COLOR_BTNSHADOW));
    if (s->state & 3u) {
      RECT mark{b.left + 3, b.top + 3, b.right - 3, b.bottom - 3};
      FillRect(dc, &mark, GetSysColorBrush((s->state & 3u) == BST_CHECKED ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    }
    RECT label{r.left + box + 4, r.top, r.right, r.bottom};
    DrawTextW(dc, text.GetString(), text.GetLength(), &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  SelectObject(dc, old_font);
}

void Paint(HWND h, ButtonState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  if (TypeOf(h) == BS_OWNERDRAW) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
    dis.itemAction = ODA_DRAWENTIRE;
    if (s->state & BST_PUSHED) dis.itemState |= ODS_SELECTED;
    if (s->state & BST_FOCUS) dis.itemState |= ODS_FOCUS;
    if (!IsWindowEnabled(h)) dis.itemState |= ODS_DISABLED;
    dis.hwndItem = h;
    dis.hDC = dc;
    dis.rcItem = ClientRect(h);
    // Sent, not posted: the structure is on this stack and the DC is good only until EndPaint, so
    // the parent must have finished drawing when this returns.
    if (HWND parent = GetParent(h))
      SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
  } else {
    PaintDefault(h, s, dc);
  }
  EndPaint(h, &ps);
}

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) CreateState<ButtonState>(h);
  ButtonState* s = StateOf<ButtonState>(h);
  // Messages that come before the state exists or after it is deleted get the default handling.
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_NCDESTROY:
      DeleteState<ButtonState>(h);
      return DefWindowProcW(h, msg, wp, lp);
    case WM_NCHITTEST:
      // Lets the mouse through to the sibling windows that the group box surrounds.
      if (TypeOf(h) == BS_GROUPBOX) return HTTRANSPARENT;
      break;
    case WM_GETDLGCODE: {
      const DWORD type = TypeOf(h);
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (IsPush(type)) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    }
    case WM_LBUTTONDBLCLK: {
      const DWORD type = TypeOf(h);
      if ((StyleOf(h) & BS_NOTIFY) || type == BS_OWNERDRAW || type == BS_RADIOBUTTON ||
          type == BS_AUTORADIOBUTTON || type == BS_USERBUTTON) {
        // No press is tracked here, so the button-up that follows finds mouse false and makes no
        // click.
        NotifyParent(h, BN_DOUBLECLICKED);
        return 0;
      }
      // For the other types the second press of a fast pair counts as an ordinary one; otherwise a
      // check box clicked twice quickly would change only once.
      [[fallthrough]];
    }
    case WM_LBUTTONDOWN:
      if (TypeOf(h) == BS_GROUPBOX) return 0;
      SetCapture(h);
      // Changing the capture or the focus sends messages, and a handler may destroy this button.
      // The state is therefore fetched again after each, before anything is written to it.
      if (!(s = StateOf<ButtonState>(h))) return 0;
      if (GetFocus() != h && ClickTakesFocus(h)) SetFocus(h);
      if (!(s = StateOf<ButtonState>(h))) return 0;
      s->mouse = true;
      SetPushed(h, s, true);
      return 0;
    case WM_MOUSEMOVE:
      // The look follows the cursor while the press lasts: dragging off raises the button, and
      // dragging back pushes it again.
      if (s->mouse && GetCapture() == h) SetPushed(h, s, PointInClient(h, lp));
      return 0;
    case WM_LBUTTONUP: {
      if (!s->mouse) return 0;
      // Read before SetPushed clears the bit. The mouse flag is also cleared before
      // ReleaseCapture, so the WM_CAPTURECHANGED that it causes finds no press to cancel.
      const bool pushed = (s->state & BST_PUSHED) != 0;
      s->mouse = false;
      SetPushed(h, s, false);
      if (GetCapture() == h) ReleaseCapture();
      if (!(s = StateOf<ButtonState>(h))) return 0;
      if (pushed && PointInClient(h, lp)) Click(h, s);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the press ends without a click. lParam is the window
      // gaining it.
      if (s->mouse && reinterpret_cast<HWND>(lp) != h) {
        s->mouse = false;
        SetPushed(h, s, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && !s->mouse) {
        s->key = true;
        SetPushed(h, s, true);
        return 0;
      }
      if (wp == VK_RETURN && IsPush(TypeOf(h))) {
        // Only reached outside dialogs (the dialog manager takes Enter itself).
        Click(h, s);
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wp == VK_SPACE && s->key) {
        s->key = false;
        const bool pushed = (s->state & BST_PUSHED) != 0;
        SetPushed(h, s, false);
        if (pushed) Click(h, s);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      s->state |= BST_FOCUS;
      Redraw(h);
      if (StyleOf(h) & BS_NOTIFY) NotifyParent(h, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->state &= ~BST_FOCUS;
      // The release of Space will go to another window, so the press is dropped here without a
      // click.
      if (s->key) {
        s->key = false;
        SetPushed(h, s, false);
      }
      Redraw(h);
      if (StyleOf(h) & BS_NOTIFY) NotifyParent(h, BN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      Redraw(h);
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(h, msg, wp, lp);
      Redraw(h);
      return r;
    }
    case WM_PAINT:
      Paint(h, s);
      return 0;
    case BM_GETCHECK:
      return s->state & 3u;
    case BM_SETCHECK:
      SetCheck(h, s, static_cast<UINT>(wp));
      return 0;
    case BM_GETSTATE:
      return s->state;
    case BM_SETSTATE:
      SetPushed(h, s, wp != 0);
      return 0;
    case BM_SETSTYLE: {
      // Replaces only the low 16 bits, where the button styles are, and keeps the WS_ bits above:
      // 0x50010000 with wParam 1 becomes 0x50010001.
      const DWORD style = (StyleOf(h) & 0xFFFF0000u) | (static_cast<DWORD>(wp) & 0xFFFFu);
      SetWindowLongPtrW(h, GWL_STYLE, static_cast<LONG>(style));
      if (LOWORD(static_cast<DWORD_PTR>(lp))) Redraw(h);
      return 0;
    }
    case BM_CLICK:
      if (IsWindowEnabled(h)) Click(h, s);
      return 0;
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(s->image);
    case BM_SETIMAGE: {
      void* old = s->image;
      // Only the handle is stored. The button never frees it, and the previous one goes back to
      // the caller.
      s->image = reinterpret_cast<void*>(lp);
      s->image_type = wp;
      Redraw(h);
      return reinterpret_cast<LRESULT>(old);
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

namespace platform::ctl {
void RegisterButtonClass() {
  // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive. The redraw styles repaint the whole button
  // on a resize, since its frame and centred text depend on the size.
  RegisterControlClass(WC_BUTTONW, ButtonProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                       LoadCursorW(nullptr, IDC_ARROW));
}
}  // namespace platform::ctl
