// Entry point of the client: the crash handler is already in place (CrashHandlerInstall.cpp);
// the compiled-in plug-ins are registered, the desktop presenter attached when there is a
// display, and the application object runs.
#include "app/CZarvelApp.h"
#include "app/ClientPlugins.h"
#include "platform/present/present.h"
#include "room/RoomPlugin.h"

int main(int argc, char** argv) {
  RegisterClientPlugins();
  RegisterRoomPlugin();
  RegisterHostRecordFreers();
  platform::present::Attach();  // headless (and false) without a display
  CZarvelApp app;
  const int code = AfxWinMain(app, argc, argv);
  platform::present::Detach();
  return code;
}
