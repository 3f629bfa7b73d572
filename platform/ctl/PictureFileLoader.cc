/*
 * Decodes picture files for a window on a worker thread that lives only while there is work. Load
 * queues a job and starts a worker if none runs; the worker decodes with the mutex free, stores
 * the result and posts the window's message, and TakeResults hands the stored results over. Queue,
 * results and flags sit in one block behind one mutex, held jointly by the loader and the worker,
 * so either may end first.
 */
#include "platform/ctl/PictureFileLoader.h"

#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/base/worker_threads.h"
#include "platform/gdi/picture_budget.h"
#include "platform/gdi/picture_file_cache.h"
#include "platform/wnd/message_loop.h"

namespace platform::ctl {

struct PictureFileLoader::Shared {
  struct Job {
    uint64_t id;
    uint64_t generation;
    std::string path;
    int max_side;
    size_t max_bytes;
  };

  HWND window;
  UINT message;
  std::mutex mutex;
  std::deque<Job> queue;
  std::vector<Result> results;
  uint64_t next_id = 1;
  uint64_t generation = 0;  // Cancel starts a new one: older results are dropped
  size_t decoding = 0;
  bool running = false;  // a worker takes the queue
  bool told = false;     // the window was told of the results waiting
  bool closed = false;   // the loader is gone
};

namespace {

PictureFileLoader::Result Decode(uint64_t id, const std::string& path, int max_side,
                                 size_t max_bytes) {
  PictureFileLoader::Result result;
  result.id = id;
  const uint64_t refused_before = gdi::DecodesRefusedForRoomOnThisThread();
  gdi::DecodePictureFile(path, max_side, max_bytes, &result.picture);
  // The refusal count is this thread's own, so a change across the call comes from this decode.
  // Width 0 with the count unchanged means a file that is unreadable or outside the limits, which
  // a later try for room would not help.
  result.no_room =
      result.picture.width == 0 && gdi::DecodesRefusedForRoomOnThisThread() != refused_before;
  return result;
}

}  // namespace

PictureFileLoader::PictureFileLoader(HWND window, UINT message)
    : shared_(std::make_shared<Shared>()) {
  shared_->window = window;
  shared_->message = message;
}

PictureFileLoader::~PictureFileLoader() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->closed = true;
  shared_->queue.clear();
  shared_->results.clear();
}

uint64_t PictureFileLoader::Load(const std::string& native_path, int max_side, size_t max_bytes) {
  std::shared_ptr<Shared> shared = shared_;
  std::lock_guard<std::mutex> lock(shared->mutex);
  const uint64_t id = shared->next_id++;
  shared->queue.push_back({id, shared->generation, native_path, max_side, max_bytes});
  // Tested under the same mutex as the worker's decision to stop, so a job queued here is either
  // seen by the running worker or starts a new one; none is left between the two.
  if (shared->running) return id;
  shared->running = true;
  // A worker of the program's end: it stops between two pictures then, and is joined.
  const bool started = platform::StartWorkerThread([shared] {
    for (;;) {
      Shared::Job job;
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->closed || shared->queue.empty() || platform::WorkerThreadsEnding()) {
          shared->running = false;
          return;
        }
        job = std::move(shared->queue.front());
        shared->queue.pop_front();
        ++shared->decoding;
      }
      Result result = Decode(job.id, job.path, job.max_side, job.max_bytes);
      bool tell = false;
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        // Counted down before the drop test below, so a cancelled decode does not stay in
        // pending() for good.
        --shared->decoding;
        if (shared->closed || job.generation != shared->generation) continue;
        shared->results.push_back(std::move(result));
        // Results share a message: the first sets told and posts, and a second or third finished
        // before TakeResults only joins the list.
        tell = !shared->told;
        shared->told = true;
      }
      if (tell) PostMessageW(shared->window, shared->message, 0, 0);
    }
  });
  if (!started) {
    // No worker: the files stay undecoded, as unreadable ones do.
    shared->running = false;
    for (const Shared::Job& job : shared->queue) shared->results.push_back(Result{job.id, {}});
    shared->queue.clear();
    shared->told = true;
    PostMessageW(shared->window, shared->message, 0, 0);
  }
  return id;
}

std::vector<PictureFileLoader::Result> PictureFileLoader::TakeResults() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  std::vector<Result> out;
  out.swap(shared_->results);
  shared_->told = false;
  return out;
}

void PictureFileLoader::Cancel() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  // A job in decoding keeps the number it was queued with: queued at 0, it ends after this has
  // made the generation 1, and its result is dropped.
  ++shared_->generation;
  shared_->queue.clear();
  shared_->results.clear();
}

bool PictureFileFits(const std::string& native_path, int max_side, size_t max_bytes) {
  return gdi::PictureFileFits(native_path, max_side, max_bytes);
}

size_t PictureFileLoader::pending() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->queue.size() + shared_->decoding + shared_->results.size();
}

}  // namespace platform::ctl
