// The answers to the room's requests.
#include "room/core/CChatRoomWnd.h"

void CChatRoomWnd::RegisterAnswerHandlers(RoomDispatchTable& table) { (void)table; }
