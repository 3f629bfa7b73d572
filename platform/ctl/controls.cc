/*
 * Registers the five base control classes, then runs the registrars that other control groups have
 * added to a shared list.
 */
#include "platform/ctl/controls.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<void (*)()>& Registrars() {
  static auto* list = new std::vector<void (*)()>;
  return *list;
}
}  // namespace

namespace platform::ctl {

void RegisterBasicControls() {
  RegisterButtonClass();
  RegisterStaticClass();
  RegisterEditClass();
  RegisterListBoxClass();
  RegisterToolTipClass();
}

// Null and duplicate registrars are dropped; one added after initialisation runs only at the next
// InitCommonControlsEx call.
void AddControlRegistrar(void (*registrar)()) {
  auto& list = Registrars();
  if (registrar && std::find(list.begin(), list.end(), registrar) == list.end())
    list.push_back(registrar);
}

}  // namespace platform::ctl

void InitCommonControls() { InitCommonControlsEx(nullptr); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
  platform::ctl::RegisterBasicControls();
  for (auto* r : Registrars()) r();
  return TRUE;
}
