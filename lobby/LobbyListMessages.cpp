/*
 * Turns a message kind back into the type its payload was allocated as, since an LPARAM carries no
 * type; the queue's freer just drops the message number and forwards.
 */
#include "lobby/LobbyListMessages.h"

#include "client/HostText.h"
#include "ui/TreeItemData.h"

void FreeLobbyListPayload(WPARAM kind, LPARAM payload) {
  if (payload == 0) return;
  switch (kind) {
    case kLobbyListZone:
      delete reinterpret_cast<ZoneLink*>(payload);
      break;
    case kLobbyListSearch:
      FreeHostText(payload);
      break;
    case kLobbyListTreeLink:
      delete reinterpret_cast<TreeItemData*>(payload);
      break;
    default:
      break;
  }
}

void FreeQueuedLobbyList(UINT, WPARAM kind, LPARAM payload) { FreeLobbyListPayload(kind, payload); }
