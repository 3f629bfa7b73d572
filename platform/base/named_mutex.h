// Mutexes in the Windows shape. A named mutex is also the program's way of asking "is another
// copy of me running for this user?", so the name is backed by a lock file:
//
//   <runtime folder>/mutex-<name escaped into one file name>, locked with flock(LOCK_EX|LOCK_NB)
//
// The lock is held for as long as any handle of this process to that name is open; closing the
// last handle, or the process ending in any way, releases it, so no stale lock survives a
// crash. GetLastError() after CreateMutexW is ERROR_ALREADY_EXISTS when another process holds
// the name or this process already has a handle to it, and ERROR_SUCCESS when the mutex is new.
// A handle is returned in both cases; null only when the runtime folder or the lock file cannot
// be had (the caller should treat that like an existing mutex).
//
// Ownership for WaitForSingleObject / ReleaseMutex is counted inside this process only (per
// thread, recursive); another process holding the name does not make a wait block.
// Every function may be called from any thread.
#pragma once

#include <string>

#include "platform/base/kernel_object.h"
#include "platform/base/win_types.h"

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

constexpr DWORD ERROR_NOT_OWNER = 288;

// `security` is ignored (the lock file is always private to the user). A null or empty name
// makes an unnamed mutex that nothing else can find.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initial_owner, LPCWSTR name);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

namespace platform {
// The lock file a mutex of this name uses (for tests and diagnostics); empty without a runtime
// folder.
std::string MutexLockPath(LPCWSTR name);
}  // namespace platform
