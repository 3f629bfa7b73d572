/*
 * Runs one HTTP GET on the calling thread through a curl multi handle, so that another thread can
 * hold or end it between steps. RunHttpGet sets up the handles and loops; curl calls OnHeader line
 * by line until a final head is complete and judged, then OnBody for each piece. Both record what
 * happened in a Transfer, whose flags decide the result once the loop ends. TransferControl is
 * shared with other threads under its own lock and is attached to the multi handle only while that
 * handle is alive.
 */
#include "kyupdate/http_transfer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "kyupdate/log.h"
#include "platform/base/curl_library.h"

namespace kyupdate {
namespace {

constexpr long kMaxRedirects = 5;
constexpr long kConnectTimeoutSeconds = 30;
// A transfer that moves less than one byte per second for a minute is dead.
constexpr long kLowSpeedBytes = 1;
constexpr long kLowSpeedSeconds = 60;

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
    --e;
  return std::string(s.substr(b, e - b));
}

bool ParseUnsigned(std::string_view s, uint64_t& out) {
  // Nineteen digits stay below 2^64, so the sum cannot overflow. Signs and blanks are refused, and
  // out is untouched on failure.
  if (s.empty() || s.size() > 19) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  out = v;
  return true;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// State of one transfer, reached from curl's callbacks.
struct Transfer {
  Transfer(const HeadCallback* head_fn, const BodyCallback* body_fn, TransferControl* ctl)
      : on_head(head_fn), on_body(body_fn), control(ctl) {}
  // Both point at the caller's callbacks, which stay alive because RunHttpGet blocks until the
  // transfer is over.
  const HeadCallback* on_head;
  const BodyCallback* on_body;
  TransferControl* control;

  HttpResponseHead head;
  bool content_length_conflict = false;
  bool has_location = false;
  // Set once the final head has gone to the head callback; later header lines are ignored and body
  // bytes become acceptable.
  bool decided = false;
  HeadVerdict verdict = HeadVerdict::kReject;
  uint64_t delivered = 0;

  bool rejected = false;
  bool aborted = false;
  bool stopped = false;

  // Each status line starts a new response, so nothing from an interim answer or a redirect leaks
  // into the head that is judged.
  void StartResponse(long status) {
    head = HttpResponseHead();
    head.status = status;
    content_length_conflict = false;
    has_location = false;
  }
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  // Returning anything other than the full length makes curl end the transfer, so ignored lines
  // still return length.
  if (t->decided) return length;  // trailers after the final head
  if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
    const size_t space = line.find(' ');
    uint64_t status = 0;
    // Takes the three characters after the first space: "HTTP/1.1 206 Partial Content" gives 206.
    if (space == std::string_view::npos ||
        !ParseUnsigned(Trim(line.substr(space + 1, 3)), status)) {
      t->rejected = true;
      return 0;
    }
    t->StartResponse(static_cast<long>(status));
    return length;
  }
  // A blank line closes a header block, and only the block of the final response is judged.
  if (Trim(line).empty()) {
    const long status = t->head.status;
    if (status >= 100 && status < 200) return length;          // interim response
    if (IsRedirect(status) && t->has_location) return length;  // curl follows it
    // With contradictory or unreadable lengths none is trusted, so the head callback sees no
    // length and the checks against it are skipped.
    if (t->content_length_conflict) t->head.content_length.reset();
    t->decided = true;
    t->verdict = (*t->on_head)(t->head);
    if (t->verdict == HeadVerdict::kReject) {
      t->rejected = true;
      return 0;
    }
    return length;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  std::string name(line.substr(0, colon));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string value = Trim(line.substr(colon + 1));
  if (name == "content-length") {
    uint64_t v = 0;
    // A repeated header with the same value is harmless; 10 followed by 12 is a conflict.
    if (!ParseUnsigned(value, v) || (t->head.content_length && *t->head.content_length != v)) {
      t->content_length_conflict = true;
    } else {
      t->head.content_length = v;
    }
  } else if (name == "content-range") {
    // A value that does not parse leaves the head as if the header had not been sent.
    HttpResponseHead parsed = t->head;
    if (ParseContentRange(value, parsed)) t->head = parsed;
  } else if (name == "location") {
    t->has_location = !value.empty();
  }
  return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (!t->decided) {  // a body without a head we judged
    t->rejected = true;
    return 0;
  }
  // Leaves before counting, so delivered stays 0 for an ignored body; the final length check
  // therefore applies to kAccept alone.
  if (t->verdict == HeadVerdict::kIgnoreBody) return length;
  // Blocks inside curl's callback while paused, so no piece reaches the caller until Resume or
  // Stop.
  if (t->control && !t->control->WaitWhilePaused()) {
    t->stopped = true;
    return 0;
  }
  // Checked before delivery: with a length of 100 and 90 delivered, a piece of 20 is refused
  // whole.
  if (t->head.content_length && t->delivered + length > *t->head.content_length) {
    t->aborted = true;  // more than the server said: never write past the stated length
    return 0;
  }
  t->delivered += length;
  if (!(*t->on_body)(data, length)) {
    t->aborted = true;
    return 0;
  }
  return length;
}

}  // namespace

void TransferControl::Pause() {
  // Nothing is woken: the transfer notices the pause before its next piece or its next loop round.
  std::lock_guard<std::mutex> hold(lock_);
  paused_ = true;
}

void TransferControl::Resume() {
  std::lock_guard<std::mutex> hold(lock_);
  paused_ = false;
  changed_.notify_all();
}

void TransferControl::Stop() {
  // A transfer may be blocked on the condition variable or in multi_poll, so both are woken.
  // Holding the lock across the wakeup keeps the handle alive, since RunHttpGet must detach
  // through the same lock before cleaning it up.
  std::lock_guard<std::mutex> hold(lock_);
  stopped_ = true;
  changed_.notify_all();
  // A transfer is attached only after the library is loaded.
  if (multi_) platform::Curl()->multi_wakeup(static_cast<CURLM*>(multi_));
}

bool TransferControl::stopped() const {
  std::lock_guard<std::mutex> hold(lock_);
  return stopped_;
}

bool TransferControl::paused() const {
  std::lock_guard<std::mutex> hold(lock_);
  return paused_;
}

bool TransferControl::WaitWhilePaused() {
  std::unique_lock<std::mutex> hold(lock_);
  // A stop ends the wait even while still paused.
  changed_.wait(hold, [this] { return !paused_ || stopped_; });
  return !stopped_;
}

void TransferControl::Attach(void* multi) {
  std::lock_guard<std::mutex> hold(lock_);
  multi_ = multi;
}

bool ParseContentRange(const std::string& value, HttpResponseHead& head) {
  std::string_view v(value);
  if (v.size() < 6 || v.substr(0, 6) != "bytes ") return false;
  v.remove_prefix(6);
  const size_t slash = v.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view range = v.substr(0, slash);
  const std::string_view total = v.substr(slash + 1);
  uint64_t total_value = 0;
  const bool total_known = total != "*";
  if (total_known && !ParseUnsigned(total, total_value)) return false;
  if (range == "*") {
    if (!total_known) return false;
    head.has_content_range = true;
    head.range_unsatisfied = true;
    head.range_total = total_value;
    return true;
  }
  const size_t dash = range.find('-');
  uint64_t first = 0, last = 0;
  if (dash == std::string_view::npos || !ParseUnsigned(range.substr(0, dash), first) ||
      !ParseUnsigned(range.substr(dash + 1), last)) {
    return false;
  }
  // Positions count from 0, so with a total of 200 the highest valid last is 199; "bytes
  // 200-199/200" lands here.
  if (last < first || (total_known && last >= total_value)) {
    // Some servers answer an unsatisfiable range with "bytes D-(T-1)/T" instead of "*/T";
    // only the total is meaningful then.
    if (!total_known) return false;
    head.has_content_range = true;
    head.range_unsatisfied = true;
    head.range_total = total_value;
    return true;
  }
  head.has_content_range = true;
  head.range_unsatisfied = false;
  head.range_first = first;
  head.range_last = last;
  if (total_known) {
    head.range_total = total_value;
  } else {
    head.range_total.reset();
  }
  return true;
}

HttpResult RunHttpGet(const HttpRequest& request, const HeadCallback& on_head,
                      const BodyCallback& on_body, TransferControl* control) {
  // A stop that came earlier opens no connection.
  if (control && control->stopped()) return HttpResult::kStopped;
  const platform::CurlApi* http = platform::Curl();
  if (http == nullptr) {
    KYLOG("http: %s", platform::CurlLoadError().c_str());
    return HttpResult::kFailed;
  }
  Transfer t{&on_head, &on_body, control};

  CURL* easy = http->easy_init();
  CURLM* multi = http->multi_init();
  if (!easy || !multi) {
    if (easy) http->easy_cleanup(easy);
    if (multi) http->multi_cleanup(multi);
    return HttpResult::kFailed;
  }
  curl_slist* headers = nullptr;
  if (request.reload) {
    headers = http->slist_append(headers, "Cache-Control: no-cache");
  }
  // An open-ended range: 500 becomes "500-", everything from byte 500 on.
  const std::string range =
      request.range_from ? std::to_string(*request.range_from) + "-" : std::string();

  http->SetOption(easy, CURLOPT_URL, request.url.c_str());
  http->SetOption(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  http->SetOption(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  http->SetOption(easy, CURLOPT_FOLLOWLOCATION, 1L);
  http->SetOption(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  http->SetOption(easy, CURLOPT_USERAGENT, "kyupdate");
  // Keeps curl from using signals for its time-outs, which would be unsafe in a program with
  // several threads.
  http->SetOption(easy, CURLOPT_NOSIGNAL, 1L);
  http->SetOption(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  http->SetOption(easy, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
  http->SetOption(easy, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  // Otherwise a proxy's reply to CONNECT would reach OnHeader and be judged as the final response.
  http->SetOption(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Clamped to 1024 .. 524288: a piece_size of 0 becomes 1024, while 65536 passes unchanged.
  http->SetOption(
      easy, CURLOPT_BUFFERSIZE,
      static_cast<long>(std::max<size_t>(1024, std::min<size_t>(request.piece_size, 524288))));
  if (headers) http->SetOption(easy, CURLOPT_HTTPHEADER, headers);
  if (!range.empty()) http->SetOption(easy, CURLOPT_RANGE, range.c_str());
  http->SetOption(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  http->SetOption(easy, CURLOPT_HEADERDATA, &t);
  http->SetOption(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  http->SetOption(easy, CURLOPT_WRITEDATA, &t);
  http->multi_add_handle(multi, easy);
  if (control) control->Attach(multi);

  CURLcode code = CURLE_OK;
  bool finished = false;
  while (!finished) {
    if (control && !control->WaitWhilePaused()) {
      t.stopped = true;
      break;
    }
    int running = 0;
    if (http->multi_perform(multi, &running) != CURLM_OK) {
      // finished stays false on this path, which alone makes the result kFailed.
      code = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* msg = http->multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        code = msg->data.result;
        finished = true;
      }
    }
    if (!finished && running == 0) {  // ended without a completion message
      code = CURLE_RECV_ERROR;
      finished = true;
    }
    // Sleeps for at most a second, less when the connection has activity or Stop wakes the handle.
    if (!finished) http->multi_poll(multi, nullptr, 0, 1000, nullptr);
  }

  // Detach first: after this Stop can no longer reach the multi handle that is about to be freed.
  if (control) control->Attach(nullptr);
  http->multi_remove_handle(multi, easy);
  http->easy_cleanup(easy);
  http->multi_cleanup(multi);
  // The header list has to outlive the easy handle's use of it, so it goes last.
  http->slist_free_all(headers);

  // The flags come before curl's code, because a callback that refuses data shows up there merely
  // as a write error.
  if (t.stopped) return HttpResult::kStopped;
  if (t.rejected) return HttpResult::kRejected;
  if (t.aborted) return HttpResult::kAborted;
  if (!finished || code != CURLE_OK || !t.decided) return HttpResult::kFailed;
  // A body that ends early is a failure: 60 bytes delivered of a stated 100 must not pass as
  // complete.
  if (t.verdict == HeadVerdict::kAccept && t.head.content_length &&
      t.delivered != *t.head.content_length) {
    return HttpResult::kFailed;
  }
  return HttpResult::kOk;
}

}  // namespace kyupdate
