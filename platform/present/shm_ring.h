// Places in one shared-memory segment for pixels on their way to the display server, each
// written again only once the server has surely read it.
//
// A put copies a rectangle's pixels into a free part of the segment and asks the server to take
// them from there; the server reads them when it gets to the request, which may be well after
// the call returned. The server answers requests in order, so once it has answered any request
// sent after a put (the connection's "last request processed" has reached the put's request
// number), the put's part is free. Places go round the segment in turn, so a program that sends
// a small strip at every tick asks the server to catch up (a round trip) only when it comes
// round to a part still in flight: once per segment-full of pixels instead of once per put.
//
// No display here: the caller tells it the request numbers. A caller that finds no place calls
// Retire with what the server has answered and asks again; after a round trip that answers
// everything sent, Retire frees every part, and a request of at most capacity() bytes fits.
//
// The caller need not wait for that round trip: it can send a fence (a request that makes the
// server send this program an event once it got there) and show the pixels later, once that
// event was read. NeedsFence says when one is due: every quarter of
// the segment sent, so that the answers keep coming while pixels flow and a caller coming
// round mostly finds its part free already, and when a put waits for a part that no fence
// sent so far answers.
//
// Threads: one thread (the UI thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace platform::present {

class ShmRing {
 public:
  explicit ShmRing(size_t capacity) : capacity_(capacity) {}

  size_t capacity() const { return capacity_; }
  // The offset of `bytes` free bytes, or none while the parts there are still in flight (or
  // when `bytes` is more than the segment holds).
  std::optional<size_t> Place(size_t bytes) const;
  // The part at `offset` (from Place) is read by request number `request`.
  void Sent(size_t offset, size_t bytes, uint64_t request);
  // The server has processed every request up to and including `processed`.
  void Retire(uint64_t processed);
  // The request the server must have processed before Place(bytes) finds a place; 0 when it
  // finds one already (or never will).
  uint64_t WaitFor(size_t bytes) const;
  bool idle() const { return in_flight_.empty(); }
  // Whether a fence should go out now: a quarter of the segment was sent since the last one,
  // or Place(bytes) waits for a request sent after it (bytes 0: only the first).
  bool NeedsFence(size_t bytes = 0) const;
  // A fence went out as request number `request`.
  void Fenced(uint64_t request);

 private:
  struct Part {
    size_t begin = 0;
    size_t end = 0;
    uint64_t request = 0;
  };
  // Where `bytes` would go next: after the last part sent, or back at the start when the end
  // of the segment is too near.
  size_t NextStart(size_t bytes) const;

  size_t capacity_;
  size_t head_ = 0;
  uint64_t fence_ = 0;           // the request number of the last fence
  size_t sent_since_fence_ = 0;  // bytes
  std::deque<Part> in_flight_;   // in the order sent
};

}  // namespace platform::present
