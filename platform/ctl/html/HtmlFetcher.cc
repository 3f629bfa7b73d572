#include "platform/ctl/html/HtmlFetcher.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/base/curl_library.h"
#include "platform/base/file.h"
#include "platform/base/thread_cpu_clock.h"
#include "platform/base/worker_threads.h"
#include "platform/ctl/html/html_url.h"
#include "platform/gdi/cancellable_decode.h"
#include "platform/gdi/picture_file_cache.h"
#include "platform/wnd/message_loop.h"

namespace platform::ctl::html {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

struct Transfer {
  std::string* body;
  size_t max_body;
  bool too_big = false;
  std::function<bool()> given_up;
  // For a picture: true when a body of that many bytes is no longer wanted (its page's pictures
  // of that size have taken their share of the worker).
  std::function<bool(size_t)> refused_at = nullptr;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->body->size() + n > t->max_body || t->given_up() ||
      (t->refused_at && t->refused_at(t->body->size() + n))) {
    t->too_big = t->body->size() + n > t->max_body;
    return 0;  // aborts the transfer
  }
  t->body->append(data, n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->given_up() ? 1 : 0;
}

}  // namespace

bool IsWebAddress(std::string_view url) {
  return (StartsWithNoCase(url, "http://") && url.size() > 7) ||
         (StartsWithNoCase(url, "https://") && url.size() > 8);
}

struct HtmlFetcher::Job {
  uint64_t id = 0;
  std::string url;  // a web address, or the path of a local page or picture
  bool picture = false;
  bool local = false;
  uint64_t generation = 0;     // of its lane when it was asked for
  std::vector<ImageFit> fits;  // a picture's: how the page shows it
};

struct HtmlFetcher::Shared {
  Shared(HWND w, UINT m) : window(w), message(m) {}
  const HWND window;
  const UINT message;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> pages;
  std::deque<Job> local;     // local pictures, served first
  std::deque<Job> pictures;  // web pictures
  std::vector<Result> results;
  // The fetcher is gone: nothing more is posted or queued. Read without the lock by a job under
  // way, as are the generations.
  std::atomic<bool> stopping{false};
  // Dropping a lane's jobs moves its generation on; a job of an older one is given up.
  std::atomic<uint64_t> generation[kLanes] = {};
  uint64_t next_id = 1;
  long connect_ms = 10000;
  long total_ms = 30000;
  // The picture worker's account of the web pictures asked for together: the worker's CPU their
  // large and their small ones took so far. It starts again for a new page (a generation of the
  // pictures' lane) and when the worker has done every picture it was given (a log's pictures
  // come a few at a time). `drained` under the lock; the rest is the picture worker's own.
  uint64_t account_generation = ~uint64_t{0};
  bool drained = true;
  int64_t spent_ns[2] = {};  // [large]
  bool told_spent[2] = {};

  bool HasWork(Lane lane) const {
    return lane == kPages ? !pages.empty() : !local.empty() || !pictures.empty();
  }
  bool HasWebJob(Lane lane) const {
    const auto web = [](const Job& job) { return !job.local; };
    return lane == kPages ? std::any_of(pages.begin(), pages.end(), web) : !pictures.empty();
  }
  bool GivenUp(const Job& job) const {
    return stopping.load() || platform::WorkerThreadsEnding() ||
           generation[job.picture ? kPictures : kPages].load() != job.generation;
  }
};

HtmlFetcher::HtmlFetcher(HWND window, UINT message)
    : shared_(std::make_shared<Shared>(window, message)) {}

HtmlFetcher::~HtmlFetcher() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
}

void HtmlFetcher::SetTimeouts(long connect_ms, long total_ms) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->connect_ms = connect_ms;
  shared_->total_ms = total_ms;
}

uint64_t HtmlFetcher::Fetch(const std::string& url, bool picture,
                            const std::vector<ImageFit>& fits) {
  if (!IsWebAddress(url)) return 0;
  return Queue(url, picture, false, fits);
}

uint64_t HtmlFetcher::ReadPage(const std::string& native_path) {
  return Queue(native_path, false, true);
}

uint64_t HtmlFetcher::ReadPicture(const std::string& native_path,
                                  const std::vector<ImageFit>& fits) {
  return Queue(native_path, true, true, fits);
}

void HtmlFetcher::DropPictures() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  ++shared_->generation[kPictures];
  shared_->local.clear();
  shared_->pictures.clear();
}

void HtmlFetcher::DropPages() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  ++shared_->generation[kPages];
  shared_->pages.clear();
}

uint64_t HtmlFetcher::Queue(const std::string& url, bool picture, bool local,
                            const std::vector<ImageFit>& fits) {
  const Lane lane = picture ? kPictures : kPages;
  uint64_t id;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    id = shared_->next_id++;
    Job job{id, url, picture, local, shared_->generation[lane].load(), fits};
    (!picture ? shared_->pages
     : local  ? shared_->local
              : shared_->pictures)
        .push_back(std::move(job));
  }
  if (may_start_) {
    if (started_[lane]) {
      if (!local) platform::Curl();  // set up here, not on the worker: see StartWorkers
      shared_->wake.notify_all();
    } else {
      StartWorkers();
    }
  } else if (!start_posted_) {
    start_posted_ = true;
    // Without a window to tell there is no later moment to wait for.
    if (shared_->window == nullptr ||
        !platform::wnd::PostWhenIdle(shared_->window, shared_->message, 0, 0))
      StartWorkers();
  }
  return id;
}

void HtmlFetcher::StartWorkers() {
  may_start_ = true;
  for (Lane lane : {kPages, kPictures}) {
    if (started_[lane]) continue;
    bool web = false;
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      if (!shared_->HasWork(lane)) continue;
      web = shared_->HasWebJob(lane);
    }
    // The HTTP library's process-wide set-up (the TLS library's with it) runs on this thread,
    // before a worker can reach it: a worker inside it when the program ends would have the
    // exit handlers tear that state down under it.
    if (web) platform::Curl();
    started_[lane] = true;
    // The program's end wakes and joins the workers; destroying the fetcher only lets them go.
    const std::shared_ptr<Shared> shared = shared_;
    platform::StartWorkerThread([shared, lane] { Run(*shared, lane); },
                                [shared] {
                                  { std::lock_guard<std::mutex> hold(shared->mutex); }
                                  shared->wake.notify_all();
                                });
  }
}

void HtmlFetcher::Run(Shared& shared, Lane lane) {
  // Named, so that what a page costs its workers can be seen (and measured) per lane.
  pthread_setname_np(pthread_self(), lane == kPages ? "html-pages" : "html-pictures");
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(shared.mutex);
      if (lane == kPictures && !shared.HasWork(lane)) shared.drained = true;
      shared.wake.wait(lock, [&] {
        return shared.stopping || platform::WorkerThreadsEnding() || shared.HasWork(lane);
      });
      if (shared.stopping || platform::WorkerThreadsEnding()) return;
      std::deque<Job>& from = lane == kPages          ? shared.pages
                              : !shared.local.empty() ? shared.local
                                                      : shared.pictures;
      job = std::move(from.front());
      from.pop_front();
    }
    const std::function<bool()> given_up = [&] { return shared.GivenUp(job); };
    Result result;
    if (!job.local)
      result = job.picture ? GetPicture(shared, job) : Get(shared, job, nullptr);
    else
      result = job.picture ? ReadLocal(job, given_up) : ReadLocalPage(job);
    if (!job.picture && result.ok) {
      result.document = std::make_unique<HtmlDocument>();
      result.document->Write(PageTextToUtf8(result.body, result.content_type));
      result.document->Close();
      std::string().swap(result.body);
    }
    // Posting under the lock: once the fetcher has said it is stopping, the window may be gone.
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.stopping || platform::WorkerThreadsEnding()) return;
    if (shared.GivenUp(job)) continue;
    shared.results.push_back(std::move(result));
    if (job.picture)
      platform::wnd::PostMessageWithin(shared.window, shared.message, 0, 0, kPictureWithinMs);
    else
      PostMessageW(shared.window, shared.message, 0, 0);
  }
}

HtmlFetcher::Result HtmlFetcher::ReadLocal(const Job& job, const std::function<bool()>& given_up) {
  Result result;
  result.id = job.id;
  result.url = result.final_url = job.url;
  // A picture shown smaller than it is is decoded at the size shown, and kept so by the picture
  // cache: every view showing the face at that size decodes it once.
  SIZE natural{0, 0}, shown{0, 0};
  if (!job.fits.empty() && gdi::PictureFileSize(job.url, gdi::kMaxPictureFileBytes, &natural))
    shown = DecodeSizeFor(job.fits, natural);
  result.ok = gdi::DecodePictureFileUnlessStopped(job.url, gdi::kMaxPictureFileBytes, given_up,
                                                  &result.picture, shown);
  if (result.ok && shown.cx > 0) result.natural = natural;
  return result;
}

HtmlFetcher::Result HtmlFetcher::ReadLocalPage(const Job& job) {
  Result result;
  result.id = job.id;
  result.url = result.final_url = job.url;
  result.ok = platform::ReadRegularFile(job.url, kMaxPageBody, result.body) ==
              platform::RegularFileRead::kOk;
  if (!result.ok) result.body.clear();
  return result;
}

std::vector<HtmlFetcher::Result> HtmlFetcher::TakeResults() {
  if (start_posted_) StartWorkers();
  std::lock_guard<std::mutex> lock(shared_->mutex);
  std::vector<Result> out;
  out.swap(shared_->results);
  return out;
}

HtmlFetcher::Result HtmlFetcher::GetPicture(Shared& shared, const Job& job) {
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.drained || shared.account_generation != job.generation) {
      shared.drained = false;
      shared.account_generation = job.generation;
      for (int large : {0, 1}) {
        shared.spent_ns[large] = 0;
        shared.told_spent[large] = false;
      }
    }
  }
  const int64_t start = platform::ThreadCpuNs();
  const auto left = [&](bool large) {
    const int64_t share = large ? kPageLargePicturesNs : kPageSmallPicturesNs;
    return share - shared.spent_ns[large] - (platform::ThreadCpuNs() - start);
  };
  bool large = false;
  Result result = Get(shared, job, [&](size_t bytes) {
    large = bytes > kLargePictureBody;
    return large && left(true) <= 0;
  });
  if (result.ok) {
    large = result.body.size() > kLargePictureBody;
    const int64_t allowance = left(large);
    const int64_t decode_start = platform::ThreadCpuNs();
    SIZE natural{0, 0}, shown{0, 0};
    if (!job.fits.empty() && gdi::PictureSizeOf(result.body.data(), result.body.size(), &natural))
      shown = DecodeSizeFor(job.fits, natural);
    const bool decoded =
        allowance > 0 && gdi::DecodePictureUnlessStopped(
                             result.body.data(), result.body.size(), &result.picture,
                             [&] {
                               return shared.GivenUp(job) ||
                                      platform::ThreadCpuNs() - decode_start > allowance;
                             },
                             gdi::kMaxPictureSide, shown);
    if (!decoded) result.picture = gdi::DecodedPicture();
    if (decoded && shown.cx > 0) result.natural = natural;
  }
  std::string().swap(result.body);
  const int64_t share = large ? kPageLargePicturesNs : kPageSmallPicturesNs;
  shared.spent_ns[large] += platform::ThreadCpuNs() - start;
  if (shared.spent_ns[large] >= share && !std::exchange(shared.told_spent[large], true))
    std::fprintf(stderr,
                 "html: the %s pictures asked for together took their share of the picture "
                 "worker; more of them are not shown\n",
                 large ? "large" : "small");
  return result;
}

HtmlFetcher::Result HtmlFetcher::Get(Shared& shared, const Job& job,
                                     const std::function<bool(size_t)>& refused_at) {
  const std::string& url = job.url;
  Result result;
  result.id = job.id;
  result.url = url;
  long connect_ms, total_ms;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    connect_ms = shared.connect_ms;
    total_ms = shared.total_ms;
  }
  const platform::CurlApi* http = platform::Curl();
  if (http == nullptr) return result;  // the loader said why, once
  CURL* curl = http->easy_init();
  if (!curl) return result;
  Transfer transfer{&result.body, job.picture ? kMaxPictureBody : kMaxPageBody, false,
                    [&shared, &job] { return shared.GivenUp(job); }, refused_at};
  http->SetOption(curl, CURLOPT_URL, url.c_str());
  http->SetOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  http->SetOption(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  http->SetOption(curl, CURLOPT_FOLLOWLOCATION, 1L);
  http->SetOption(curl, CURLOPT_MAXREDIRS, 5L);
  http->SetOption(curl, CURLOPT_NOSIGNAL, 1L);
  http->SetOption(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
  http->SetOption(curl, CURLOPT_TIMEOUT_MS, total_ms);
  http->SetOption(curl, CURLOPT_WRITEFUNCTION, OnData);
  http->SetOption(curl, CURLOPT_WRITEDATA, &transfer);
  http->SetOption(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  http->SetOption(curl, CURLOPT_XFERINFODATA, &transfer);
  http->SetOption(curl, CURLOPT_NOPROGRESS, 0L);
  http->SetOption(curl, CURLOPT_ACCEPT_ENCODING, "");
  const CURLcode code = http->easy_perform(curl);
  http->GetInfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  char* type = nullptr;
  if (http->GetInfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
    result.content_type = type;
  char* final_url = nullptr;
  if (http->GetInfo(curl, CURLINFO_EFFECTIVE_URL, &final_url) == CURLE_OK && final_url)
    result.final_url = final_url;
  http->easy_cleanup(curl);
  result.ok = code == CURLE_OK && !transfer.too_big && result.status >= 200 && result.status < 300;
  if (!result.ok) result.body.clear();
  if (result.final_url.empty()) result.final_url = url;
  return result;
}

}  // namespace platform::ctl::html
