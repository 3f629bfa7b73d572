// The IP location lookup: a short-lived worker thread turns an address into a place name by
// fetching the site's IP location page, and posts one line, "label(place)", to the room window
// (WM_ROOM_SYSTEM_TEXT, a heap text the room frees and escapes).
//
// Threads: StartIpLookup runs on the UI thread and captures everything the worker needs (the
// room's window handle, the page address, the marker texts); the worker then reads only its own
// request and reaches the room only by posting. A room window destroyed meanwhile makes the post
// fail, and the worker frees the text. Each fetch is bounded in time.
#pragma once

#include <memory>

#include "platform/base/CString.h"
#include "platform/base/win_handles.h"

struct IpLookupRequest {
  CString ipText;       // the address to look up
  CString label;        // put in front of the place in the line
  CString urlTemplate;  // the page's address with one "%s" for the address
  HWND room = nullptr;  // where the line goes
  CString marker;       // the text that precedes the place (string 10184)
  CString notFound;     // the place when none is found (string 10185)
  long timeoutMs = 10000;
  unsigned pauseMs = 200;  // between the continuation fetches
};

// True when `text` is an IPv4 or IPv6 address text, the only thing that goes into the page's
// address.
bool IsIpAddressText(const CString& text);

// The place in `page`: the text after `marker` up to the next "</li>"; empty when either is
// missing.
CString IpPlaceInPage(const CString& page, const CString& marker);

// The worker: at most four fetches (the first page, then up to three continuations), then the
// post. Owns `request` and frees it. Returns 0.
unsigned long IpLocationWorker(IpLookupRequest* request);

// Fills the marker texts and the room's window handle when they are empty, and runs the worker
// on a detached thread. False (the request freed) when no thread could start.
bool StartIpLookup(std::unique_ptr<IpLookupRequest> request, HWND room);

// Workers still running (tests wait for them).
int IpLookupsRunning();
