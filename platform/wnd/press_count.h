// How many key and mouse-button presses were injected so far. A watcher that must close on
// any press, wherever it went (a shown tooltip), compares the count with the one it saw
// before. UI thread only.
#pragma once

#include <cstdint>

namespace platform::wnd {
uint32_t PressCount();
}  // namespace platform::wnd
