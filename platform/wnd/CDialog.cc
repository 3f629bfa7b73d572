#include "platform/wnd/CDialog.h"

#include <unordered_map>

namespace {

std::unordered_map<UINT, DialogTemplate>& Templates() {
  static auto* t = new std::unordered_map<UINT, DialogTemplate>;
  return *t;
}

constexpr int kBaseX = 6;
constexpr int kBaseY = 13;

}  // namespace

void RegisterDialogTemplate(UINT id, const DialogTemplate& tmpl) { Templates()[id] = tmpl; }

BOOL MapDialogRect(HWND, RECT* rect) {
  if (!rect) return FALSE;
  rect->left = rect->left * kBaseX / 4;
  rect->right = rect->right * kBaseX / 4;
  rect->top = rect->top * kBaseY / 8;
  rect->bottom = rect->bottom * kBaseY / 8;
  return TRUE;
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
END_MESSAGE_MAP()

CDialog::CDialog() = default;
CDialog::CDialog(UINT template_id, CWnd* parent)
    : m_nIDTemplate(template_id), m_pParentWnd(parent) {}
CDialog::~CDialog() = default;

BOOL CDialog::CreateDialogWindow(HWND owner) {
  DialogTemplate t;
  auto it = Templates().find(m_nIDTemplate);
  if (it != Templates().end()) t = it->second;
  RECT r{t.x, t.y, t.x + t.cx, t.y + t.cy};
  MapDialogRect(nullptr, &r);
  if (owner && !(t.style & WS_CHILD)) {
    POINT o{0, 0};
    ::ClientToScreen(owner, &o);
    r = RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
  }
  if (!CreateEx(t.ex_style, platform::wnd::DialogClassName(), t.caption, t.style & ~WS_VISIBLE,
                r.left, r.top, r.right - r.left, r.bottom - r.top, owner, nullptr, nullptr))
    return FALSE;
  HWND self = m_hWnd;
  // WM_INITDIALOG answering TRUE puts the focus on the first control, as on Windows. The focus
  // would activate the dialog: one made hidden (a popup that comes on its own later, a picker
  // made with its window) takes it when it is first activated instead (the dialog procedure
  // focuses its first control then), so that making it leaves the user's window active.
  if (SendMessage(WM_INITDIALOG, 0, 0) && IsWindow(self) && (t.style & WS_VISIBLE)) {
    HWND first = GetNextDlgTabItem(self, nullptr, FALSE);
    ::SetFocus(first ? first : self);
  }
  if (!IsWindow(self)) return FALSE;
  if (t.style & DS_CENTER) CenterWindow();
  return TRUE;
}

BOOL CDialog::Create(UINT template_id, CWnd* parent) {
  m_nIDTemplate = template_id;
  if (parent) m_pParentWnd = parent;
  m_bModal = false;
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!CreateDialogWindow(owner)) return FALSE;
  auto it = Templates().find(m_nIDTemplate);
  if (it != Templates().end() && (it->second.style & WS_VISIBLE)) ShowWindow(SW_SHOWNORMAL);
  return TRUE;
}

INT_PTR CDialog::DoModal() {
  HWND owner = m_pParentWnd ? ::GetAncestor(m_pParentWnd->m_hWnd, GA_ROOT) : ::GetActiveWindow();
  if (owner && !IsWindow(owner)) owner = nullptr;
  // The window the user was working in when the dialog came up; it gets the keyboard back when
  // the dialog goes, even when the dialog belongs to another window (a box of the main window
  // raised by a login dialog of its own).
  const HWND was_active = ::GetActiveWindow();
  const bool reenable = owner && ::IsWindowEnabled(owner);
  if (reenable) ::EnableWindow(owner, FALSE);
  m_nModalResult = -1;
  m_bModal = true;
  m_bEnded = false;
  if (!CreateDialogWindow(owner)) {
    if (reenable) ::EnableWindow(owner, TRUE);
    m_bModal = false;
    return -1;
  }
  HWND self = m_hWnd;
  if (!m_bEnded) ShowWindow(SW_SHOWNORMAL);
  while (!m_bEnded && IsWindow(self)) {
    MSG msg;
    BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0) {
      // The application is quitting: leave the dialog and let the outer loop see the quit.
      platform::wnd::RepostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (r == -1) break;
    if (!platform::wnd::PreTranslate(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (IsWindow(self))
    ::SetWindowPos(self, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
  if (reenable && IsWindow(owner)) ::EnableWindow(owner, TRUE);
  if (was_active && was_active != self && IsWindow(was_active) && ::IsWindowVisible(was_active) &&
      ::IsWindowEnabled(was_active))
    ::SetActiveWindow(was_active);
  else if (reenable && IsWindow(owner))
    ::SetActiveWindow(owner);
  if (IsWindow(self) && m_hWnd == self) DestroyWindow();
  m_bModal = false;
  return m_nModalResult;
}

void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  m_bEnded = true;
  if (m_hWnd) {
    ::EndDialog(m_hWnd, result);
    if (m_bModal) PostMessage(WM_NULL);  // wakes the modal loop
  }
}

BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (!msg || !m_hWnd) return FALSE;
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST)
    return IsDialogMessageW(m_hWnd, msg);
  return FALSE;
}

void CDialog::SetDefID(UINT id) { SendMessage(DM_SETDEFID, id, 0); }
DWORD CDialog::GetDefID() { return static_cast<DWORD>(SendMessage(DM_GETDEFID, 0, 0)); }

void CDialog::NextDlgCtrl() const {
  HWND next = GetNextDlgTabItem(m_hWnd, ::GetFocus(), FALSE);
  if (next) ::SetFocus(next);
}

void CDialog::PrevDlgCtrl() const {
  HWND prev = GetNextDlgTabItem(m_hWnd, ::GetFocus(), TRUE);
  if (prev) ::SetFocus(prev);
}

void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control) ::SetFocus(control->m_hWnd);
}
