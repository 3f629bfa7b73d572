#include "platform/ctl/html/HtmlFetcher.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/base/curl_library.h"
#include "platform/base/file.h"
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
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->body->size() + n > t->max_body || t->given_up()) {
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
  uint64_t generation = 0;  // of its lane when it was asked for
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

  bool HasWork(Lane lane) const {
    return lane == kPages ? !pages.empty() : !local.empty() || !pictures.empty();
  }
  bool GivenUp(const Job& job) const {
    return stopping.load() || generation[job.picture ? kPictures : kPages].load() != job.generation;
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

uint64_t HtmlFetcher::Fetch(const std::string& url, bool picture) {
  if (!IsWebAddress(url)) return 0;
  return Queue(url, picture, false);
}

uint64_t HtmlFetcher::ReadPage(const std::string& native_path) {
  return Queue(native_path, false, true);
}

uint64_t HtmlFetcher::ReadPicture(const std::string& native_path) {
  return Queue(native_path, true, true);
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

uint64_t HtmlFetcher::Queue(const std::string& url, bool picture, bool local) {
  const Lane lane = picture ? kPictures : kPages;
  uint64_t id;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    id = shared_->next_id++;
    Job job{id, url, picture, local, shared_->generation[lane].load()};
    (!picture ? shared_->pages
     : local  ? shared_->local
              : shared_->pictures)
        .push_back(std::move(job));
  }
  if (may_start_) {
    if (started_[lane])
      shared_->wake.notify_all();
    else
      StartWorkers();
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
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      if (!shared_->HasWork(lane)) continue;
    }
    started_[lane] = true;
    std::thread([shared = shared_, lane] { Run(*shared, lane); }).detach();
  }
}

void HtmlFetcher::Run(Shared& shared, Lane lane) {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(shared.mutex);
      shared.wake.wait(lock, [&] { return shared.stopping || shared.HasWork(lane); });
      if (shared.stopping) return;
      std::deque<Job>& from = lane == kPages          ? shared.pages
                              : !shared.local.empty() ? shared.local
                                                      : shared.pictures;
      job = std::move(from.front());
      from.pop_front();
    }
    const std::function<bool()> given_up = [&] { return shared.GivenUp(job); };
    Result result = !job.local    ? Get(shared, job)
                    : job.picture ? ReadLocal(job, given_up)
                                  : ReadLocalPage(job);
    if (!job.picture && result.ok) {
      result.document = std::make_unique<HtmlDocument>();
      result.document->Write(PageTextToUtf8(result.body, result.content_type));
      result.document->Close();
      std::string().swap(result.body);
    } else if (job.picture && !job.local) {
      if (result.ok && !gdi::DecodePictureUnlessStopped(result.body.data(), result.body.size(),
                                                        &result.picture, given_up))
        result.picture = gdi::DecodedPicture();
      std::string().swap(result.body);
    }
    // Posting under the lock: once the fetcher has said it is stopping, the window may be gone.
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.stopping) return;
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
  // Kept by the picture cache: every view showing the face decodes it once.
  result.ok = gdi::DecodePictureFileUnlessStopped(job.url, gdi::kMaxPictureFileBytes, given_up,
                                                  &result.picture);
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

HtmlFetcher::Result HtmlFetcher::Get(Shared& shared, const Job& job) {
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
                    [&shared, &job] { return shared.GivenUp(job); }};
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
