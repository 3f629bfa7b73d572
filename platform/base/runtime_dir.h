// The per-user runtime folder: where named mutexes keep their lock files and where the window
// layer listens for same-user peers.
//
//   $PLINOVO_RUNTIME_DIR      when set (tests give each run its own folder)
//   $XDG_RUNTIME_DIR/plinovo  otherwise, created with mode 0700
//   the per-user temporary folder (known_folders.h) when there is no XDG runtime folder
//
// The folder returned is a real directory owned by us and closed to everyone else; a folder
// that is a link or belongs to someone else is refused. Empty when no such folder can be had.
// Safe from any thread as long as nobody changes the environment at the same time.
#pragma once

#include <string>

namespace platform {

// With `create` false nothing is made: the folder is returned only when it already exists as
// required (for callers that merely look for what others left there).
std::string RuntimeDir(bool create = true);

}  // namespace platform
