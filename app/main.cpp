// Entry point of the client: the crash handler is already in place (CrashHandlerInstall.cpp);
// the heap policy keeps picture-sized blocks out of the long-lived heap, the compiled-in
// plug-ins are registered, the desktop presenter attached when there is a display (popup menus,
// message boxes and tooltips then show on it too), and the application object runs. The
// machine's audio devices are asked for once the first window has been painted (they are
// listed on a worker: a sound server that does not answer must not hold the start, and the
// listing's CPU time is not spent before the first window shows); until then, as while they
// are listed, there are none and the software mixer stands in.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>

#include "app/CLobbyDlg.h"
#include "app/CZarvelApp.h"
#include "app/ClientPlugins.h"
#include "app/LibraryThreads.h"
#include "app/StopSignals.h"
#include "platform/base/background_file_writer.h"
#include "platform/base/forwarding_page.h"
#include "platform/base/heap_policy.h"
#include "platform/base/program_end.h"
#include "platform/base/startup_trace.h"
#include "platform/base/thread_cpu_clock.h"
#include "platform/ctl/message_box_window.h"
#include "platform/ctl/popup_menu_window.h"
#include "platform/ctl/tooltip_window.h"
#include "platform/media/machine_audio.h"
#include "platform/present/present.h"

int main(int argc, char** argv) {
  // A stop from the desktop or a terminal ends the program as its exit button does: its
  // handlers are in place from before the first initialiser (StopSignalsFirst.cpp; this call
  // then does nothing), and one that comes before the watcher runs waits for it.
  InstallStopSignals();
  platform::ApplyHeapPolicy();
  WatchStopSignals(CLobbyDlg::kQuitCode);
  EndLibraryThreadsWithTheProgram();
  platform::base::StartupMark("main");
  // Settings are saved from the window thread's handlers: the disk is waited for on the file
  // writer's thread, and the program's end (a stop signal's included) lets the saves finish.
  platform::SaveSettingsInBackground(true);
  RegisterClientPlugins();
  RegisterRoomPlugin();
  RegisterClientDialogs();
  platform::base::StartupMark("plugins registered");
  // Headless (and false) without a display; on a display popup menus and message boxes show
  // in windows of their own, and tooltip controls show their tips.
  if (platform::present::Attach()) {
    platform::ctl::SetPopupMenuHook(platform::ctl::ShowPopupMenuWindow);
    platform::ctl::SetMessageBoxHook(platform::ctl::RunMessageBoxWindow);
    platform::ctl::ShowToolTipWindows(true);
  }
  platform::base::StartupMark("display attached");
  // The microphones and outputs are the machine's; PLINOVO_AUDIO_MODEL=1 keeps the software
  // model's devices (silent recordings) for runs without sound hardware access.
  const char* model = getenv("PLINOVO_AUDIO_MODEL");
  const bool machine_audio = model == nullptr || model[0] != '1';
  if (machine_audio) platform::media::InstallListingAudioSystem();
  platform::base::StartupMark("listing-time audio installed");
  // Forwarding pages a copy left behind when it ended without its usual clean-up.
  platform::RemoveLeftoverForwardingPages();
  CZarvelApp app;
  if (machine_audio) app.SetAfterFirstPaint(platform::media::StartMachineAudioSystem);
  // A stop taken at any moment ends the program with the code of its exit button.
  int code = StopSignalTaken() ? CLobbyDlg::kQuitCode : AfxWinMain(app, argc, argv);
  // What the window thread spent in all, up to its last message: the work that follows (joins,
  // the libraries' own clean-up) is not the windows'.
  fprintf(stderr, "app: the message loop ended after %lld ms of the window thread's CPU\n",
          static_cast<long long>(platform::ThreadCpuNs() / 1000000));
  // The exit handlers tear down the libraries' process-wide state (the TLS library's locks among
  // it, the sound library's): every thread that may be inside one (page and picture fetches,
  // picture decodes, uploads, look-ups, the update library's transfers, the audio devices'
  // worker and listing) is stopped and joined first, all within one bound; the settings are
  // written after them, so that a worker's late save is written too.
  const platform::ProgramEnd end =
      platform::EndProgramThreads(std::chrono::seconds(3), std::chrono::seconds(5));
  if (!end.saves_written) fprintf(stderr, "app: settings still being saved at the end\n");
  const bool sdl_left = platform::present::Detach();
  if (StopSignalTaken()) code = CLobbyDlg::kQuitCode;
  if (!end.Whole() || !sdl_left) {
    // One is still inside a library: the process ends without the exit handlers, which would
    // run under it.
    fprintf(stderr, "app: %s still at work at the end; ending without the exit handlers\n",
            !end.threads_joined  ? "a worker"
            : !end.saves_written ? "the settings writer"
                                 : "sound");
    fflush(nullptr);
    _exit(code);
  }
  return code;
}
