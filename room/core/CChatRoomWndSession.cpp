// Entering a room, the room login and keep-alive, and the members entering and leaving.
#include "room/core/CChatRoomWnd.h"

void CChatRoomWnd::RegisterSessionHandlers(RoomDispatchTable& table) { (void)table; }
