// HttpGetString: a blocking HTTP GET of a small text resource (version answers, location
// lookups, report pages). Safe on any thread; callers run it on a worker thread, and set the HTTP
// library up (platform::Curl()) on the thread that starts that worker, before it starts. A
// request under way gives up once the program is ending (platform::WorkerThreadsEnding).
#pragma once

#include "platform/base/CString.h"

// The body of a GET answered with a 2xx status; empty on any failure (empty or malformed URL,
// a scheme other than http or https, no connection, another status, a time-out, a body over
// 8 MiB). Redirects are followed, to http and https only, at most five.
//
// The body's bytes come back unchanged except that carriage returns and line feeds are dropped,
// packed two to a UTF-16 unit (low byte first); turn them into text with Utf8ToAnsi or
// AnsiToUtf8 (TextUtil.h).
//
// Connecting may take up to 10 seconds and the whole request up to timeout_ms.
CString HttpGetString(const CString& url, long timeout_ms = 30000);

// The address of `path` under the folder `base`. Under a remote base (any scheme but file, as
// "http://h/fileupdate/") the two are joined with exactly one '/' and every backslash of the
// path becomes '/': a web server knows no other separator. Under a local base (a path, or a
// "file://" address) they are joined with one backslash, as local paths are built. An empty
// base gives the path as it is.
CString JoinAddress(const CString& base, const CString& path);
