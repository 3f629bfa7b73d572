// HtmlFetcher: HTTP and HTTPS GETs for one HTML view (its pages and pictures), and the reading of
// the local pictures its own pages name, run one after another on a worker thread of its own
// (local pictures first: they are quick). A finished job is queued and the view is told by a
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
// a body over kMaxBody bytes fails. Destroying the fetcher never waits for its worker: the
// worker and the fetcher share the queue and the results, the worker is let go, ends its
// transfer at the next progress call (or finishes its decode) and stops without posting; what
// was never taken is freed by whichever of the two goes last.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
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
  // Queues the reading and decoding of a local picture file (a regular file of at most
  // gdi::kMaxPictureFileBytes, opened without blocking); its result has `url` set to the path,
  // `ok` when it decoded, and the picture. Returns its id.
  uint64_t ReadPicture(const std::string& native_path);
  // Results in the order they finished. Starts the worker when jobs wait for it.
  std::vector<Result> TakeResults();
  bool worker_started() const { return worker_started_; }
  // Time-outs of one fetch (tests shorten them).
  void SetTimeouts(long connect_ms, long total_ms);

 private:
  struct Shared;
  static void Run(Shared& shared);
  static Result Get(Shared& shared, uint64_t id, const std::string& url);
  static Result ReadLocal(uint64_t id, const std::string& native_path);
  uint64_t Queue(const std::string& url, bool picture, bool local);
  void StartWorker();

  std::shared_ptr<Shared> shared_;  // also held by the worker
  bool start_posted_ = false;       // the idle message that starts the worker is on its way
  bool worker_started_ = false;
};

// True for http:// and https:// addresses (letter case ignored).
bool IsWebAddress(std::string_view url);

}  // namespace platform::ctl::html
