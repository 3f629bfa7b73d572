/*
 * Holds the installed factory in a plain pointer; installing another affects only dialogs created
 * later.
 */
#include "client/OptionsDialog.h"

namespace {
OptionsDialogFactory g_factory = nullptr;
}  // namespace

void SetOptionsDialogFactory(OptionsDialogFactory factory) { g_factory = factory; }

std::unique_ptr<IOptionsDialog> CreateOptionsDialog() {
  return g_factory != nullptr ? g_factory() : nullptr;
}
