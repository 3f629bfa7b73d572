// The same-user hand-over between running copies of the program.
//
// While listening, the window layer of each process accepts connections on one Unix socket in
// the per-user runtime folder ("peer-<pid>.sock", see platform/base/runtime_dir.h) and answers
// for its unowned top-level windows by caption. In another process, FindWindowW(nullptr,
// caption) without a local match asks the listening peers and returns a proxy handle for the
// first peer window with that caption. On a proxy:
//
//   IsWindow              true while the peer process lives and still has that window
//   SendMessageW          WM_COPYDATA only: dwData and at most kPeerCopyDataLimit bytes cross;
//                         the peer's UI thread gets a real WM_COPYDATA (wParam 0: the sending
//                         window is not a window there) with its own copy of the bytes, and the
//                         handler's result comes back. Any other message crosses nothing
//                         (0, ERROR_ACCESS_DENIED). No answer within kPeerTimeoutMs gives 0 and
//                         ERROR_TIMEOUT.
//   anything else         not a window of this process (as for a stale handle)
//
// Both ends check that the other end runs as the same user (SO_PEERCRED) and speak a small
// fixed-size framed protocol; a request that is malformed or larger than the limit is refused
// without reaching any window. The data handed to WM_COPYDATA is followed by two zero bytes
// that cbData does not count, so a handler reading a text cannot run past the copy.
//
// Threads: ListenForPeers / StopListeningForPeers and the proxy calls belong to the UI thread.
// A listener thread answers queries from a snapshot of the captions that the UI thread keeps
// up to date, and hands WM_COPYDATA to the UI thread as a posted request, waiting for it.
#pragma once

#include <cstddef>

#include "platform/wnd/wnd_structs.h"

constexpr DWORD ERROR_TIMEOUT = 1460;

namespace platform::wnd {

constexpr size_t kPeerCopyDataLimit = 64 * 1024;
constexpr int kPeerTimeoutMs = 5000;

// Starts the listener (idempotent). False when there is no runtime folder or the socket cannot
// be made; the process then simply cannot be found by peers.
bool ListenForPeers();
// Stops the listener and removes its socket. Also done at process exit.
void StopListeningForPeers();
bool ListeningForPeers();

}  // namespace platform::wnd

namespace platform::wnd::internal {

// The window tree changed in a way that may change what peers can find (a caption, a window
// created or destroyed, an owner or parent changed). UI thread; cheap when not listening.
void PublishCaptions();

bool IsPeerProxy(HWND hwnd);
HWND FindPeerWindow(LPCWSTR caption);
bool PeerWindowAlive(HWND proxy);
LRESULT SendToPeer(HWND proxy, UINT message, WPARAM wparam, LPARAM lparam);
// DispatchMessageW hands over the layer's own posted requests; true when `msg` was one.
bool DispatchPeerRequest(const MSG& msg, LRESULT* result);

}  // namespace platform::wnd::internal
