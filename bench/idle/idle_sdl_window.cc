// The yardstick of the idle benchmark: the least an SDL2 program with one window costs while
// nothing happens. It opens a window, draws it once and waits for events until the given
// number of seconds has passed.
//
//   idle_sdl_window <seconds>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "idle_sdl_window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("idle", 100, 100, 800, 600, SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
  if (!window) {
    std::fprintf(stderr, "idle_sdl_window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 240, 240, 240));
    SDL_UpdateWindowSurface(window);
  }
  const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(seconds) * 1000;
  for (Uint64 now = SDL_GetTicks64(); now < end; now = SDL_GetTicks64()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(end - now)) && event.type == SDL_QUIT) break;
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
