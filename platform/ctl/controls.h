// The base control classes ("Button", "Static", "Edit", "ListBox", "tooltips_class32"):
// registration. Controls are models with minimal painting: they keep the state the Windows
// controls keep, answer the same messages and send the same notifications; the skinned
// subclasses of the client paint themselves (owner-draw or their own WM_PAINT).
//
// The class wrappers (CButton, CStatic, ...) register the classes on first use; code that
// creates controls with CreateWindowExW calls InitCommonControls first, as on Windows.
// UI thread only.
#pragma once

#include "platform/ctl/ctl_constants.h"
#include "platform/wnd/wnd.h"

struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
constexpr DWORD ICC_STANDARD_CLASSES = 0x00004000;

// Registers every base control class and whatever other control groups added themselves
// with platform::ctl::AddControlRegistrar. Always TRUE.
void InitCommonControls();
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

namespace platform::ctl {
// Each is idempotent.
void RegisterButtonClass();
void RegisterStaticClass();
void RegisterEditClass();
void RegisterListBoxClass();
void RegisterToolTipClass();
void RegisterBasicControls();
// Other control libraries (combo box, list view...) add their registration here so that
// InitCommonControlsEx covers them too.
void AddControlRegistrar(void (*registrar)());
}  // namespace platform::ctl
