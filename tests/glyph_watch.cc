#include "tests/glyph_watch.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

namespace plinovo_test {
namespace {

thread_local uint64_t t_rendered = 0;
std::atomic<uint64_t> g_rendered{0};

}  // namespace

uint64_t GlyphsRenderedOnThisThread() { return t_rendered; }
uint64_t GlyphsRenderedEverywhere() { return g_rendered.load(); }

}  // namespace plinovo_test

// FreeType's FT_Render_Glyph(FT_GlyphSlot, FT_Render_Mode), passed on to the library's own.
extern "C" int FT_Render_Glyph(void* slot, int mode) {
  using Fn = int (*)(void*, int);
  static const Fn next = [] {
    void* found = dlsym(RTLD_NEXT, "FT_Render_Glyph");
    if (found == nullptr) abort();  // called, so the library is loaded: it cannot be missing
    return reinterpret_cast<Fn>(found);
  }();
  ++plinovo_test::t_rendered;
  ++plinovo_test::g_rendered;
  return next(slot, mode);
}
