// HtmlFetcher: HTTP and HTTPS GETs for one HTML view (its pages and pictures), run one after
// another on a worker thread of its own. A finished fetch is queued and the view is told by a
// message posted to its window; the worker never touches the window otherwise. The view takes
// the results on its UI thread with TakeResults. A fetch asked for as a picture is also decoded
// on the worker (size checked from the header first), so the UI thread only wraps its pixels.
//
// The worker (and with it the HTTP library, loaded on its first transfer) starts only when the
// window thread has run out of other work after the first fetch was asked for: the same
// message, posted for when the thread is idle, reaches the view, whose TakeResults starts it.
// A page asked for while the program's first windows are built so never holds up their first
// paint. Fetch and TakeResults are for the window's thread.
//
// Only http and https addresses are fetched, redirects only to http and https (at most five);
// a body over kMaxBody bytes fails. Destroying the fetcher aborts the running transfer and
// joins the worker; results never taken are freed with it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"
#include "platform/gdi/image.h"

namespace platform::ctl::html {

class HtmlFetcher {
 public:
  static constexpr size_t kMaxBody = 8 * 1024 * 1024;

  struct Result {
    uint64_t id = 0;
    std::string url;        // as asked
    std::string final_url;  // after redirects
    bool ok = false;        // a 2xx answer with its whole body
    long status = 0;
    std::string content_type;
    std::string body;  // empty for a picture fetch
    // A picture fetch: the decoded picture; width 0 when the body was no picture or too large.
    gdi::DecodedPicture picture;
  };

  // `window` gets `message` (wParam 0, lParam 0) whenever results are waiting.
  HtmlFetcher(HWND window, UINT message);
  ~HtmlFetcher();
  HtmlFetcher(const HtmlFetcher&) = delete;
  HtmlFetcher& operator=(const HtmlFetcher&) = delete;

  // Queues a GET; returns its id, or 0 for an address that is not http or https. A picture's
  // body is decoded on the worker into Result::picture.
  uint64_t Fetch(const std::string& url, bool picture = false);
  // Results in the order they finished. Starts the worker when fetches wait for it.
  std::vector<Result> TakeResults();
  bool worker_started() const { return worker_.joinable(); }
  // Time-outs of one fetch (tests shorten them).
  void SetTimeouts(long connect_ms, long total_ms);

 private:
  void Run();
  void StartWorker();
  Result Get(uint64_t id, const std::string& url);

  HWND window_;
  UINT message_;
  std::mutex mutex_;
  std::condition_variable wake_;
  struct Job {
    uint64_t id;
    std::string url;
    bool picture;
  };
  std::deque<Job> queue_;
  std::vector<Result> results_;
  bool stopping_ = false;
  uint64_t next_id_ = 1;
  long connect_ms_ = 10000;
  long total_ms_ = 30000;
  bool start_posted_ = false;  // the idle message that starts the worker is on its way
  std::thread worker_;
};

// True for http:// and https:// addresses (letter case ignored).
bool IsWebAddress(std::string_view url);

}  // namespace platform::ctl::html
