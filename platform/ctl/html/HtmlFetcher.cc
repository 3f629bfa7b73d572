#include "platform/ctl/html/HtmlFetcher.h"

#include <atomic>

#include "platform/base/curl_library.h"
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
  bool too_big = false;
  const bool* stopping;
  std::mutex* mutex;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->body->size() + n > HtmlFetcher::kMaxBody) {
    t->too_big = true;
    return 0;  // aborts the transfer
  }
  t->body->append(data, n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  std::lock_guard<std::mutex> lock(*t->mutex);
  return *t->stopping ? 1 : 0;
}

}  // namespace

bool IsWebAddress(std::string_view url) {
  return (StartsWithNoCase(url, "http://") && url.size() > 7) ||
         (StartsWithNoCase(url, "https://") && url.size() > 8);
}

HtmlFetcher::HtmlFetcher(HWND window, UINT message) : window_(window), message_(message) {}

HtmlFetcher::~HtmlFetcher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void HtmlFetcher::SetTimeouts(long connect_ms, long total_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  connect_ms_ = connect_ms;
  total_ms_ = total_ms;
}

uint64_t HtmlFetcher::Fetch(const std::string& url, bool picture) {
  if (!IsWebAddress(url)) return 0;
  uint64_t id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = next_id_++;
    queue_.push_back(Job{id, url, picture});
  }
  if (worker_.joinable()) {
    wake_.notify_one();
  } else if (!start_posted_) {
    start_posted_ = true;
    // Without a window to tell there is no later moment to wait for.
    if (window_ == nullptr || !platform::wnd::PostWhenIdle(window_, message_, 0, 0)) StartWorker();
  }
  return id;
}

void HtmlFetcher::StartWorker() {
  if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
}

std::vector<HtmlFetcher::Result> HtmlFetcher::TakeResults() {
  if (start_posted_) StartWorker();
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Result> out;
  out.swap(results_);
  return out;
}

void HtmlFetcher::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    Result result = Get(job.id, job.url);
    if (job.picture) {
      if (result.ok && !gdi::DecodePicture(result.body.data(), result.body.size(), &result.picture))
        result.picture = gdi::DecodedPicture();
      std::string().swap(result.body);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      results_.push_back(std::move(result));
    }
    PostMessageW(window_, message_, 0, 0);
  }
}

HtmlFetcher::Result HtmlFetcher::Get(uint64_t id, const std::string& url) {
  Result result;
  result.id = id;
  result.url = url;
  long connect_ms, total_ms;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connect_ms = connect_ms_;
    total_ms = total_ms_;
  }
  const platform::CurlApi* http = platform::Curl();
  if (http == nullptr) return result;  // the loader said why, once
  CURL* curl = http->easy_init();
  if (!curl) return result;
  Transfer transfer{&result.body, false, &stopping_, &mutex_};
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
