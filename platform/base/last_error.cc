// The last-error code is per thread, as callers read it right after the failing call.
#include "platform/base/win_types.h"

namespace {
thread_local DWORD last_error = ERROR_SUCCESS;
}  // namespace

DWORD GetLastError() { return last_error; }
void SetLastError(DWORD code) { last_error = code; }
