/*
 * Creates the media dialog through an installed function pointer, so its caller needs only the
 * interface.
 */
#include "client/RoomMediaDialog.h"

namespace {
RoomMediaDialogFactory g_factory = nullptr;
}  // namespace

void SetRoomMediaDialogFactory(RoomMediaDialogFactory factory) { g_factory = factory; }

std::unique_ptr<IRoomMediaDialog> CreateRoomMediaDialog() {
  return g_factory != nullptr ? g_factory() : nullptr;
}
