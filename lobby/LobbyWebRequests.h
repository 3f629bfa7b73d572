// LobbyWebRequests: the room's two short web requests the lobby runs for it on a worker
// (LobbyWorkers): adding the current room to the user's favourites and exchanging points. Each
// reads one decimal number from the site and posts it to the lobby window through the worker's
// mailbox; the lobby hands it on to the room on its own thread. The messages carry plain numbers,
// so a message that never arrives leaves nothing behind.
#pragma once

#include <cstdint>

#include "client/LobbyWebAddress.h"
#include "lobby/LobbyWorkers.h"
#include "platform/base/CString.h"
#include "platform/wnd/wnd_messages.h"

// Worker -> lobby window: (0, the site's number) of a favourite request.
constexpr UINT WM_LOBBY_FAVOURITE_DONE = WM_APP + 0x173;
// Worker -> lobby window: (the amount asked for, the site's number) of a points exchange.
constexpr UINT WM_LOBBY_POINTS_DONE = WM_APP + 0x177;

// The site's answer (bytes as HttpGetString hands them over) read as a decimal number; 0 when
// it is empty or not numeric.
int32_t ReadAnswerNumber(const CString& raw_answer);

// The amount of an exchange address: the number after its "score=" (0 without one).
int32_t ScoreOfAddress(const CString& address);

// The workers' jobs. `address` is the request without its GUID; an empty address or one that
// begins with "0" asks nothing and reports nothing. A failed request reports 0.
void RunFavouriteRequest(const CString& address, WorkerMailbox& mailbox,
                         long timeout_ms = kLobbyRequestTimeoutMs);
void RunPointsRequest(const CString& address, WorkerMailbox& mailbox,
                      long timeout_ms = kLobbyRequestTimeoutMs);
