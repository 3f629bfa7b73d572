// A plug-in for the host tests: it records every call and, like a real plug-in, takes the heap
// arguments of what it accepts (and frees them), or refuses a message (SendCommand returns 0)
// so that the host must free them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/IplugIns.h"
#include "platform/base/CString.h"

namespace app_test {

struct PluginCall {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  CString text;  // the heap text it carried, when it carried one
};

class RecordingPlugin : public IplugIns {
 public:
  explicit RecordingPlugin(int type) : type_(type) {}
  ~RecordingPlugin() override;

  void MoveWindow(const RECT& rect, BOOL) override { last_rect = rect; }
  void ShowWindow(int show_command) override { shows.push_back(show_command); }
  void Destroy() override;
  LRESULT SendCommand(UINT message, WPARAM wparam, LPARAM lparam) override;
  void SetHostCallback(HostCallback callback) override { this->callback = callback; }

  int type_;
  bool refuse = false;
  std::vector<PluginCall> calls;
  std::vector<int> shows;
  HostCallback callback = nullptr;
  RECT last_rect{};
  // Called with each command as it comes (a test passing some on to a real window).
  std::function<void(const PluginCall&)> on_command;
};

// What the factories made; the pointers stay valid until the plug-ins are deleted (then null).
struct PluginLog {
  RecordingPlugin* lobby = nullptr;
  RecordingPlugin* room = nullptr;
  std::vector<std::string> events;  // "create lobby", "destroy room", ...
  bool refuse_lobby = false;
  bool refuse_room = false;
};
PluginLog& Plugins();
// Registers the recording factories for types 0 and 1 (and forgets earlier ones).
void RegisterRecordingPlugins(bool with_room = true);

}  // namespace app_test
