// The yardstick of the start-up benchmark: the least an SDL2 program takes to show one painted
// window through the same software framebuffer the client uses (no texture, no GPU). It prints
// the same "startup ..." lines the client prints under PLINOVO_STARTUP_TRACE, then waits for
// the given number of seconds so that its memory can be read, and ends.
//
//   startup_sdl_window [width height [seconds]]
#include <SDL.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

long long Ns(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void Mark(const char* phase) {
  std::fprintf(stderr, "startup %s wall_ns=%lld process_cpu_ns=%lld thread_cpu_ns=%lld\n", phase,
               Ns(CLOCK_REALTIME), Ns(CLOCK_PROCESS_CPUTIME_ID), Ns(CLOCK_THREAD_CPUTIME_ID));
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  Mark("main");
  const int width = argc > 2 ? std::atoi(argv[1]) : 800;
  const int height = argc > 2 ? std::atoi(argv[2]) : 600;
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 0;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "startup_sdl_window: %s\n", SDL_GetError());
    return 1;
  }
  Mark("display attached");
  SDL_Window* window =
      SDL_CreateWindow("startup", 0, 0, width, height, SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
  if (!window) {
    std::fprintf(stderr, "startup_sdl_window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 240, 240, 240));
    SDL_UpdateWindowSurface(window);
  }
  Mark("first window painted");
  const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(seconds) * 1000;
  for (Uint64 now = SDL_GetTicks64(); now < end; now = SDL_GetTicks64()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(end - now)) && event.type == SDL_QUIT) break;
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
