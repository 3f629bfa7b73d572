// The room's timers (all but the chat queue's).
#include "room/core/CChatRoomWnd.h"

void CChatRoomWnd::OnRoomTimer(UINT_PTR id) { (void)id; }
