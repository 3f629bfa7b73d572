// Horn, temporary-bulletin and short-message lines of the chat views.
#include "room/core/CChatRoomWnd.h"

void CChatRoomWnd::ShowHornLine(const gep_msg_272&, const ChatLineContext&) {}

void CChatRoomWnd::ShowTempBulletinLine(const gep_msg_272&, const ChatLineContext&) {}

void CChatRoomWnd::ShowShortMessageLine(const gep_msg_272&, const ChatLineContext&) {}
