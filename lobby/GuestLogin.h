// The guest login's web request: the site hands out a guest account as
// <root><user id=".." pwd=".."/></root> (UTF-8) at the address of the URL-table entry
// "loginurl". The request runs on a lobby worker and reports the account to the lobby window
// with WM_LOBBY_LOGIN_WITH (heap texts the lobby frees).
#pragma once

#include "client/LobbyWebAddress.h"
#include "lobby/LobbyWorkers.h"
#include "platform/base/CString.h"

// The whole request is bounded by this (connecting included).
constexpr long kGuestRequestTimeoutMs = kLobbyRequestTimeoutMs;

// The request address: `base` + "&guid=" + a fresh GUID, percent-encoded. Empty when `base` is
// empty or begins with "0" (the site turned guest logins off).
CString GuestInfoAddress(const CString& base);

// Reads the id and password of a guest answer (already decoded text). False when the answer is
// not XML, has no "root/user" element, or either attribute is missing or empty. Longer values
// are cut to 25599 characters.
bool ParseGuestAnswer(const CString& answer, CString* id, CString* password);

// The worker's job: requests `address`, parses the answer and posts WM_LOBBY_LOGIN_WITH with
// heap copies of id and password; a failed request or an unusable answer posts it with both
// null (the attempt is over); a closed mailbox takes nothing (and nothing stays allocated).
void RunGuestInfoRequest(const CString& address, WorkerMailbox& mailbox,
                         long timeout_ms = kGuestRequestTimeoutMs);
// The queue's freer of a posted WM_LOBBY_LOGIN_WITH: frees both texts.
void FreeQueuedLoginWith(UINT message, WPARAM id_text, LPARAM password_text);
