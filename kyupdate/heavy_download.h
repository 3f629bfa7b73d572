// A resumable download on a thread of its own: the object behind the handle of
// kyupdate_download_heavy_new. Created stopped; Start begins or resumes it, Pause holds it before
// its next read, Stop ends it and waits for its thread. Progress goes to the caller's callback on
// the download's thread: 0 .. 100, 101 finished, -2 failed; a stopped download reports nothing.
//
// The thread is a worker of the library's list (platform/base/worker_threads.h): the library's
// end stops every download (as Stop does, without freeing it) and joins the threads.
//
// Ownership: the library owns the object; the caller frees it with Stop (action 2) exactly once,
// after which the handle is invalid. Start, Pause, Wait and Stop may come from any thread, but
// not concurrently with Stop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "kyupdate/http_transfer.h"
#include "kyupdate/kyupdate.h"
#include "platform/base/kernel_object.h"

namespace kyupdate {

class HeavyDownload : public platform::KernelObject {
 public:
  // Null when the thread cannot be created or the library's end was asked for.
  static HeavyDownload* Create(std::u16string url, std::u16string file,
                               kyupdate_heavy_callback callback, void* user);

  void Start();
  void Pause();
  // Waits until the thread has ended; returns at once when it was never started.
  void WaitForEnd();
  // Ends the download, waits for its thread and deletes the object.
  void StopAndDelete();

 private:
  HeavyDownload(std::u16string url, std::u16string file, kyupdate_heavy_callback callback,
                void* user);
  ~HeavyDownload() override;
  void Run();
  void Report(int percent);
  // Stops the transfer and a wait for the start; the object stays.
  void StopTransfer();
  // Stops every download that exists: the library's end.
  static void StopAll();

  const std::u16string url_;
  const std::u16string file_;
  const kyupdate_heavy_callback callback_;
  void* const user_;
  TransferControl control_;

  std::mutex lock_;
  std::condition_variable changed_;
  bool started_ = false;
  bool ended_ = false;
  bool delete_when_ended_ = false;            // stopped from its own callback
  std::atomic<std::thread::id> thread_id_{};  // the download's thread once it runs
};

}  // namespace kyupdate
