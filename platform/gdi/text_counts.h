// What the text library has been asked to do so far in this process, counted for tests that
// check work is not done for nothing: each font measured for the first time (a family, size,
// weight and slant) costs the text library a font match over every installed font; each line
// rasterised (drawn for the first time, or again once its mask was let go) costs it the glyphs'
// outlines.
#pragma once

#include <cstdint>

namespace platform::gdi {

// Fonts measured for the first time since the process started; any thread.
uint64_t FontsMeasuredSoFar();
// Lines of text rasterised since the process started; any thread.
uint64_t LinesRasterisedSoFar();

}  // namespace platform::gdi
