/*
 * Supplies the base Wait, which fails with ERROR_INVALID_HANDLE unless a derived object overrides
 * it, and turns the two Windows-shaped calls into a delete and a virtual Wait after ruling out
 * both invalid handle values.
 */
#include "platform/base/kernel_object.h"

namespace platform {

KernelObject::~KernelObject() = default;

DWORD KernelObject::Wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

}  // namespace platform

namespace {
bool IsUsable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
}  // namespace

BOOL CloseHandle(HANDLE handle) {
  if (!IsUsable(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete handle;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (!IsUsable(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return handle->Wait(milliseconds);
}
