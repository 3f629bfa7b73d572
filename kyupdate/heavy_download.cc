#include "kyupdate/heavy_download.h"

#include <set>

#include "kyupdate/file_download.h"
#include "kyupdate/log.h"
#include "kyupdate/paths.h"
#include "platform/base/curl_library.h"
#include "platform/base/worker_threads.h"

namespace kyupdate {

namespace {

// Every download that exists, so that the library's end can stop them. The lock is taken
// before a download's own.
struct LiveDownloads {
  std::mutex lock;
  std::set<HeavyDownload*> downloads;
};
LiveDownloads& Live() {
  static auto* live = new LiveDownloads;
  return *live;
}

}  // namespace

HeavyDownload* HeavyDownload::Create(std::u16string url, std::u16string file,
                                     kyupdate_heavy_callback callback, void* user) {
  auto* download = new HeavyDownload(std::move(url), std::move(file), callback, user);
  platform::Curl();  // set up on the caller's thread, never on the download's
  {
    // Listed before its thread starts: an end asked for once it started finds it.
    LiveDownloads& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    live.downloads.insert(download);
  }
  if (!platform::StartWorkerThread([download] { download->Run(); }, StopAll)) {
    delete download;
    return nullptr;
  }
  return download;
}

HeavyDownload::HeavyDownload(std::u16string url, std::u16string file,
                             kyupdate_heavy_callback callback, void* user)
    : url_(std::move(url)), file_(std::move(file)), callback_(callback), user_(user) {}

HeavyDownload::~HeavyDownload() {
  LiveDownloads& live = Live();
  std::lock_guard<std::mutex> hold(live.lock);
  live.downloads.erase(this);
}

void HeavyDownload::StopAll() {
  LiveDownloads& live = Live();
  std::lock_guard<std::mutex> hold(live.lock);
  for (HeavyDownload* download : live.downloads) download->StopTransfer();
}

void HeavyDownload::StopTransfer() {
  control_.Stop();
  std::lock_guard<std::mutex> hold(lock_);
  changed_.notify_all();  // a thread still waiting for its start ends at once
}

void HeavyDownload::Start() {
  control_.Resume();
  std::lock_guard<std::mutex> hold(lock_);
  started_ = true;
  changed_.notify_all();
}

void HeavyDownload::Pause() { control_.Pause(); }

void HeavyDownload::WaitForEnd() {
  if (std::this_thread::get_id() == thread_id_.load()) return;  // from its own callback
  std::unique_lock<std::mutex> hold(lock_);
  if (!started_) return;  // a download that never started has nothing to end
  changed_.wait(hold, [this] { return ended_; });
}

void HeavyDownload::StopAndDelete() {
  control_.Stop();
  {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.notify_all();  // a thread still waiting for its start ends at once
    if (std::this_thread::get_id() == thread_id_.load()) {
      // Called from the download's own callback: the thread cannot wait for itself, so it
      // deletes the object once the transfer has unwound.
      delete_when_ended_ = true;
      return;
    }
    // The thread itself is joined by the end of the list it is in, or at its next start.
    changed_.wait(hold, [this] { return ended_; });
  }
  delete this;
}

void HeavyDownload::Report(int percent) {
  if (callback_) callback_(this, user_, percent);
}

void HeavyDownload::Run() {
  thread_id_.store(std::this_thread::get_id());
  {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return started_ || control_.stopped(); });
  }
  // A download stopped before it started opens no connection and leaves the file alone.
  if (!control_.stopped()) {
    const std::string path = NativeFilePath(file_);
    FileDownloadOptions options;
    options.resume = true;
    options.reload = true;
    // Large receive pieces keep a long download at the speed of the network; progress is
    // still reported after every piece.
    options.piece_size = 65536;
    FileDownloadProgress progress;
    progress.prepared = [this](uint64_t done, uint64_t total) { Report(PercentOf(done, total)); };
    progress.piece = progress.prepared;
    switch (RunFileDownload(U8(url_), path, options, progress, &control_)) {
      case FileDownloadOutcome::kComplete:
        Report(KYUPDATE_HEAVY_FINISHED);
        break;
      case FileDownloadOutcome::kPrepareFailed:
        KYLOG("heavy_prepare: failed, file = %s, url = %s", path.c_str(), U8(url_).c_str());
        RemoveFile(path);
        Report(KYUPDATE_HEAVY_FAILED);
        break;
      case FileDownloadOutcome::kReadFailed:  // the partial file stays for a later resume
        Report(KYUPDATE_HEAVY_FAILED);
        break;
      case FileDownloadOutcome::kStopped:
        break;
    }
  }
  bool delete_now;
  {
    std::lock_guard<std::mutex> hold(lock_);
    ended_ = true;
    changed_.notify_all();
    delete_now = delete_when_ended_;
  }
  if (delete_now) delete this;
}

}  // namespace kyupdate

extern "C" HANDLE kyupdate_download_heavy_new(const char16_t* url, const char16_t* file,
                                              kyupdate_heavy_callback callback, void* user) {
  if (!url || !file) return nullptr;
  return kyupdate::HeavyDownload::Create(url, file, callback, user);
}

extern "C" void kyupdate_download_heavy_action(HANDLE download, unsigned action) {
  auto* d = static_cast<kyupdate::HeavyDownload*>(download);
  if (!d) return;
  switch (action) {
    case KYUPDATE_ACTION_START:
      d->Start();
      break;
    case KYUPDATE_ACTION_STOP:
      d->StopAndDelete();
      break;
    case KYUPDATE_ACTION_PAUSE:
      d->Pause();
      break;
    case KYUPDATE_ACTION_WAIT:
      d->WaitForEnd();
      break;
    default:
      break;
  }
}
