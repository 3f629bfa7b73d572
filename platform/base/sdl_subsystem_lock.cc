/*
 * Hands every caller one timed mutex, made on the first call.
 */
#include "platform/base/sdl_subsystem_lock.h"

namespace platform {

std::timed_mutex& SdlSubsystemLock() {
  static auto* lock = new std::timed_mutex;
  return *lock;
}

}  // namespace platform
