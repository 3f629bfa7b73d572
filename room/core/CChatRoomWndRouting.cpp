// The room window's own messages: commands of its views, panels and dialogs and of the host.
#include "room/core/CChatRoomWnd.h"

bool CChatRoomWnd::RouteWindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  (void)message;
  (void)wparam;
  (void)lparam;
  (void)result;
  return false;
}
