// The yardstick of the start-up benchmark: the least an SDL2 program takes to show one painted
// window through the same software framebuffer the client uses (no texture, no GPU). It prints
// the same "startup ..." lines the client prints under PLINOVO_STARTUP_TRACE, then waits for
// the given number of seconds so that its memory can be read, and ends.
//
// Built with STARTUP_DRAW_TEXT it is the benchmark's text floor (startup_sdl_text_window): the
// same window with one line of the lobby's kind of text (Chinese and Latin, the client's
// fallback face) drawn into it through the text stack the client uses (pango on cairo,
// fontconfig, FreeType, harfbuzz), linked as the client links it. What it costs beyond the plain
// window is what any program pays at start to show text with those libraries.
//
//   startup_sdl_window [width height [seconds]]
#include <SDL.h>
#include <time.h>
#ifdef STARTUP_DRAW_TEXT
#include <pango/pangocairo.h>
#endif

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

#ifdef STARTUP_DRAW_TEXT
// One line of text at the top left of the window's 32-bit surface.
void DrawText(SDL_Surface* surface) {
  cairo_surface_t* target = cairo_image_surface_create_for_data(
      static_cast<unsigned char*>(surface->pixels), CAIRO_FORMAT_RGB24, surface->w, surface->h,
      surface->pitch);
  cairo_t* cr = cairo_create(target);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("WenQuanYi Micro Hei 9");
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, "欢乐大厅 Plinovo 登录", -1);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, 8, 8);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
}
#endif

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
#ifdef STARTUP_DRAW_TEXT
    if (surface->format->BytesPerPixel != 4) {
      std::fprintf(stderr, "startup_sdl_window: no 32-bit window surface\n");
      return 1;
    }
    DrawText(surface);
#endif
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
