// Message maps: per class, a static table of (message, [notification code, id range],
// handler) that CWnd::OnWndMsg searches from the most derived class to CWnd. Each table entry
// is one macro line; the handler is called through a small generated function with the
// class's own type, so the handler's parameters are checked by the compiler.
//
//   class CMyWnd : public CWnd {
//     ...
//     afx_msg void OnPaint();
//     DECLARE_MESSAGE_MAP()
//   };
//   BEGIN_MESSAGE_MAP(CMyWnd, CWnd)
//     ON_WM_PAINT()
//     ON_BN_CLICKED(IDOK, OnOk)
//   END_MESSAGE_MAP()
#pragma once

#include <type_traits>

#include "platform/gdi/geometry.h"
#include "platform/wnd/wnd_messages.h"
#include "platform/wnd/wnd_structs.h"

// The macros here build, for one class, a static array of rows and a link to its base class's map,
// both inside a function opened by BEGIN_MESSAGE_MAP and closed by END_MESSAGE_MAP. A row pairs
// the values to match with a captureless lambda that casts the window to the map's class, unpacks
// wParam and lParam into typed arguments and calls the handler. The lambda's bool says whether the
// message counts as handled, while the message's own result goes out through a pointer. A search
// reads the rows up to the null thunk, then follows the base link.
class CWnd;
class CDC;
class CScrollBar;

#define afx_msg

// MFC's key for the whole WM_CTLCOLOR* family in a message map.
constexpr UINT WM_CTLCOLOR = 0x0019;

namespace platform::wnd {

// Calls the handler; answers whether the message counts as handled (and its result).
using MsgThunk = bool (*)(CWnd* self, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

// The macros fill these fields by position in brace lists, so a field added or moved here means
// changing PLW_MSG, END_MESSAGE_MAP and the command and notify macros with it.
struct MsgMapEntry {
  UINT message;
  // Stays 0 where a row has no code, as in ON_COMMAND. BN_CLICKED is 0 on Windows too, so
  // ON_COMMAND and ON_BN_CLICKED for one id make rows that match alike.
  UINT code;      // notification code of WM_COMMAND / WM_NOTIFY / reflected entries
  // Both ends belong to the range: a macro for a single control, say id 5, stores 5 and 5.
  // Reflected rows and plain window messages store 0 and 0.
  UINT id_first;  // control id range of WM_COMMAND / WM_NOTIFY entries
  UINT id_last;
  MsgThunk thunk;  // null ends the table
};

struct MessageMap {
  // A function, not a pointer to the map, because the base's map is a local static of its
  // GetThisMessageMap and can be reached only by calling that.
  const MessageMap* (*base)();  // null for CWnd
  // No count is kept, so a reader must stop at the row whose thunk is null.
  const MsgMapEntry* entries;
};

// Helpers used by the generated handlers.
CWnd* WndFromHandle(HWND hwnd);
// The thunks pass this pointer straight to OnEraseBkgnd, OnCtlColor or CtlColor and do not release
// it afterwards.
CDC* TempDC(HDC hdc);

}  // namespace platform::wnd

// The static function names one class's own map, which a derived map needs for its base link; the
// virtual one finds the map of the object's real class. The macro leaves the access at protected,
// so members declared after it need their own access label.
#define DECLARE_MESSAGE_MAP()                                            \
 protected:                                                              \
  static const ::platform::wnd::MessageMap* GetThisMessageMap();         \
  const ::platform::wnd::MessageMap* GetMessageMap() const override;

// Leaves a function body and an array initialiser open, so only row macros may stand between this
// and END_MESSAGE_MAP. The alias ThisClass is what PLW_THUNK casts to, and TheBaseClass is what
// the closing macro links to; the assertion stops a map from chaining to an unrelated class.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
  const ::platform::wnd::MessageMap* theClass::GetMessageMap() const {                 \
    return GetThisMessageMap();                                                        \
  }                                                                                    \
  const ::platform::wnd::MessageMap* theClass::GetThisMessageMap() {                   \
    using ThisClass = theClass;                                                        \
    using TheBaseClass = baseClass;                                                    \
    static_assert(std::is_base_of_v<TheBaseClass, ThisClass>, "wrong base class");   \
    static const ::platform::wnd::MsgMapEntry entries[] = {

// The all-zero row ends the table, even when the map has no other rows. The map is static, so
// repeated calls return the same address. If the named base declares no map of its own, the name
// resolves to the nearest inherited GetThisMessageMap.
#define END_MESSAGE_MAP()                                                              \
  {0, 0, 0, 0, nullptr}};                                                              \
  static const ::platform::wnd::MessageMap map = {&TheBaseClass::GetThisMessageMap,    \
                                                  entries};                            \
  return &map;                                                                         \
  }

// The generated handler: `self` is the window object as the map's class.
#define PLW_THUNK(...)                                                                 \
  [](CWnd* self_, [[maybe_unused]] UINT message, [[maybe_unused]] WPARAM wParam,       \
     [[maybe_unused]] LPARAM lParam, [[maybe_unused]] LRESULT* result_) -> bool {      \
    [[maybe_unused]] auto* self = static_cast<ThisClass*>(self_);                      \
    __VA_ARGS__                                                                        \
  }
// The two halves are read as signed 16-bit values, since a point can lie left of or above the
// origin: a low word of 0xFFF6 gives x = -10, where LOWORD would give 65526.
#define PLW_POINT CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))
#define PLW_WND(h) ::platform::wnd::WndFromHandle(reinterpret_cast<HWND>(h))
// A row matched by message alone. The body is variadic so that a bare comma in it does not split
// the argument, and the comma at the end separates this row from the next.
#define PLW_MSG(msg, ...) {msg, 0, 0, 0, PLW_THUNK(__VA_ARGS__)},
// For handlers that return nothing: the message counts as handled with result 0 whatever the
// handler did, so a handler that wants default processing has to call it itself.
#define PLW_VOID(msg, call) PLW_MSG(msg, self->call; *result_ = 0; return true;)

// Window messages.
#define ON_WM_CREATE() \
  PLW_MSG(WM_CREATE, *result_ = self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)); return true;)
// The handler's value is passed on because it decides whether creation continues: by the Windows
// convention FALSE refuses it here, while WM_CREATE refuses with -1.
#define ON_WM_NCCREATE() \
  PLW_MSG(WM_NCCREATE, *result_ = self->OnNcCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)); return true;)
#define ON_WM_DESTROY() PLW_VOID(WM_DESTROY, OnDestroy())
// After the call the thunk writes only through result_ and does not touch self, so it does not
// depend on the window object outliving its OnNcDestroy.
#define ON_WM_NCDESTROY() PLW_VOID(WM_NCDESTROY, OnNcDestroy())
#define ON_WM_CLOSE() PLW_VOID(WM_CLOSE, OnClose())
#define ON_WM_PAINT() PLW_VOID(WM_PAINT, OnPaint())
#define ON_WM_NCPAINT() PLW_VOID(WM_NCPAINT, OnNcPaint())
// Nonzero means the background was erased. BeginPaint turns this answer round into fErase, so a
// handler returning FALSE leaves the erasing to the painter.
#define ON_WM_ERASEBKGND() \
  PLW_MSG(WM_ERASEBKGND, *result_ = self->OnEraseBkgnd(::platform::wnd::TempDC(reinterpret_cast<HDC>(wParam))); return true;)
#define ON_WM_SIZE() PLW_VOID(WM_SIZE, OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)))
// A position may be negative, so it is read signed, unlike the width and height in ON_WM_SIZE.
#define ON_WM_MOVE() PLW_VOID(WM_MOVE, OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
#define ON_WM_TIMER() PLW_VOID(WM_TIMER, OnTimer(static_cast<UINT_PTR>(wParam)))
#define ON_WM_SHOWWINDOW() PLW_VOID(WM_SHOWWINDOW, OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)))
#define ON_WM_ENABLE() PLW_VOID(WM_ENABLE, OnEnable(static_cast<BOOL>(wParam)))
// wParam carries two values: the activation state in its low word and the minimized flag in its
// high word. The other window comes in lParam.
#define ON_WM_ACTIVATE() \
  PLW_VOID(WM_ACTIVATE, OnActivate(LOWORD(wParam), PLW_WND(lParam), static_cast<BOOL>(HIWORD(wParam))))
#define ON_WM_NCACTIVATE() \
  PLW_MSG(WM_NCACTIVATE, *result_ = self->OnNcActivate(static_cast<BOOL>(wParam)); return true;)
#define ON_WM_MOUSEACTIVATE()                                                               \
  PLW_MSG(WM_MOUSEACTIVATE, *result_ = self->OnMouseActivate(PLW_WND(wParam), LOWORD(lParam), \
                                                             HIWORD(lParam)); return true;)
#define ON_WM_SETFOCUS() PLW_VOID(WM_SETFOCUS, OnSetFocus(PLW_WND(wParam)))
#define ON_WM_KILLFOCUS() PLW_VOID(WM_KILLFOCUS, OnKillFocus(PLW_WND(wParam)))
// wParam is passed whole. Windows uses its low four bits internally, so a handler compares after
// masking with 0xFFF0: 0xF012 then becomes 0xF010, SC_MOVE.
#define ON_WM_SYSCOMMAND() PLW_VOID(WM_SYSCOMMAND, OnSysCommand(static_cast<UINT>(wParam), lParam))
#define ON_WM_GETMINMAXINFO() PLW_VOID(WM_GETMINMAXINFO, OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)))
#define ON_WM_WINDOWPOSCHANGING() \
  PLW_VOID(WM_WINDOWPOSCHANGING, OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam)))
#define ON_WM_WINDOWPOSCHANGED() \
  PLW_VOID(WM_WINDOWPOSCHANGED, OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lParam)))
// On Windows lParam points to a full NCCALCSIZE_PARAMS only when wParam is TRUE; otherwise it is a
// single RECT, and only the first rectangle may be used. The result is 0 in both cases.
#define ON_WM_NCCALCSIZE() \
  PLW_VOID(WM_NCCALCSIZE, OnNcCalcSize(static_cast<BOOL>(wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)))
#define ON_WM_NCHITTEST() PLW_MSG(WM_NCHITTEST, *result_ = self->OnNcHitTest(PLW_POINT); return true;)
#define ON_WM_SETCURSOR()                                                                     \
  PLW_MSG(WM_SETCURSOR, *result_ = self->OnSetCursor(PLW_WND(wParam), LOWORD(lParam), \
                                                     HIWORD(lParam)); return true;)
#define ON_WM_CAPTURECHANGED() PLW_VOID(WM_CAPTURECHANGED, OnCaptureChanged(PLW_WND(lParam)))
#define ON_WM_GETDLGCODE() PLW_MSG(WM_GETDLGCODE, *result_ = self->OnGetDlgCode(); return true;)
// By the Windows rules the structure and its data are valid only during the call, so a handler
// copies what it wants to keep.
#define ON_WM_COPYDATA()                                                                       \
  PLW_MSG(WM_COPYDATA, *result_ = self->OnCopyData(PLW_WND(wParam),                           \
                                                   reinterpret_cast<COPYDATASTRUCT*>(lParam)); \
          return true;)
// A menu asked for by keyboard arrives with both halves of lParam at 0xFFFF, which the signed
// reading turns into the point (-1, -1) that handlers test for.
#define ON_WM_CONTEXTMENU() PLW_VOID(WM_CONTEXTMENU, OnContextMenu(PLW_WND(wParam), PLW_POINT))
// The handler returns void, so the thunk itself reports TRUE, the answer for a processed item.
#define ON_WM_DRAWITEM() \
  PLW_MSG(WM_DRAWITEM, self->OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); *result_ = TRUE; return true;)
#define ON_WM_MEASUREITEM() \
  PLW_MSG(WM_MEASUREITEM, self->OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); *result_ = TRUE; return true;)
// The position is only 16 bits wide: 70000 would arrive as 4464, so long ranges must read the
// position from the scroll bar. The reinterpret_cast works with CScrollBar merely declared and
// keeps the address unchanged.
#define ON_WM_HSCROLL() \
  PLW_VOID(WM_HSCROLL, OnHScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<CScrollBar*>(PLW_WND(lParam))))
#define ON_WM_VSCROLL() \
  PLW_VOID(WM_VSCROLL, OnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<CScrollBar*>(PLW_WND(lParam))))
// The row is stored under the family key, but the thunk needs the real message to work out the
// control type: WM_CTLCOLORSTATIC, 0x0138, less WM_CTLCOLORMSGBOX, 0x0132, gives 6. A search must
// therefore match the whole family to this key and pass the original message on.
#define ON_WM_CTLCOLOR()                                                                          \
  PLW_MSG(WM_CTLCOLOR, *result_ = reinterpret_cast<LRESULT>(self->OnCtlColor(                    \
                           ::platform::wnd::TempDC(reinterpret_cast<HDC>(wParam)), PLW_WND(lParam), \
                           message - WM_CTLCOLORMSGBOX)); return true;)

// Mouse and keyboard.
#define PLW_MOUSE(msg, fn) PLW_VOID(msg, fn(static_cast<UINT>(wParam), PLW_POINT))
#define ON_WM_MOUSEMOVE() PLW_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() PLW_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() PLW_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() PLW_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() PLW_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() PLW_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() PLW_MOUSE(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() PLW_MOUSE(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() PLW_MOUSE(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MOUSEHOVER() PLW_MOUSE(WM_MOUSEHOVER, OnMouseHover)
// In the non-client messages the first argument is a hit-test code rather than key flags, and the
// point is in screen coordinates, not client ones.
#define ON_WM_NCMOUSEMOVE() PLW_MOUSE(WM_NCMOUSEMOVE, OnNcMouseMove)
#define ON_WM_NCLBUTTONDOWN() PLW_MOUSE(WM_NCLBUTTONDOWN, OnNcLButtonDown)
#define ON_WM_NCLBUTTONUP() PLW_MOUSE(WM_NCLBUTTONUP, OnNcLButtonUp)
#define ON_WM_NCLBUTTONDBLCLK() PLW_MOUSE(WM_NCLBUTTONDBLCLK, OnNcLButtonDblClk)
#define ON_WM_MOUSELEAVE() PLW_VOID(WM_MOUSELEAVE, OnMouseLeave())
// The wheel delta is the signed high word of wParam: 0xFF88 is -120, one notch towards the user.
// The point is in screen coordinates.
#define ON_WM_MOUSEWHEEL()                                                                   \
  PLW_MSG(WM_MOUSEWHEEL, *result_ = self->OnMouseWheel(GET_KEYSTATE_WPARAM(wParam),          \
                                                       GET_WHEEL_DELTA_WPARAM(wParam), PLW_POINT); \
          return true;)
// Splits lParam into the repeat count and the flags. Bit 30, set when the key was already down,
// therefore shows up as 0x4000 in the flags.
#define PLW_KEY(msg, fn) \
  PLW_VOID(msg, fn(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)))
#define ON_WM_KEYDOWN() PLW_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() PLW_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() PLW_KEY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() PLW_KEY(WM_SYSKEYDOWN, OnSysKeyDown)

// Any message: LRESULT fn(WPARAM, LPARAM).
#define ON_MESSAGE(msg, fn) PLW_MSG(msg, *result_ = self->fn(wParam, lParam); return true;)

// Commands and notifications from controls (and menus) to their parent.
#define ON_COMMAND(id, fn) {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), PLW_THUNK(self->fn(); return true;)},
// The handler receives the id from wParam, so one function can tell the controls of the range
// apart. Command rows do not write result_, which keeps the value the caller put there.
#define ON_COMMAND_RANGE(first, last, fn) \
  {WM_COMMAND, 0, static_cast<UINT>(first), static_cast<UINT>(last), PLW_THUNK(self->fn(LOWORD(wParam)); return true;)},
#define ON_CONTROL(code, id, fn) \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), PLW_THUNK(self->fn(); return true;)},
#define ON_CONTROL_RANGE(code, first, last, fn) \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(first), static_cast<UINT>(last), PLW_THUNK(self->fn(LOWORD(wParam)); return true;)},
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
#define ON_STN_DBLCLK(id, fn) ON_CONTROL(STN_DBLCLK, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_MAXTEXT(id, fn) ON_CONTROL(EN_MAXTEXT, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
// void fn(NMHDR*, LRESULT*)
#define ON_NOTIFY(code, id, fn)                                                         \
  {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id),   \
   PLW_THUNK(self->fn(reinterpret_cast<NMHDR*>(lParam), result_); return true;)},
// void fn(UINT id, NMHDR*, LRESULT*)
#define ON_NOTIFY_RANGE(code, first, last, fn)                                               \
  {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(first), static_cast<UINT>(last),   \
   PLW_THUNK(self->fn(static_cast<UINT>(reinterpret_cast<NMHDR*>(lParam)->idFrom),          \
                      reinterpret_cast<NMHDR*>(lParam), result_); return true;)},

// Notifications reflected back to the control that sent them.
#define ON_CONTROL_REFLECT(code, fn) \
  {OCM_COMMAND, static_cast<UINT>(code), 0, 0, PLW_THUNK(self->fn(); return true;)},
// The handler decides: FALSE makes the thunk report the message as not handled, whereas
// ON_CONTROL_REFLECT reports it handled whatever happened.
#define ON_CONTROL_REFLECT_EX(code, fn) \
  {OCM_COMMAND, static_cast<UINT>(code), 0, 0, PLW_THUNK(return self->fn() != FALSE;)},
// The cast stores a code in the entry's unsigned type, so one written as -2 is kept as 0xFFFFFFFE.
// The handler sets the message's result itself through the pointer.
#define ON_NOTIFY_REFLECT(code, fn) \
  {OCM_NOTIFY, static_cast<UINT>(code), 0, 0, PLW_THUNK(self->fn(reinterpret_cast<NMHDR*>(lParam), result_); return true;)},
#define ON_NOTIFY_REFLECT_EX(code, fn) \
  {OCM_NOTIFY, static_cast<UINT>(code), 0, 0, PLW_THUNK(return self->fn(reinterpret_cast<NMHDR*>(lParam), result_) != FALSE;)},
// Calls DrawItem, not OnDrawItem, and passes no control id, because the receiver is the control
// being drawn.
#define ON_WM_DRAWITEM_REFLECT() \
  PLW_MSG(OCM_DRAWITEM, self->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); *result_ = TRUE; return true;)
#define ON_WM_MEASUREITEM_REFLECT() \
  PLW_MSG(OCM_MEASUREITEM, self->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); *result_ = TRUE; return true;)
// No scroll bar pointer is passed, since the message comes back to the scroll bar itself.
#define ON_WM_HSCROLL_REFLECT() PLW_VOID(OCM_HSCROLL, HScroll(LOWORD(wParam), HIWORD(wParam)))
#define ON_WM_VSCROLL_REFLECT() PLW_VOID(OCM_VSCROLL, VScroll(LOWORD(wParam), HIWORD(wParam)))
// Both the reflection offset and the family's first message are subtracted to get the control
// type. A null brush makes the thunk report the message as not handled, so a control can decline;
// ON_WM_CTLCOLOR reports it handled even then.
#define ON_WM_CTLCOLOR_REFLECT()                                                          \
  PLW_MSG(OCM__BASE + WM_CTLCOLOR, {                                                      \
    HBRUSH brush = self->CtlColor(::platform::wnd::TempDC(reinterpret_cast<HDC>(wParam)), \
                                  message - OCM__BASE - WM_CTLCOLORMSGBOX);               \
    *result_ = reinterpret_cast<LRESULT>(brush);                                          \
    return brush != nullptr;                                                              \
  })
