// One lock for starting and stopping SDL2's subsystems.
//
// SDL2 counts the users of each subsystem (and of the event system that video and audio both
// start) without a lock of its own. The desktop starts and stops video on the window thread
// while sound devices are opened and closed on worker threads, so every SDL_InitSubSystem /
// SDL_QuitSubSystem / SDL_Quit in the program is made with this lock held. So is every
// SDL_SetHint / SDL_ResetHint: SDL's hint list has no lock either, and the audio worker sets the
// audio driver hint while it starts audio (sdl_audio.h).
#pragma once

#include <mutex>

namespace platform {

// Never destroyed: a worker may still hold it while the program ends.
std::timed_mutex& SdlSubsystemLock();

}  // namespace platform
