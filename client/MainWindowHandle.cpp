/*
 * Keeps one window handle in an atomic; the release store pairs with the acquire load.
 */
#include "client/MainWindowHandle.h"

#include <atomic>

namespace {
std::atomic<HWND> g_main_hwnd{nullptr};
}  // namespace

HWND MainWindowHandle() { return g_main_hwnd.load(std::memory_order_acquire); }

void SetMainWindowHandle(HWND main) { g_main_hwnd.store(main, std::memory_order_release); }
