// Where a chat dialog's skinned child goes: its skin place, measured from the top left of the
// dialog's client area.
#pragma once

#include "platform/wnd/CWnd.h"
#include "ui/ButtonSkin.h"

inline void PlaceAtSkin(CWnd& child, const RECT& client, const ButtonSkin& skin) {
  child.MoveWindow(client.left + skin.x, client.top + skin.y, skin.width, skin.height, TRUE);
}
