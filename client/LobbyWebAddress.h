// LobbyWebAddress: the addresses the lobby builds for the site's web pages and short web
// requests (session id, page sign, GUID, room search), and opening a page in the user's web
// browser. Pure text functions, safe on any thread, except OpenWebPage (any thread too, but it
// starts a process).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/CString.h"
#include "platform/base/process.h"

// Every short web request of the lobby is bounded by this (connecting included).
constexpr long kLobbyRequestTimeoutMs = 10000;

// The session id as two lower-case hexadecimal digits per byte, in order; empty for no bytes.
CString SessionIdHex(const std::vector<uint8_t>& session_id);

// The page sign: MD5 hex of the 32 session-id characters followed by the MD5 hex of the password
// in the ANSI code page (GBK). The site checks it with the same two digests.
CString PageSignOf(const CString& session_hex, const CString& password);
// base + session id + "&sign=" + the page sign.
CString SignedPageAddress(const CString& base, const CString& session_hex, const CString& password);

// A fresh GUID, percent-encoded for a query value.
CString EncodedGuid();
// address + "&sessionId=" + session id + "&guid=" + a fresh GUID.
CString WithSessionAndGuid(const CString& address, const CString& session_hex);
// The address of a short background request: base + "&guid=" + a fresh GUID. Empty when base is
// empty or begins with "0" (the site turned that request off).
CString LobbyRequestAddress(const CString& base);

// The room search of the zone panel's search box. Spaces are removed; a text of decimal digits
// searches that room number ("roomidx="), anything else the room name, converted to the ANSI
// code page and percent-encoded ("ac=ls&roomname=").
CString RoomSearchAddress(const CString& base, const CString& session_hex,
                          const CString& search_text);

// The text percent-encoded as a query value (through the ANSI code page, as the site reads it).
CString EncodeQueryValue(const CString& text);

// True for an address that starts with "http://" or "https://" (letter case ignored).
bool IsWebAddress(const CString& address);

// Opens an http or https address in the user's web browser through an owner-only forwarding
// page, so that the address (which may carry the session id and a sign) never appears in a
// process's arguments. Anything else (a local file, a program, another scheme, an empty text) is
// refused with a log line that leaves the address out; a machine with no desktop opener gets a
// log line that says so. The result tells the three apart.
platform::BrowserOpening OpenWebPage(const CString& address);
