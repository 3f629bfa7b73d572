// One lock for starting and stopping SDL2 audio.
//
// SDL2 counts the users of its audio subsystem without a lock of its own, and starting its audio
// driver from two threads at once breaks its state. The machine's devices are listed on a worker
// at start while a window's thread may open a sound or a microphone, so every
// SDL_InitSubSystem / SDL_QuitSubSystem / SDL_AudioInit / SDL_AudioQuit of audio here is made
// with this lock held. Held only around those calls and the listing that goes with them; never
// while waiting for anything else.
#pragma once

#include <mutex>

namespace platform::media {

std::mutex& SdlAudioLock();

}  // namespace platform::media
