// Forwarding pages: a small local HTML page that sends the browser on to an address, so that an
// address carrying a session or a sign can be opened without ever appearing in a process's
// arguments (which every local user may read).
//
// Pages live in the per-user runtime folder (runtime_dir.h), are created owner-only (0600) under
// a fresh name that carries the writer's process id, and are removed once the browser has had
// time to read them: a page older than kForwardingPageLifetimeMs on the tick clock goes within a
// second of real time after that (a sweeper thread runs while pages are left), and every page
// this process wrote goes when the process ends normally. Pages left by a copy that ended
// otherwise go at the next start (RemoveLeftoverForwardingPages). Safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

constexpr uint64_t kForwardingPageLifetimeMs = 60000;

// Writes a page that forwards to `url` (an http or https address without blanks or control
// characters) and returns its absolute path; empty when the address is refused or no page can be
// written.
std::string WriteForwardingPage(const std::string& url);
// Removes the pages this process wrote that are older than the lifetime (all of them with
// `all`).
void RemoveForwardingPages(bool all = false);
// Removes the pages whose writer is no longer running, and any page far past its lifetime (by
// its file time), from the runtime folder and from the fresh temporary folders runs made while
// another user held the per-user name (known_folders.h); pages of this process and of running
// copies stay, and only our own regular files go, never through a link. Returns how many went.
// For the program's start.
int RemoveLeftoverForwardingPages();

}  // namespace platform
