// PictureFetchPlan: decides, for one view's fetcher, which web pictures' transfers start, which
// transfers are ended, and which picture the picture worker decodes next. It holds no body, no
// thread and no clock: the fetcher tells it what happened (a picture asked for, bytes received, a
// body arrived, a decode done, everything dropped) with the time, and carries out its answers.
// Times are milliseconds on any steady clock the caller picks; tests drive it on a fake one.
// Not thread-safe: REQUIRES one caller at a time (the fetcher calls it under its lock).
//
// Transfers. A server has at most kTransfersPerServer under way. The page's own server (scheme,
// host and port of the page, after its redirects) goes first, and its pictures start whenever it
// has room: slow or silent servers elsewhere never hold them. Another server's picture starts while
// fewer than kHoldingTransfers transfers hold a slot and fewer than kMostTransfers are under way
// (the page's own server's aside), taken from the server with the fewest under way, in the order
// asked. A transfer holds a slot for its first kFreshMs, then only while it brings
// kSlotBytesPerSecond: a slower one goes on but no longer keeps other servers' pictures waiting.
// When kMostTransfers are under way, a slot is free and other servers' pictures wait, the
// slowest transfers that have run kSlowMs without holding a slot are ended to make room.
// No transfer starts while the bodies waiting for the picture worker (the large one aside) take
// kMostWaitingBytes.
//
// Time-outs count from a transfer's own start, never from when its picture was asked for: a
// transfer is ended once it has run the fetch time-out, or once it brought less than
// kSlowBytesPerSecond over kSlowMs. A picture is never failed before its transfer started.
//
// One body over kLargeBody is held at a time (in transfer or waiting to be decoded): another that
// grows past that size meanwhile is ended and asked for again once the place is free, before the
// other pictures waiting.
//
// Decodes. Local pictures first (they are quick), then the plain web pictures that arrived, the
// cheapest first; the costly ones (bodies arrived marked costly, local pictures put off for their
// pixels) only once no plain picture can still come (none queued or in transfer that may be
// plain, and none asked for in kAskingSettledMs), or after waiting kCostlyWaitMs, or once the
// bodies waiting take their room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace platform::ctl::html {

class PictureFetchPlan {
 public:
  using Id = uint64_t;
  using Ms = int64_t;

  static constexpr size_t kTransfersPerServer = 6;
  static constexpr size_t kHoldingTransfers = 6;
  static constexpr size_t kMostTransfers = 32;
  static constexpr Ms kFreshMs = 1000;
  // Six slots at this rate are about a megabit a second: on a link slower than that more
  // transfers start, which costs little; on a faster one a transfer this slow is a slow server.
  static constexpr size_t kSlotBytesPerSecond = 16 * 1024;
  static constexpr size_t kSlowBytesPerSecond = 512;
  static constexpr Ms kSlowMs = 5000;
  static constexpr size_t kLargeBody = 256 * 1024;
  static constexpr size_t kMostWaitingBytes = 8u << 20;
  static constexpr Ms kCostlyWaitMs = 3000;
  static constexpr Ms kAskingSettledMs = 300;

  // The server part of a web address ("http://host:port", lower case), by which transfers are
  // spread.
  static std::string ServerOf(const std::string& url);

  // The page whose pictures come next (its own server's go first); "" for none.
  void SetPage(const std::string& url) { home_ = url.empty() ? std::string() : ServerOf(url); }
  // A transfer's longest run (the fetch time-out).
  void SetTransferMs(Ms ms) { transfer_ms_ = ms; }

  // A web picture asked for.
  void AskWeb(Id id, const std::string& url, Ms now);
  // A local picture asked for: decoded first, unless put off.
  void AskLocal(Id id, Ms now);
  // A local picture taken for decoding whose header declares many pixels: it waits as a costly
  // one.
  void PutOff(Id id, Ms now);

  // The next web picture whose transfer may start now, if any. The caller starts it and says
  // Started, or Forget when it could not.
  std::optional<Id> NextTransfer(Ms now) const;
  void Started(Id id, Ms now);
  // The bytes a transfer under way has received so far.
  void Progress(Id id, size_t bytes, Ms now);
  // The transfers under way whose time is up (see above); the caller ends each and says Ended.
  std::vector<Id> TransfersToEnd(Ms now) const;
  // A transfer's body grows past kLargeBody: true when it may go on (it holds the large place),
  // false when another holds it (the caller ends the transfer and says Deferred).
  bool GrowLarge(Id id);
  // A transfer ended and its body waits for the picture worker.
  void Arrived(Id id, bool costly, uint64_t cost, size_t bytes, Ms now);
  // A transfer ended with nothing to decode (failed, given up, or no picture).
  void Ended(Id id);
  // A transfer ended because the large place was taken: asked for again once it is free.
  void Deferred(Id id, Ms now);
  // A queued picture the caller dropped or could not start.
  void Forget(Id id);

  struct Decode {
    enum Kind { kNone, kLocal, kWeb } kind = kNone;
    Id id = 0;
    // With kNone: when a costly picture may be taken without anything else happening.
    std::optional<Ms> retry_at;
  };
  // The picture to decode next, taken out of the plan's queues.
  Decode TakeDecode(Ms now);
  // A decode ended (or a body was given up): the large place, if it held it, is free.
  void Decoded(Id id);

  // Everything asked for so far is given up: queues are emptied; the transfers under way are
  // still counted until the caller says Ended for each.
  void DropAll();

  bool Idle() const {
    return queued_.empty() && running_.empty() && arrived_.empty() && local_.empty() &&
           put_off_.empty();
  }
  size_t transfers() const { return running_.size(); }
  bool large_place_taken() const { return large_holder_ != 0; }

 private:
  struct Queued {
    Id id;
    std::string server;
    bool large;  // its body is known to be over kLargeBody
  };
  struct Running {
    Id id = 0;
    std::string server;
    bool large = false;  // past kLargeBody, or asked for again as large
    Ms started = 0;
    size_t bytes = 0;
    Ms window_start = 0;  // the rate's one-second window
    size_t window_start_bytes = 0;
    size_t last_window_bytes = 0;  // per second, the last whole window's
    bool had_window = false;
    Ms slow_start = 0;  // the kSlowMs window
    size_t slow_start_bytes = 0;
  };
  struct Waiting {
    Id id;
    bool costly;
    uint64_t cost;  // its bytes and declared pixels: what decoding it may take, guessed
    size_t bytes;
    Ms since;
  };

  bool Holding(const Running& r, Ms now) const;
  bool IsHome(const std::string& server) const { return !home_.empty() && server == home_; }
  size_t UnderWayFrom(const std::string& server) const;
  bool RoomToWait() const;
  bool CostlyMayGo(Ms since, Ms now, std::optional<Ms>* retry_at) const;
  bool PlainToCome() const;
  void ReleaseLarge(Id id) {
    if (large_holder_ == id) large_holder_ = 0;
  }

  std::string home_;
  Ms transfer_ms_ = 30000;
  std::deque<Queued> queued_;  // in the order asked
  std::vector<Running> running_;
  std::vector<Waiting> arrived_;
  std::deque<Id> local_;
  std::deque<Waiting> put_off_;
  Id large_holder_ = 0;
  std::optional<Ms> last_asked_;
};

}  // namespace platform::ctl::html
