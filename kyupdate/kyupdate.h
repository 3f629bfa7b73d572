// The update library's exported interface: version check and apply, the update download with its
// progress state, MD5 verification of files, resumable "heavy" downloads and the download queue.
//
// Every function has C linkage and returns a value the caller may inspect; nothing throws.
// Text is UTF-16 (WCHAR, char16_t); paths may be written with backslashes or slashes.
//
// Threads: kyupdate_update runs on a thread of its own and reports through kyupdate_percent;
// each heavy download runs on its own thread and calls its callback there; the download queue
// has one worker thread. The other calls run on the caller's thread. The library keeps every
// thread it starts in a list of its own, which a program's list does not see: the program ends
// them with kyupdate_end before its exit handlers run.
#pragma once

#include "platform/base/kernel_object.h"
#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"

#if defined(__GNUC__)
#define KYUPDATE_API __attribute__((visibility("default")))
#else
#define KYUPDATE_API
#endif

extern "C" {

// Update state values returned by kyupdate_percent (0 .. 100 is the download in progress).
enum {
  KYUPDATE_STATE_IDLE = -1,       // no update has run
  KYUPDATE_STATE_READY = 101,     // setup downloaded, verified and recorded
  KYUPDATE_STATE_ERROR = -2,      // bad argument, network, version file, download, digest, registry
  KYUPDATE_STATE_NOT_NEEDED = -3  // the remote version is not newer
};

// Heavy download callback values besides 0 .. 100.
enum { KYUPDATE_HEAVY_FINISHED = 101, KYUPDATE_HEAVY_FAILED = -2 };

// Heavy download actions.
enum {
  KYUPDATE_ACTION_START = 1,  // start or resume
  KYUPDATE_ACTION_STOP = 2,   // stop, wait for the thread and free the download
  KYUPDATE_ACTION_PAUSE = 3,  // stop before the next read until the next start
  KYUPDATE_ACTION_WAIT = 4    // wait until the download's thread has ended
};

// kyupdate_check's result when the recorded setup was verified and newer but the system would
// not start it (not executable, an unknown format, a missing interpreter, a mount without exec,
// no install folder): the record stays for the next check, and the caller tells the user.
enum { KYUPDATE_SETUP_NOT_STARTED = -1 };

// Starts a recorded, verified setup that is newer than the installed version; may end the
// process (exit code 0) once the setup is running. Keeps `name` as the product name that also
// names the registry record and the download folder of kyupdate_update. A null name does nothing.
// 0, or KYUPDATE_SETUP_NOT_STARTED.
KYUPDATE_API int kyupdate_check(const WCHAR* name);

// Starts the update thread on the remote version file at `url`. Outcome via kyupdate_percent.
KYUPDATE_API int kyupdate_update(const WCHAR* url);

// -1 idle, 0 .. 100 downloading, 101 ready, -2 error, -3 no update needed.
KYUPDATE_API int kyupdate_percent(void);

// Non-zero when the file's MD5 equals the 16 bytes of md5.
KYUPDATE_API BOOL kyupdate_check_md5(const WCHAR* file, const unsigned char md5[16]);

// Progress callback of a heavy download, run on the download's thread:
// percent 0 .. 100, 101 finished (file complete and closed), -2 failed.
typedef void (*kyupdate_heavy_callback)(HANDLE download, void* user, int percent);

// Creates a stopped download of url into file (resuming what the file already holds).
// Null when url or file is null. Every returned handle must be released with action 2.
KYUPDATE_API HANDLE kyupdate_download_heavy_new(const WCHAR* url, const WCHAR* file,
                                                kyupdate_heavy_callback callback, void* user);
// One of the KYUPDATE_ACTION_* values; a null handle and unknown actions do nothing.
KYUPDATE_API void kyupdate_download_heavy_action(HANDLE download, unsigned action);

// Download queue: one worker fetches queued downloads in order and posts progress messages
// (wParam = tag, lParam = 0 .. 100, 101 complete, -2 failed) to `window` when it is not null.
KYUPDATE_API void kyupdate_init(void);
KYUPDATE_API BOOL kyupdate_download(const WCHAR* url, const WCHAR* file, HWND window, UINT message,
                                    WPARAM tag);
KYUPDATE_API void kyupdate_fini(void);

// Ends every thread of the library: the update run, the heavy downloads and the queue's worker
// are told to stop (a transfer at its next piece, a download waiting for its start at once; a
// stopped heavy download reports nothing) and are joined, waiting at most limit_ms for them
// together. With 0 it only asks and returns at once. TRUE when none is left. From the first
// call on the library starts no thread: kyupdate_update answers 0, kyupdate_download_heavy_new
// null, kyupdate_init does nothing and kyupdate_download answers FALSE. Handles of heavy
// downloads stay valid until released with action 2. Any thread; may be called again.
KYUPDATE_API BOOL kyupdate_end(unsigned limit_ms);

}  // extern "C"
