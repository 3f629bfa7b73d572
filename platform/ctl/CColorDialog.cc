#include "platform/ctl/CColorDialog.h"

#include <utility>

namespace {

platform::ctl::ColorDialogHook& Hook() {
  static auto* hook = new platform::ctl::ColorDialogHook;
  return *hook;
}

}  // namespace

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent)
    : m_color(initial), m_flags(flags), m_pParent(parent) {}

INT_PTR CColorDialog::DoModal() {
  if (!Hook()) return IDCANCEL;
  const HWND owner = m_pParent != nullptr ? m_pParent->m_hWnd : nullptr;
  const bool disable = owner != nullptr && ::IsWindowEnabled(owner);
  if (disable) ::EnableWindow(owner, FALSE);
  auto hook = Hook();  // the hook may replace itself while it runs
  const std::optional<COLORREF> chosen = hook({owner, m_color});
  if (disable && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
  if (!chosen) return IDCANCEL;
  m_color = *chosen;
  return IDOK;
}

namespace platform::ctl {
void SetColorDialogHook(ColorDialogHook hook) { Hook() = std::move(hook); }
}  // namespace platform::ctl
