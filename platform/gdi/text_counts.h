// What the text library has been asked to do so far in this process, counted for tests that
// check work is not done for nothing: each font measured for the first time (a family, size,
// weight and slant) costs the text library a font match over every installed font.
#pragma once

#include <cstdint>

namespace platform::gdi {

// Fonts measured for the first time since the process started; any thread.
uint64_t FontsMeasuredSoFar();

}  // namespace platform::gdi
