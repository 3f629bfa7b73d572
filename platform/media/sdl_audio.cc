#include "platform/media/sdl_audio.h"

namespace platform::media {

std::mutex& SdlAudioLock() {
  // Never destroyed: the start-up worker may still hold it while the program ends.
  static auto* lock = new std::mutex;
  return *lock;
}

}  // namespace platform::media
