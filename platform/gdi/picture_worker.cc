#include "platform/gdi/picture_worker.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/base/worker_threads.h"
#include "platform/gdi/pictures_to_come.h"
#include "platform/gdi/uncached_picture_readers.h"

namespace platform::gdi {
namespace {

struct Job {
  std::string path;
  PictureRequest request;
  std::shared_ptr<PictureJob> result;
  bool Same(const std::string& p, const PictureRequest& r) const {
    return path == p && request == r;
  }
};

// The picture decoded as its reader was asked, on this thread's budget, into the cache.
std::shared_ptr<const KeptPicture> Decode(const Job& job, const std::function<bool()>& stop) {
  const ReaderPlace place{false, &stop};
  const PictureRequest& r = job.request;
  return PictureFiles().Get(job.path, r, [&]() -> std::optional<KeptPicture> {
    ReaderResult result;
    if (r.reader == PictureRequest::Reader::kImageFile)
      result = ReadImageFileUncached(job.path, static_cast<int>(r.a), static_cast<int>(r.b), place);
    else if (r.reader == PictureRequest::Reader::kAnimation)
      result = ReadAnimationUncached(job.path, static_cast<size_t>(r.a), static_cast<int>(r.b),
                                     static_cast<size_t>(r.c), place);
    if (result.outcome == ReaderResult::Outcome::kStopped) return std::nullopt;
    if (result.outcome != ReaderResult::Outcome::kDecoded) return KeptPicture{};
    return std::move(result.frames);
  });
}

// The thread is a worker of the program's list (platform/base/worker_threads.h): the program's
// end stops it like Stop does and joins it within its bound.
class Worker {
 public:
  ~Worker() { Stop(); }

  std::shared_ptr<const PictureJob> Queue(const std::string& path, const PictureRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ && current_->Same(path, request)) return current_->result;
    for (const Job& job : jobs_)
      if (job.Same(path, request)) return job.result;
    Job job{path, request, std::make_shared<PictureJob>()};
    auto result = job.result;
    if (!running_) {
      // Started under the lock: the thread takes it before it looks at the queue.
      stopping_ = false;
      if (!platform::StartWorkerThread([this] { Run(); }, [this] { AskToStop(); })) {
        result->done.store(true);  // no worker: nothing more than the window thread's part shows
        NotifyPictureArrived();
        return result;
      }
      running_ = true;
    }
    jobs_.push_back(std::move(job));
    wake_.notify_one();
    return result;
  }

  // Waits for the thread to end: the decode in progress stops at its next piece.
  void Stop() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!running_) return;
      AskToStopLocked();
      ended_.wait(lock, [this] { return !running_; });
    }
    NotifyPictureArrived();
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
    idle_.notify_all();
  }

  bool WaitIdle(int64_t timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [this] { return jobs_.empty() && !current_; });
  }

  bool Running() {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
  }

 private:
  void AskToStop() {
    std::lock_guard<std::mutex> lock(mutex_);
    AskToStopLocked();
  }
  // REQUIRES: mutex_ held.
  void AskToStopLocked() {
    stopping_ = true;
    for (Job& job : jobs_) job.result->done.store(true);
    jobs_.clear();
    wake_.notify_all();
  }

  void Run() {
    const std::function<bool()> stop = [this] { return stopping_.load(); };
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) break;
      current_ = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      std::shared_ptr<const KeptPicture> picture = Decode(*current_, stop);
      lock.lock();
      current_->result->picture = std::move(picture);
      current_->result->done.store(true);
      current_.reset();
      // The window thread is told outside the lock: its wake may take locks of its own.
      lock.unlock();
      NotifyPictureArrived();
      lock.lock();
      if (jobs_.empty() && !current_) idle_.notify_all();
    }
    running_ = false;
    ended_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::condition_variable ended_;
  std::deque<Job> jobs_;
  std::optional<Job> current_;
  bool running_ = false;  // the thread's loop has not returned yet
  std::atomic<bool> stopping_{false};
};

Worker& TheWorker() {
  static Worker worker;
  return worker;
}

}  // namespace

bool PendingPicture::Done() const { return job != nullptr && job->done.load(); }

std::shared_ptr<const PictureJob> DecodeOnPictureWorker(const std::string& native_path,
                                                        const PictureRequest& request) {
  return TheWorker().Queue(native_path, request);
}

void StopPictureWorker() { TheWorker().Stop(); }

bool WaitForPictureWorker(int64_t timeout_ms) { return TheWorker().WaitIdle(timeout_ms); }

bool PictureWorkerRunning() { return TheWorker().Running(); }

}  // namespace platform::gdi
