// Tests make lobbies and rooms without the program's entry function; they get the dialogs that
// function installs (the options dialog the lobby opens, the rooms' media dialog) before any
// test runs.
#include "app/ClientPlugins.h"

namespace {

const bool g_dialogs_installed = [] {
  RegisterClientDialogs();
  return true;
}();

}  // namespace
