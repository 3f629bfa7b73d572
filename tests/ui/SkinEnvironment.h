// Points the program's folder at the build's app folder (where the default site's
// configuration lies) before anything reads it, so the bases find the generated skin.
#pragma once

#include <stdlib.h>

namespace ui_test {
inline const bool kSkinEnvironment = [] {
  setenv("PLINOVO_EXE_DIR", PLINOVO_TEST_APP_DIR, 1);
  return true;
}();
}  // namespace ui_test
