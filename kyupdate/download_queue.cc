// The download queue behind kyupdate_init, kyupdate_download and kyupdate_fini: a FIFO of
// URL-to-file downloads served one at a time by one worker thread, with progress posted to the
// host's window.
//
// The worker waits until an item is queued or the queue is finished, and takes every queued item
// before waiting again, so items queued during a download or after a quiet spell are all served.
// kyupdate_fini stops the download in progress at once (its partial file is removed, nothing is
// posted for it), then drops the rest without messages.
// The worker is one of the library's list (platform/base/worker_threads.h): the library's end
// stops it as kyupdate_fini does and joins it.
// Threads: any thread may queue; the lock is held only to append or take one item, or to reach
// the running download's control.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "kyupdate/file_download.h"
#include "kyupdate/kyupdate.h"
#include "kyupdate/log.h"
#include "kyupdate/message_post.h"
#include "kyupdate/paths.h"
#include "platform/base/curl_library.h"
#include "platform/base/worker_threads.h"

namespace kyupdate {
namespace {

struct QueueItem {
  std::u16string url;
  std::u16string file;
  HWND window;
  UINT message;
  WPARAM tag;
};

struct DownloadQueue {
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable worker_gone;
  std::deque<std::unique_ptr<QueueItem>> items;
  bool exists = false;        // between kyupdate_init and kyupdate_fini
  bool running = false;       // the worker should go on
  bool worker_alive = false;  // the worker's loop has not returned yet
  std::mutex init_lock;       // orders init against fini
  // The running download's control while the worker is inside it; null between downloads.
  TransferControl* current = nullptr;

  // Tells the worker to stop, its download in progress first. REQUIRES: lock held.
  void StopWorkerLocked() {
    running = false;
    if (current) current->Stop();
    wake.notify_all();
  }
  void WaitForWorkerLocked(std::unique_lock<std::mutex>& hold) {
    worker_gone.wait(hold, [this] { return !worker_alive; });
  }

  // A host that never called kyupdate_fini: end the worker rather than abandon a running thread.
  ~DownloadQueue() {
    std::unique_lock<std::mutex> hold(lock);
    StopWorkerLocked();
    WaitForWorkerLocked(hold);
  }
};

DownloadQueue& Queue() {
  static DownloadQueue queue;
  return queue;
}

void Post(const QueueItem& item, int value) {
  if (item.window) {
    PostHostMessage(item.window, item.message, item.tag, static_cast<LPARAM>(value));
  }
}

void http_download_file(const QueueItem& item, TransferControl& control) {
  const std::string path = NativeFilePath(item.file);
  FileDownloadOptions options;
  options.resume = false;  // create or truncate
  options.reload = false;  // a cached copy will do
  options.piece_size = 32768;
  FileDownloadProgress progress;
  progress.piece = [&item](uint64_t done, uint64_t total) { Post(item, PercentOf(done, total)); };
  const FileDownloadOutcome outcome =
      RunFileDownload(U8(item.url), path, options, progress, &control);
  if (outcome == FileDownloadOutcome::kComplete) {
    KYLOG("http_download_file: ok, file = %s, url = %s", path.c_str(), U8(item.url).c_str());
    Post(item, 101);
  } else if (outcome == FileDownloadOutcome::kStopped) {
    // The library is shutting down: the host asked for it and expects no more messages.
    KYLOG("http_download_file: stopped, file = %s, url = %s", path.c_str(), U8(item.url).c_str());
    RemoveFile(path);
  } else {
    KYLOG("http_download_file: failed, file = %s, url = %s", path.c_str(), U8(item.url).c_str());
    RemoveFile(path);
    Post(item, -2);
  }
}

// The library's end: the queue takes nothing more and its worker ends.
void StopQueue() {
  DownloadQueue& q = Queue();
  std::lock_guard<std::mutex> hold(q.lock);
  q.StopWorkerLocked();
}

void WorkerLoop() {
  DownloadQueue& q = Queue();
  for (;;) {
    std::unique_ptr<QueueItem> item;
    TransferControl control;
    {
      std::unique_lock<std::mutex> hold(q.lock);
      q.wake.wait(hold, [&] { return !q.running || !q.items.empty(); });
      if (!q.running) {
        q.worker_alive = false;
        q.worker_gone.notify_all();
        return;
      }
      item = std::move(q.items.front());
      q.items.pop_front();
      q.current = &control;
    }
    http_download_file(*item, control);
    std::lock_guard<std::mutex> hold(q.lock);
    q.current = nullptr;
  }
}

}  // namespace
}  // namespace kyupdate

extern "C" void kyupdate_init(void) {
  using namespace kyupdate;
  DownloadQueue& q = Queue();
  std::lock_guard<std::mutex> order(q.init_lock);
  {
    std::lock_guard<std::mutex> hold(q.lock);
    if (q.exists) return;  // already initialised
    q.running = true;
    q.worker_alive = true;
  }
  if (!platform::StartWorkerThread(WorkerLoop, StopQueue)) {  // no thread, or the library ended
    std::lock_guard<std::mutex> hold(q.lock);
    q.running = false;
    q.worker_alive = false;
    return;
  }
  std::lock_guard<std::mutex> hold(q.lock);
  q.exists = true;
}

extern "C" BOOL kyupdate_download(const WCHAR* url, const WCHAR* file, HWND window, UINT message,
                                  WPARAM tag) {
  using namespace kyupdate;
  if (!url || !file) return FALSE;
  std::unique_ptr<QueueItem> item;
  try {
    item.reset(new QueueItem{url, file, window, message, tag});
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  DownloadQueue& q = Queue();
  platform::Curl();  // set up on the caller's thread, never on the queue's worker
  std::lock_guard<std::mutex> hold(q.lock);
  if (!q.exists || !q.running) return FALSE;  // no queue, or the library's end stopped it
  q.items.push_back(std::move(item));
  q.wake.notify_one();
  return TRUE;
}

extern "C" void kyupdate_fini(void) {
  using namespace kyupdate;
  DownloadQueue& q = Queue();
  std::lock_guard<std::mutex> order(q.init_lock);
  std::unique_lock<std::mutex> hold(q.lock);
  if (!q.exists) return;
  q.exists = false;  // refuse new items from now on
  q.StopWorkerLocked();
  q.WaitForWorkerLocked(hold);
  q.items.clear();  // dropped without download and without messages
}
