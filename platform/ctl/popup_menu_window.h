// A tracked popup menu shown in windows of its own, for programs that present their windows on
// a desktop: install it with SetPopupMenuHook(ShowPopupMenuWindow).
//
// The menu opens at the request's point (kept on the screen, TPM_RIGHTALIGN/TPM_BOTTOMALIGN
// honoured), takes the mouse capture and runs a nested message loop: other windows keep getting
// their posted messages, paints and timers, but mouse and key input goes to the menu. Hovering
// an item lights it and opens its submenu to the side; a click on an enabled command chooses
// it; a click outside every level, Escape on the first level, or a quit request dismisses it
// (the quit request is posted again). Keys: Up and Down move the light, Right or Enter open a
// submenu, Left or Escape close one, Enter chooses. UI thread only.
#pragma once

#include "platform/ctl/menu.h"

namespace platform::ctl {

// The chosen command id, 0 when the menu was dismissed.
UINT ShowPopupMenuWindow(const PopupRequest& request);

}  // namespace platform::ctl
