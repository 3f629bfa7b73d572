/*
 * Binds C++ objects to window handles and turns window messages into handler calls. A permanent
 * map pairs a handle with its attached object; other windows get temporary wrappers that a purge
 * drops. CreateEx parks the object in g_creating, the creation hook attaches it and installs
 * AfxWndProc, and messages then run through WindowProc, OnWndMsg and the message maps, with
 * DefWindowProc as the fallback. g_current holds the message in progress for Default and the
 * reflection helpers. Destruction ends in Detach followed by PostNcDestroy. The shared maps and
 * globals have no locks, so use one thread.
 */
#include "platform/wnd/CWnd.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace {

// Attached objects by handle; the map does not own them. It is allocated on first use and not
// freed, so global CWnd objects can still look themselves up while the process shuts down.
std::unordered_map<HWND, CWnd*>& PermanentMap() {
  static auto* map = new std::unordered_map<HWND, CWnd*>;
  return *map;
}

// Objects handed out by FromHandle for windows without a permanent object.
std::unordered_map<HWND, std::unique_ptr<CWnd>>& TemporaryMap() {
  static auto* map = new std::unordered_map<HWND, std::unique_ptr<CWnd>>;
  return *map;
}

// Drops wrappers whose window is gone or has since gained a permanent object. Wrappers of other
// live windows stay, so pointers to those remain good.
void PurgeTemporaries() {
  auto& temps = TemporaryMap();
  for (auto it = temps.begin(); it != temps.end();) {
    if (!IsWindow(it->first) || PermanentMap().count(it->first)) {
      // With the handle cleared, the wrapper's destructor has no window to act on.
      it->second->m_hWnd = nullptr;
      it = temps.erase(it);
    } else {
      ++it;
    }
  }
}

// The message being handled, for Default(); nested sends save and restore it.
MSG g_current{};

// Set by CreateEx and taken by AttachCreatingWindow; null when no creation is waiting for its
// window.
CWnd* g_creating = nullptr;  // the object whose window CreateEx is making

// Searches the most derived map first and then its bases, so a derived class's entry hides a base
// entry for the same message. An entry without a thunk ends a table. With match_code the code must
// be equal and the id must lie in the inclusive range: an entry for ids 100 to 109 takes 109 but
// not 110.
const platform::wnd::MsgMapEntry* FindEntry(const platform::wnd::MessageMap* map, UINT message,
                                            UINT code, UINT id, bool match_code) {
  for (; map; map = map->base ? map->base() : nullptr) {
    for (const platform::wnd::MsgMapEntry* e = map->entries; e && e->thunk; ++e) {
      if (e->message != message) continue;
      if (match_code && (e->code != code || id < e->id_first || id > e->id_last)) continue;
      return e;
    }
  }
  return nullptr;
}

// The WM_CTLCOLOR messages for the different control kinds have consecutive numbers, so a range
// test covers them.
bool IsCtlColor(UINT m) { return m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC; }

// The control a reflectable message is about, or null.
HWND ReflectTarget(HWND parent, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
      // For a menu hwndItem holds a menu handle, not a window, so menus are not reflected.
      return dis && dis->CtlType != ODT_MENU ? dis->hwndItem : nullptr;
    }
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
      // This structure carries no window handle, so the control is looked up by its id.
      return mis && mis->CtlType != ODT_MENU ? ::GetDlgItem(parent, static_cast<int>(mis->CtlID)) : nullptr;
    }
    case WM_DELETEITEM: {
      auto* dis = reinterpret_cast<DELETEITEMSTRUCT*>(lparam);
      return dis ? dis->hwndItem : nullptr;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      // Null when the scroll bar belongs to the window itself, which leaves nothing to reflect to.
      return reinterpret_cast<HWND>(lparam);
  }
  (void)wparam;
  if (IsCtlColor(message)) return reinterpret_cast<HWND>(lparam);
  return nullptr;
}

// Offers a parent's message to the control's own object. Controls without a permanent object
// refuse, and result is written only when the control handled the message.
BOOL SendToChild(HWND child, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  CWnd* c = CWnd::FromHandlePermanent(child);
  if (!c) return FALSE;
  LRESULT r = 0;
  BOOL handled = c->OnChildNotify(message, wparam, lparam, &r);
  if (handled && result) *result = r;
  return handled;
}

}  // namespace

// Runs through the hook that CreateEx installs and joins the new window to the waiting object.
// Windows created without a CWnd behind them pass through untouched.
void AttachCreatingWindow(HWND hwnd) {
  CWnd* w = g_creating;
  if (!w) return;
  // Cleared before anything else runs, so a window created from PreSubclassWindow is not taken for
  // this object's.
  g_creating = nullptr;
  w->Attach(hwnd);
  // Called with the handle already valid but the old window procedure still in place, so messages
  // sent from here do not reach the object's handlers.
  w->PreSubclassWindow();
  WNDPROC old = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // Storing AfxWndProc as its own predecessor would make DefWindowProc call back into it without
  // end.
  if (old != &AfxWndProc) w->m_pfnSuper = old;
}

// Entry point for messages of subclassed windows. The handle finds the object; after a Detach that
// left this procedure installed there is none, and the system default answers.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  CWnd* w = CWnd::FromHandlePermanent(hwnd);
  if (!w) return DefWindowProcW(hwnd, message, wparam, lparam);
  // The copy lives on this call's stack, so a message sent from within a handler gets its own
  // record and the outer one is back when it returns.
  MSG saved = g_current;
  g_current.hwnd = hwnd;
  g_current.message = message;
  g_current.wParam = wparam;
  g_current.lParam = lparam;
  LRESULT r = w->WindowProc(message, wparam, lparam);
  g_current = saved;
  if (message == WM_NCDESTROY) {
    // The window is gone: the object lets go of it and may delete itself.
    CWnd* still = CWnd::FromHandlePermanent(hwnd);
    // Looked up again because a handler may have detached or deleted the object during WindowProc;
    // w may no longer be valid here.
    if (still) {
      WNDPROC super = still->m_pfnSuper;
      // Detaching first means that a PostNcDestroy which deletes the object reaches a destructor
      // with no handle, so the window is not destroyed a second time.
      still->Detach();
      still->m_pfnSuper = nullptr;
      (void)super;
      still->PostNcDestroy();
    }
  }
  return r;
}

// ---- Objects and handles -------------------------------------------------------------------

const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::CWnd() = default;
// Holds a placement constant for SetWindowPos rather than a real window, so it is not entered in
// the permanent map.
CWnd::CWnd(HWND special) : m_hWnd(special) {}

// Destroys the window only if this object is its permanent owner; a temporary wrapper leaves the
// window alone.
CWnd::~CWnd() {
  if (this == &wndTop || this == &wndBottom || this == &wndTopMost || this == &wndNoTopMost) return;
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    // The object goes before its window: give the window back its own procedure first so
    // that the destruction messages do not reach a half-destroyed object.
    HWND h = UnsubclassWindow();
    if (h) ::DestroyWindow(h);
  }
  // Leaves no dangling pointer for the creation hook if the object dies before its window was
  // attached.
  if (g_creating == this) g_creating = nullptr;
}

// Returns the permanent object if there is one, else one shared wrapper per live window. Null and
// dead handles give null. The temporary map owns the wrapper, so callers must not delete it.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (CWnd* p = FromHandlePermanent(hwnd)) return p;
  if (!IsWindow(hwnd)) return nullptr;
  PurgeTemporaries();
  auto& temps = TemporaryMap();
  auto it = temps.find(hwnd);
  if (it != temps.end()) return it->second.get();
  auto temp = std::make_unique<CWnd>();
  temp->m_hWnd = hwnd;
  CWnd* p = temp.get();
  temps.emplace(hwnd, std::move(temp));
  return p;
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& map = PermanentMap();
  auto it = map.find(hwnd);
  return it == map.end() ? nullptr : it->second;
}

// Refuses a null handle, an object that already has a window and a window that already has an
// object, which keeps the pairing one to one.
BOOL CWnd::Attach(HWND hwnd) {
  if (!hwnd || m_hWnd || FromHandlePermanent(hwnd)) return FALSE;
  m_hWnd = hwnd;
  PermanentMap()[hwnd] = this;
  return TRUE;
}

// Breaks the pairing without touching the window or its procedure; UnsubclassWindow is the call
// that also restores the procedure.
HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    auto& map = PermanentMap();
    auto it = map.find(h);
    // The owner check keeps a temporary wrapper from removing the permanent object's entry for the
    // same handle.
    if (it != map.end() && it->second == this) map.erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

// Takes over an existing window in the same order as the creation hook: attach, PreSubclassWindow,
// then the procedure swap. The window's creation messages are already past, so set-up for such a
// window belongs in PreSubclassWindow.
BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!IsWindow(hwnd) || !Attach(hwnd)) return FALSE;
  PreSubclassWindow();
  WNDPROC old = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  if (old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent) return FALSE;
  HWND item = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  return item ? SubclassWindow(item) : FALSE;
}

// Restores the saved procedure while m_hWnd is still known, then detaches. Returns the handle,
// which is now the caller's to destroy, or null when there was no window.
HWND CWnd::UnsubclassWindow() {
  if (!m_hWnd) return nullptr;
  if (m_pfnSuper) SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

void CWnd::PreSubclassWindow() {}

// ---- Creation ------------------------------------------------------------------------------

LPCTSTR CWnd::DefaultClassName() {
  static const char16_t kName[] = u"PlinovoWnd";
  // The initialiser of a local static runs once, so the class is registered on first use and not
  // again.
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    // The class itself knows nothing of CWnd; AfxWndProc is put on each window when it is
    // attached.
    wc.lpfnWndProc = DefWindowProcW;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kName;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return kName;
}

BOOL CWnd::Create(LPCTSTR class_name, LPCTSTR window_name, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, void*) {
  // WS_CHILD is forced in, so top-level windows have to go through CreateEx.
  return CreateEx(0, class_name, window_name, style | WS_CHILD, rect, parent, id);
}

// Turns the rectangle's edges into a size: left 10, top 20, right 110, bottom 50 gives 100 x 30 at
// (10, 20). The id travels in the menu parameter, as child windows expect.
BOOL CWnd::CreateEx(DWORD ex_style, LPCTSTR class_name, LPCTSTR window_name, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id, LPVOID param) {
  return CreateEx(ex_style, class_name, window_name, style, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), param);
}

// Makes the window for this object. An object that already has one is refused, since Attach could
// not pair it with a second.
BOOL CWnd::CreateEx(DWORD ex_style, LPCTSTR class_name, LPCTSTR window_name, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU id_or_menu, LPVOID param) {
  if (m_hWnd) return FALSE;
  CREATESTRUCT cs{};
  cs.dwExStyle = ex_style;
  cs.lpszClass = class_name ? class_name : DefaultClassName();
  cs.lpszName = window_name;
  cs.style = static_cast<LONG>(style);
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.hwndParent = parent;
  cs.hMenu = id_or_menu;
  cs.lpCreateParams = param;
  // PreCreateWindow may change any field of cs, and the changed values are what CreateWindowExW
  // receives. On refusal PostNcDestroy may delete the object, so nothing after it may touch a
  // member.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  // The comma expression installs the hook once, at the first creation, and gives the static a
  // value to hold.
  static bool hooked = (platform::wnd::SetCreationHook(&AttachCreatingWindow), true);
  (void)hooked;
  CWnd* outer = g_creating;
  g_creating = this;
  HWND h = CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style),
                           cs.x, cs.y, cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance,
                           cs.lpCreateParams);
  // Still set only if the hook did not run for this window; otherwise it would attach the next
  // window to this object.
  if (g_creating == this) g_creating = outer;
  if (!h) {
    // A failed WM_NCCREATE/WM_CREATE has already detached us through WM_NCDESTROY.
    if (m_hWnd) Detach();
    return FALSE;
  }
  return TRUE;
}

// Fills in the default class again in case an override cleared the name before calling this
// version.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) cs.lpszClass = DefaultClassName();
  return TRUE;
}

// WM_NCDESTROY arrives before the inner call returns, so an object that deletes itself in
// PostNcDestroy is already gone here. Callers must not use such an object afterwards.
BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

// Last call on the object, with the handle already released or never assigned. A class that lives
// on the heap can delete itself here.
void CWnd::PostNcDestroy() {}

// ---- Messages ------------------------------------------------------------------------------

const platform::wnd::MessageMap* CWnd::GetThisMessageMap() {
  // The root of the map chain: the one entry is the terminator, and the null base ends the search
  // in FindEntry.
  static const platform::wnd::MsgMapEntry entries[] = {{0, 0, 0, 0, nullptr}};
  static const platform::wnd::MessageMap map = {nullptr, entries};
  return &map;
}

const platform::wnd::MessageMap* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

// Only the handle, message and two parameters are recorded; the other MSG fields stay zero. The
// pointer refers to the shared record, so its contents change while a nested message is handled.
const MSG* CWnd::GetCurrentMessage() { return &g_current; }

// A handler that declines counts as no handler, and the message goes on to the default procedure.
LRESULT CWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wparam, lparam, &result)) result = DefWindowProc(message, wparam, lparam);
  return result;
}

// Finds and runs the handler for one message; FALSE asks the caller for default processing.
// Commands and notifications take their own routes, where the control is asked before the parent's
// map. For owner-draw, colour and scroll messages the order is the reverse.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  LRESULT r = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wparam, lparam)) return FALSE;
    if (result) *result = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    if (!lparam || !OnNotify(wparam, lparam, &r)) return FALSE;
    if (result) *result = r;
    return TRUE;
  }
  const platform::wnd::MsgMapEntry* e = nullptr;
  if (message == OCM_COMMAND) {
    // A reflected command is matched by notification code alone. The control is hearing about
    // itself, so 0 stands in for the id.
    e = FindEntry(GetMessageMap(), message, HIWORD(wparam), 0, true);
  } else if (message == OCM_NOTIFY) {
    auto* nm = reinterpret_cast<NMHDR*>(lparam);
    if (nm) e = FindEntry(GetMessageMap(), message, nm->code, 0, true);
  } else if (IsCtlColor(message)) {
    // All control kinds share one WM_CTLCOLOR entry. The thunk still receives the original
    // message, from which it can tell them apart.
    e = FindEntry(GetMessageMap(), WM_CTLCOLOR, 0, 0, false);
  } else if (message >= OCM__BASE + WM_CTLCOLORMSGBOX && message <= OCM__BASE + WM_CTLCOLORSTATIC) {
    e = FindEntry(GetMessageMap(), OCM__BASE + WM_CTLCOLOR, 0, 0, false);
  } else {
    e = FindEntry(GetMessageMap(), message, 0, 0, false);
  }
  if (!e) {
    // Owner-draw, colour and scroll messages from a control go back to the control when the
    // parent does not handle them itself.
    if (HWND child = ReflectTarget(m_hWnd, message, wparam, lparam)) {
      if (SendToChild(child, message, wparam, lparam, &r)) {
        if (result) *result = r;
        return TRUE;
      }
    }
    return FALSE;
  }
  // The entry was found, so a thunk that declines leads to the default procedure and not to the
  // reflection above.
  const bool handled = e->thunk(this, message, wparam, lparam, &r);
  if (handled && result) *result = r;
  return handled ? TRUE : FALSE;
}

// Goes to the procedure that was in place before subclassing, which is how a standard control
// keeps its built-in behaviour under a CWnd.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (m_pfnSuper) return CallWindowProcW(m_pfnSuper, m_hWnd, message, wparam, lparam);
  return DefWindowProcW(m_hWnd, message, wparam, lparam);
}

// Replays the recorded message, not the arguments the handler was given. It is meaningful only
// while a message is being handled.
LRESULT CWnd::Default() {
  return DefWindowProc(g_current.message, g_current.wParam, g_current.lParam);
}

// A control's notification is offered to the control first, and the parent's map is searched only
// if that declines. Without a control handle the command comes from a menu (code 0) or an
// accelerator (code 1).
BOOL CWnd::OnCommand(WPARAM wparam, LPARAM lparam) {
  const UINT id = LOWORD(wparam);
  int code = HIWORD(wparam);
  HWND control = reinterpret_cast<HWND>(lparam);
  if (control) {
    if (SendToChild(control, WM_COMMAND, wparam, lparam, nullptr)) return TRUE;
  } else if (code == 1) {
    code = 0;  // accelerators count as commands
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnCmdMsg(UINT id, int code, void*, void*) {
  const auto* e = FindEntry(GetMessageMap(), WM_COMMAND, static_cast<UINT>(code), id, true);
  if (!e) return FALSE;
  LRESULT r = 0;
  // The parameters are rebuilt from id and code, so id 5 with code 2 becomes 0x00020005. The
  // control handle is not passed on.
  return e->thunk(this, WM_COMMAND, MAKEWPARAM(static_cast<int>(id), code), 0, &r) ? TRUE : FALSE;
}

// Asks the sending control first, then searches this window's map by code and sender id. A null
// header is refused.
BOOL CWnd::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(lparam);
  if (!nm) return FALSE;
  if (nm->hwndFrom && SendToChild(nm->hwndFrom, WM_NOTIFY, wparam, lparam, result)) return TRUE;
  const auto* e = FindEntry(GetMessageMap(), WM_NOTIFY, nm->code, static_cast<UINT>(nm->idFrom), true);
  if (!e) return FALSE;
  LRESULT r = 0;
  const bool handled = e->thunk(this, WM_NOTIFY, wparam, lparam, &r);
  if (handled && result) *result = r;
  return handled ? TRUE : FALSE;
}

// Runs on the control's object, not the parent's.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  return ReflectChildNotify(message, wparam, lparam, result);
}

// Adds OCM__BASE so the control can tell a message about itself from one sent to it: its parent's
// WM_HSCROLL arrives as OCM__BASE + WM_HSCROLL and does not trigger the control's own WM_HSCROLL
// entry. Message kinds not listed are refused.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_PARENTNOTIFY:
      return OnWndMsg(OCM__BASE + message, wparam, lparam, result);
  }
  if (IsCtlColor(message)) return OnWndMsg(OCM__BASE + message, wparam, lparam, result);
  return FALSE;
}

// Works from g_current, so it has to be called while the parent is still handling the message to
// be reflected.
BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
  return SendToChild(child, g_current.message, g_current.wParam, g_current.lParam, result);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Starts at the message's target and climbs through its parents until an object claims the
// message. The stop window is itself asked before the walk ends; a null stop climbs to the top.
// Windows without a permanent object are skipped.
BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  for (HWND h = msg ? msg->hwnd : nullptr; h; h = ::GetParent(h)) {
    CWnd* w = FromHandlePermanent(h);
    if (w && w->PreTranslateMessage(msg)) return TRUE;
    if (h == stop) break;
  }
  return FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return ::SendMessageW(m_hWnd, message, wparam, lparam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return ::PostMessageW(m_hWnd, message, wparam, lparam);
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wparam, LPARAM lparam) {
  return ::SendDlgItemMessageW(m_hWnd, id, message, wparam, lparam);
}

// ---- Tree and properties -------------------------------------------------------------------

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::SetParent(CWnd* new_parent) {
  HWND old = ::SetParent(m_hWnd, new_parent ? new_parent->m_hWnd : nullptr);
  // A window that was top-level had the desktop as parent, which is reported as no parent.
  return old == ::GetDesktopWindow() ? nullptr : FromHandle(old);
}
CWnd* CWnd::GetOwner() const {
  HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  // A child window has no owner, so its parent answers instead.
  return FromHandle(owner ? owner : ::GetParent(m_hWnd));
}
void CWnd::SetOwner(CWnd* owner) {
  SetWindowLongPtrW(m_hWnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner ? owner->m_hWnd : nullptr));
}
CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
CWnd* CWnd::GetWindow(UINT relation) const { return FromHandle(::GetWindow(m_hWnd, relation)); }
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
int CWnd::SetDlgCtrlID(int id) {
  // Returns the previous id.
  return static_cast<int>(SetWindowLongPtrW(m_hWnd, GWLP_ID, id));
}
BOOL CWnd::IsChild(const CWnd* wnd) const { return wnd && ::IsChild(m_hWnd, wnd->m_hWnd); }

// The cast keeps the low 32 bits, so a style with the top bit set, such as WS_POPUP, is not left
// sign-extended.
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }

// FALSE means that nothing changed. Bits in both masks end up set, because add is applied last:
// style 5 with remove 1 and add 2 gives 6. Pass SWP_FRAMECHANGED in swp_flags when the frame has
// to be recalculated; 0 skips the SetWindowPos call.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swp_flags) {
  DWORD style = GetStyle();
  DWORD next = (style & ~remove) | add;
  if (next == style) return FALSE;
  SetWindowLongPtrW(m_hWnd, GWL_STYLE, static_cast<LONG>(next));
  if (swp_flags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swp_flags);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swp_flags) {
  DWORD style = GetExStyle();
  DWORD next = (style & ~remove) | add;
  if (next == style) return FALSE;
  SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(next));
  if (swp_flags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swp_flags);
  return TRUE;
}

void CWnd::SetWindowText(LPCTSTR text) { ::SetWindowTextW(m_hWnd, text); }
int CWnd::GetWindowText(LPTSTR buffer, int size) const { return ::GetWindowTextW(m_hWnd, buffer, size); }
void CWnd::GetWindowText(CString& text) const {
  const int n = ::GetWindowTextLengthW(m_hWnd);
  // One extra character for the terminator, which the reported length leaves out.
  WCHAR* buffer = text.GetBuffer(n + 1);
  const int got = ::GetWindowTextW(m_hWnd, buffer, n + 1);
  // Uses the count really copied, which can differ from the length asked for earlier.
  text.ReleaseBuffer(got);
}
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
void CWnd::SetDlgItemText(int id, LPCTSTR text) { ::SetDlgItemTextW(m_hWnd, id, text); }
int CWnd::GetDlgItemText(int id, CString& text) const {
  CWnd* item = GetDlgItem(id);
  // A missing control gives the same answer as an empty one: cleared text and 0.
  if (!item) {
    text.Empty();
    return 0;
  }
  item->GetWindowText(text);
  return text.GetLength();
}
// Returns the icon that was set before; it is not destroyed here.
HICON CWnd::SetIcon(HICON icon, BOOL big) {
  return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                                             reinterpret_cast<LPARAM>(icon)));
}
HICON CWnd::GetIcon(BOOL big) const {
  return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, WM_GETICON, big ? ICON_BIG : ICON_SMALL, 0));
}
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
void CWnd::SetRedraw(BOOL redraw) { SendMessage(WM_SETREDRAW, redraw, 0); }
// Moves no data between controls and members; it just reports success.
BOOL CWnd::UpdateData(BOOL) { return TRUE; }

// ---- Geometry ------------------------------------------------------------------------------

void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
// Treats the rectangle as two points, and a null window stands for the screen. With the client
// origin at (100, 50), the rectangle 0, 0, 20, 10 becomes 100, 50, 120, 60.
void CWnd::ClientToScreen(LPRECT rect) const {
  ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(rect), 2);
}
void CWnd::ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
void CWnd::ScreenToClient(LPRECT rect) const {
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rect), 2);
}
void CWnd::MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const {
  ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, points, count);
}
void CWnd::MapWindowPoints(CWnd* to, LPRECT rect) const {
  ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, reinterpret_cast<POINT*>(rect), 2);
}
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
  // A null rectangle leaves the window where it is.
  if (rect)
    ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                 repaint);
}
// A null insert_after is the same value as HWND_TOP, so pass SWP_NOZORDER to keep the window's
// place in the stacking order.
BOOL CWnd::SetWindowPos(const CWnd* insert_after, int x, int y, int cx, int cy, UINT flags) {
  return ::SetWindowPos(m_hWnd, insert_after ? insert_after->m_hWnd : nullptr, x, y, cx, cy, flags);
}
BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }

// Centres a child in its parent's client area, whatever owner is passed. Other windows are centred
// on the given or actual owner if that is visible and not minimised, else on the work area.
void CWnd::CenterWindow(CWnd* alternate_owner) {
  const DWORD style = GetStyle();
  HWND center_on = alternate_owner ? alternate_owner->m_hWnd : nullptr;
  const bool child = (style & WS_CHILD) != 0;
  if (!center_on) center_on = child ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
  RECT area = platform::wnd::WorkArea();
  RECT target = area;
  if (child) {
    HWND parent = ::GetParent(m_hWnd);
    ::GetClientRect(parent, &target);
    area = target;
  } else if (center_on && ::IsWindowVisible(center_on) && !::IsIconic(center_on)) {
    ::GetWindowRect(center_on, &target);
  }
  RECT me;
  ::GetWindowRect(m_hWnd, &me);
  const int w = me.right - me.left, h = me.bottom - me.top;
  // For a target from 100 to 500 and a width of 200, x is 100 + (400 - 200) / 2 = 200.
  int x = target.left + ((target.right - target.left) - w) / 2;
  int y = target.top + ((target.bottom - target.top) - h) / 2;
  if (!child) {
    // Keep the window on the work area.
    if (x + w > area.right) x = area.right - w;
    // The left and top tests come last, so a window larger than the work area keeps its top-left
    // corner in view: on an area from 0 to 800 a width of 1000 ends at x = 0.
    if (x < area.left) x = area.left;
    if (y + h > area.bottom) y = area.bottom - h;
    if (y < area.top) y = area.top;
  }
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
int CWnd::SetWindowRgn(HRGN region, BOOL redraw) { return ::SetWindowRgn(m_hWnd, region, redraw); }
int CWnd::GetWindowRgn(HRGN region) const { return ::GetWindowRgn(m_hWnd, region); }

// ---- Painting, timers, input ---------------------------------------------------------------

void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::InvalidateRgn(HRGN region, BOOL erase) { ::InvalidateRgn(m_hWnd, region, erase); }
void CWnd::ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(LPCRECT rect, HRGN region, UINT flags) {
  return ::RedrawWindow(m_hWnd, rect, region, flags);
}
BOOL CWnd::GetUpdateRect(LPRECT rect, BOOL erase) { return ::GetUpdateRect(m_hWnd, rect, erase); }

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  return ::SetTimer(m_hWnd, id, elapse_ms, proc);
}
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
// Returns the previous holder, which is null when there was none and may be a temporary wrapper.
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
CWnd* CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
CWnd* CWnd::WindowFromPoint(POINT point) { return FromHandle(::WindowFromPoint(point)); }
CWnd* CWnd::ChildWindowFromPoint(POINT point) const {
  return FromHandle(::ChildWindowFromPoint(m_hWnd, point));
}

// ---- Default handlers ----------------------------------------------------------------------

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// The plain handlers below ignore their arguments and call Default. An override that passes
// changed arguments to its base version therefore does not change what the default procedure sees.
BOOL CWnd::OnNcCreate(LPCREATESTRUCT) { return static_cast<BOOL>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnNcPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
BOOL CWnd::OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
// OnWndMsg reflects by itself only when the parent has no map entry. When an entry leads here,
// this call gives the control its chance before the default runs.
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
  if (dis && dis->CtlType != ODT_MENU && ReflectLastMsg(dis->hwndItem)) return;
  Default();
}
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT mis) {
  if (mis && mis->CtlType != ODT_MENU) {
    HWND item = ::GetDlgItem(m_hWnd, static_cast<int>(mis->CtlID));
    // The id may match no control, in which case the default procedure answers.
    if (item && ReflectLastMsg(item)) return;
  }
  Default();
}
void CWnd::OnHScroll(UINT, UINT, CScrollBar* bar) {
  // A null bar means the window's own scroll bar. The cast relies on the CWnd part lying at the
  // very start of a CScrollBar.
  if (bar && ReflectLastMsg(reinterpret_cast<CWnd*>(bar)->m_hWnd)) return;
  Default();
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar* bar) {
  if (bar && ReflectLastMsg(reinterpret_cast<CWnd*>(bar)->m_hWnd)) return;
  Default();
}
// The control's brush wins if it handles the reflected message; otherwise the default procedure
// supplies one.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd* wnd, UINT) {
  LRESULT r = 0;
  if (wnd && ReflectLastMsg(wnd->m_hWnd, &r)) return reinterpret_cast<HBRUSH>(r);
  return reinterpret_cast<HBRUSH>(Default());
}
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnNcMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }

// ---- Loop helpers --------------------------------------------------------------------------

namespace platform::wnd {

CWnd* WndFromHandle(HWND hwnd) { return CWnd::FromHandle(hwnd); }

bool PreTranslate(MSG* msg) {
  // Messages posted to the thread have no window, so there is no chain of objects to ask.
  if (!msg || !msg->hwnd) return false;
  return CWnd::WalkPreTranslateTree(nullptr, msg) != FALSE;
}

namespace {
// Counts the PumpMessage calls currently waiting or dispatching, so that a nested loop can tell it
// is not the outermost.
int g_pump_depth = 0;
}

// Handles one message and returns true, or returns false when the loop should end. exit_code is
// written only in that case: the quit message's wParam, or -1 if GetMessageW failed.
bool PumpMessage(int* exit_code) {
  MSG msg;
  // Waiting counts as being inside the pump too, because GetMessageW can deliver sent messages
  // whose handlers run a loop of their own.
  ++g_pump_depth;
  BOOL r = GetMessageW(&msg, nullptr, 0, 0);
  --g_pump_depth;
  if (r == 0 || r == -1) {
    if (exit_code) *exit_code = r == 0 ? static_cast<int>(msg.wParam) : -1;
    return false;
  }
  ++g_pump_depth;
  // A message claimed by PreTranslateMessage is neither translated nor dispatched.
  if (!PreTranslate(&msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  --g_pump_depth;
  // Temporary wrappers may be held by handlers further up a nested loop; only the outermost
  // loop, with nothing left to do, drops them.
  if (g_pump_depth == 0 && !HasPendingWork()) {
    PurgeTemporaries();
    DeleteTempDrawingObjects();
  }
  return true;
}

int RunMessageLoop() {
  int code = 0;
  while (PumpMessage(&code)) {
  }
  // The call that ends the loop returns before its own clean-up, so the wrappers are purged once
  // more here.
  PurgeTemporaries();
  return code;
}

}  // namespace platform::wnd
