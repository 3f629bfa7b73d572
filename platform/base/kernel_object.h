// HANDLE: the one handle type of the layer. Events, threads and search handles are all kernel
// objects; WaitForSingleObject and CloseHandle work on any of them through the virtual
// interface below, so code written against Windows handles keeps one type for all of them.
//
// Ownership: the HANDLE owns its object; CloseHandle releases it exactly once. An object that
// other threads still use internally (a running thread) keeps its shared state alive by itself.
#pragma once

#include <cstdint>

#include "platform/base/win_types.h"

namespace platform {

class KernelObject {
 public:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  virtual ~KernelObject();

  // WAIT_OBJECT_0 when signalled within 'ms' (INFINITE waits for ever), WAIT_TIMEOUT, or
  // WAIT_FAILED for objects that cannot be waited on.
  virtual DWORD Wait(DWORD ms);
};

}  // namespace platform

using HANDLE = platform::KernelObject*;

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Null and INVALID_HANDLE_VALUE give FALSE with ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
