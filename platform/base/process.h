// Starting outside programs, listing running processes, and opening web links.
//
// Programs start through posix_spawn with an argument vector: no shell ever parses a command
// line, so arguments arrive verbatim. The child gets default signal handling and an empty
// signal mask; descriptors the program opened close-on-exec stay closed. Every child is reaped
// by a detached waiter thread, so none is left a zombie. Tests install a spawn hook that
// records the request instead of starting anything. All functions are safe from any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct SpawnResult {
  int error;  // 0, or the errno value of the failure (ENOENT for a missing program)
  int pid;    // valid when error is 0
};

// 'program' is a native path (no search along $PATH); 'args' are argv[1..]. An empty
// 'working_dir' keeps the current folder.
SpawnResult SpawnProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& working_dir = {});

using SpawnHook = std::function<SpawnResult(const std::string&, const std::vector<std::string>&,
                                            const std::string&)>;
// A non-empty hook receives every SpawnProcess call instead of the system; empty removes it.
void SetSpawnHook(SpawnHook hook);

struct ProcessInfo {
  int pid;
  std::string name;  // the executable's file name (or the kernel's short name when unreadable)
  std::string exe;   // the executable's full path; empty when we may not read it
};
std::vector<ProcessInfo> ListProcesses();

// Opens an http or https URL with xdg-open (found along $PATH) through SpawnProcess. Any other
// scheme, and URLs with blanks or control characters, are refused (false).
bool OpenUrlInBrowser(const std::string& url);

// The same, telling why a URL was not opened: refused as not a web address, or no desktop
// opener could be started (none installed).
enum class BrowserOpening { kOpened, kNotWebAddress, kNoBrowser };
BrowserOpening OpenUrlInBrowserWithReason(const std::string& url);
// The same through a forwarding page (forwarding_page.h): xdg-open gets the page's path, so the
// URL (with a session or a sign in it) never appears in any process's arguments. A page that
// cannot be written counts as no browser.
BrowserOpening OpenUrlInBrowserPrivately(const std::string& url);

// Shows an existing folder in the desktop's file manager: xdg-open with the folder's absolute
// path as its one argument. Anything but an absolute path to an existing folder is refused
// (false), so a file is never opened or run this way.
bool OpenFolderInFileManager(const std::string& native_dir);

}  // namespace platform
