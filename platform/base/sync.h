// Locks, events and threads in the Windows shape.
//
// CRITICAL_SECTION is a recursive lock; it must not be copied or moved once in use.
// Events and threads are kernel objects (kernel_object.h): WaitForSingleObject waits for them
// and CloseHandle releases the handle. Waiting on a thread waits for it to end and joins it;
// closing a thread's handle while it runs lets it finish on its own (detached). Closing an
// event while another thread waits on it is a caller error, as on Windows.
// Every function here may be called from any thread.
#pragma once

#include <cstddef>
#include <mutex>

#include "platform/base/kernel_object.h"
#include "platform/base/win_types.h"

struct CRITICAL_SECTION {
  std::recursive_mutex mutex;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(CRITICAL_SECTION* section);
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD spin_count);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);

// 'name' is ignored: events are never shared between processes here.
HANDLE CreateEventW(void* security, BOOL manual_reset, BOOL initial_state, const WCHAR* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

using LPTHREAD_START_ROUTINE = DWORD (*)(void*);
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD STILL_ACTIVE = 259;

// Starts 'start(arg)' on a new thread. CREATE_SUSPENDED is not supported (null handle,
// ERROR_INVALID_PARAMETER). *id receives the thread's GetCurrentThreadId value.
HANDLE CreateThread(void* security, size_t stack_size, LPTHREAD_START_ROUTINE start, void* arg,
                    DWORD flags, DWORD* id);
// STILL_ACTIVE while the thread runs, then its result.
BOOL GetExitCodeThread(HANDLE thread, DWORD* code);
void Sleep(DWORD milliseconds);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

LONG InterlockedIncrement(volatile LONG* value);
LONG InterlockedDecrement(volatile LONG* value);
LONG InterlockedExchange(volatile LONG* target, LONG value);
LONG InterlockedExchangeAdd(volatile LONG* target, LONG value);
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand);
