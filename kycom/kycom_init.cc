// The library's one-time start-up.
#include <atomic>
#include <string>

#include "kycom/core/usys_log.h"
#include "kycom/kycom.h"
#include "platform/base/known_folders.h"

namespace {
std::atomic<bool> g_first_call{true};
}  // namespace

void kycom_init() {
  if (!g_first_call.exchange(false)) return;
  // The log is written only where the user created an empty "kycom.log" beforehand.
  const std::string documents = platform::DocumentsDir();
  if (documents.empty()) {
    usys_init(nullptr);
    return;
  }
  const std::string path = documents + "/kycom.log";
  usys_init(path.c_str());
}
