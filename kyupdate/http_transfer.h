// One HTTP GET through libcurl, streamed: the response head is judged before any body byte is
// delivered, the body arrives in pieces, and another thread may pause or stop the transfer.
//
// Every request: user agent "kyupdate", proxy from the environment, redirects followed (http and
// https only, at most 5), connect and low-speed time-outs, no content decoding.
//
// Threads: Run blocks its calling thread; the callbacks run on it. TransferControl is the only
// part other threads touch, and it outlives every Run it is passed to.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace kyupdate {

// Pause and stop, set from any thread. A stop is final.
class TransferControl {
 public:
  void Pause();
  void Resume();
  void Stop();
  bool stopped() const;
  bool paused() const;

  // Transfer thread: blocks while paused; false once stopped.
  bool WaitWhilePaused();
  // Transfer thread: the curl multi handle to wake on Stop (null to detach).
  void Attach(void* multi);

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool paused_ = false;
  bool stopped_ = false;
  void* multi_ = nullptr;
};

// The final response's status line and the headers the downloads look at.
struct HttpResponseHead {
  long status = 0;
  std::optional<uint64_t> content_length;
  // "Content-Range: bytes first-last/total" or "bytes */total"; total nullopt for "*".
  bool has_content_range = false;
  bool range_unsatisfied = false;  // the "*/total" form
  uint64_t range_first = 0;
  uint64_t range_last = 0;
  std::optional<uint64_t> range_total;
};

struct HttpRequest {
  std::string url;                     // UTF-8
  bool reload = true;                  // ask caches for a fresh copy
  std::optional<uint64_t> range_from;  // "Range: bytes=N-"
  size_t piece_size = 32768;           // largest body piece handed to the body callback
};

enum class HeadVerdict { kAccept, kIgnoreBody, kReject };

enum class HttpResult {
  kOk,        // the whole body (as long as Content-Length said) arrived, or was ignored
  kRejected,  // the head callback refused the response
  kStopped,   // TransferControl::Stop
  kAborted,   // the body callback returned false
  kFailed     // network, protocol, time-out or a body shorter than its stated length
};

using HeadCallback = std::function<HeadVerdict(const HttpResponseHead&)>;
using BodyCallback = std::function<bool(const char* data, size_t size)>;

HttpResult RunHttpGet(const HttpRequest& request, const HeadCallback& on_head,
                      const BodyCallback& on_body, TransferControl* control = nullptr);

// Parses "bytes first-last/total" or "bytes */total"; false for anything else.
bool ParseContentRange(const std::string& value, HttpResponseHead& head);

}  // namespace kyupdate
