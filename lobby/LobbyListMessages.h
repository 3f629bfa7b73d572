// The zone list panel's message to the lobby window (posted, never sent).
//
// Each kind carries its own heap payload. Once the message is posted the lobby window owns the
// payload and frees it with FreeLobbyListPayload when it has handled the message. It is posted
// with FreeQueuedLobbyList as its freer (platform/wnd/posted_records.h): a refused post frees
// it at once, and so does the queue for a message still waiting when the window goes.
#pragma once

#include <cstdint>

#include "platform/base/CString.h"
#include "platform/base/win_types.h"

constexpr UINT WM_LOBBY_LIST = 1133;

enum LobbyListKind : WPARAM {
  kLobbyListZone = 0,       // lParam: new ZoneLink (the clicked zone)
  kLobbyListSearch = 1,     // lParam: NewHostText(the search text)
  kLobbyListTreeLink = 2,   // lParam: new TreeItemData (a copy of the clicked link item)
  kLobbyListLobbyPage = 3,  // lParam: 0
};

struct ZoneLink {
  uint32_t id = 0;
  CString address;
};

// Frees the payload of any kind; a null payload or an unknown kind frees nothing.
void FreeLobbyListPayload(WPARAM kind, LPARAM payload);

// The queue's freer of a posted WM_LOBBY_LIST.
void FreeQueuedLobbyList(UINT message, WPARAM kind, LPARAM payload);
