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

#include "app/CZarvelApp.h"
#include "app/ClientPlugins.h"
#include "app/StopSignals.h"
#include "platform/base/background_file_writer.h"
#include "platform/base/forwarding_page.h"
#include "platform/base/heap_policy.h"
#include "platform/base/startup_trace.h"
#include "platform/base/thread_cpu_clock.h"
#include "platform/base/worker_threads.h"
#include "platform/ctl/message_box_window.h"
#include "platform/ctl/popup_menu_window.h"
#include "platform/ctl/tooltip_window.h"
#include "platform/gdi/picture_worker.h"
#include "platform/media/machine_audio.h"
#include "platform/present/present.h"

int main(int argc, char** argv) {
  platform::ApplyHeapPolicy();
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
  // A stop from the desktop or a terminal ends the program as its exit button does.
  InstallStopSignals();
  // Forwarding pages a copy left behind when it ended without its usual clean-up.
  platform::RemoveLeftoverForwardingPages();
  CZarvelApp app;
  if (machine_audio) app.SetAfterFirstPaint(platform::media::StartMachineAudioSystem);
  const int code = AfxWinMain(app, argc, argv);
  // What the window thread spent in all, up to its last message: the work that follows (joins,
  // the libraries' own clean-up) is not the windows'.
  fprintf(stderr, "app: the message loop ended after %lld ms of the window thread's CPU\n",
          static_cast<long long>(platform::ThreadCpuNs() / 1000000));
  if (!platform::FlushFileWrites(std::chrono::seconds(5)))
    fprintf(stderr, "app: settings still being saved at the end\n");
  // The exit handlers tear down the libraries' process-wide state (the TLS library's locks among
  // it): the workers that may be inside one (page and picture fetches, picture decodes, uploads,
  // look-ups) are stopped and joined first.
  const bool workers_joined = platform::EndWorkerThreads(std::chrono::seconds(3));
  // A copy that ends at once (one that handed its link to the running copy) can end while the
  // devices are still being listed; the listing is let finish, briefly, so the sound library is
  // not torn down under it.
  if (machine_audio) platform::media::WaitForMachineAudioSystem(std::chrono::seconds(2));
  // The worker decoding pictures the window thread handed over ends before the program does.
  platform::gdi::StopPictureWorker();
  const bool audio_idle = !machine_audio || !platform::media::MachineAudioListingUnderWay();
  const bool sdl_left = platform::present::Detach();
  if (!workers_joined || !audio_idle || !sdl_left) {
    // One is still inside a library: the process ends without the exit handlers, which would
    // run under it. Everything the program saves is written by now.
    fprintf(stderr, "app: %s still at work at the end; ending without the exit handlers\n",
            !workers_joined ? "a worker"
            : !audio_idle   ? "the audio device listing"
                            : "sound");
    fflush(nullptr);
    _exit(code);
  }
  return code;
}
