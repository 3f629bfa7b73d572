// The pictures of one channel between its decoder and its window: a short queue that puts each
// decoded picture up at a time of its own, so that pictures which come out of the decoder
// together (a thread that waited for a processor, a sender that caught up) are each seen
// instead of replacing one another before the window is shown.
//
// The rules, in ticks of the program's clock (milliseconds):
//   - a picture goes up when it is ready, but never sooner than a step after the one before;
//     the step is at most half the stream's frame interval (so a stream at its own pace is
//     never held back) and at least a quarter of it (time for the picture to reach the screen);
//   - pictures that wait are spread over the time until the newest one is due: it goes up no
//     later than one frame interval after it was ready, as long as the window's thread keeps
//     up; when even the shortest steps cannot meet that, the oldest waiting pictures are
//     dropped, so the queue never adds more than a frame interval of delay;
//   - the frame interval is what the stream's recent pictures show (their sequence numbers
//     against their ready ticks), a tenth of a second until enough have come.
//
// Not thread-safe: the decoder guards it with its lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "platform/media/codec_wire/frame_paint.h"

namespace kydec_playout {

class PlayoutQueue {
 public:
  struct Picture {
    std::shared_ptr<const media_shared::BgrFrame> frame;
    // When the receive thread had the picture's message (for the latency figures).
    std::chrono::steady_clock::time_point received;
    uint64_t ready_ms = 0;  // tick at which it was decoded and could go up
  };

  static constexpr size_t kMaxWaiting = 8;
  static constexpr uint64_t kDefaultIntervalMs = 100;
  static constexpr uint64_t kShortestStepMs = 10;

  // A decoded picture. Past kMaxWaiting waiting, the oldest is dropped.
  void Push(Picture picture);
  // The tick at which the oldest waiting picture is due to go up (UINT64_MAX when none waits),
  // looked at `now`. Drops the oldest waiting pictures that the delay bound no longer allows.
  uint64_t Due(uint64_t now);
  // The oldest waiting picture when it is due at `now`, marked as put up at `now`.
  std::optional<Picture> TakeDue(uint64_t now);
  // Forgets the waiting pictures and the pace (a new stream, a pause).
  void Clear();

  size_t waiting() const { return waiting_.size(); }
  uint64_t dropped() const { return dropped_; }
  uint64_t interval_ms() const;

 private:
  std::deque<Picture> waiting_;
  // Sequence number and ready tick of the latest pictures, oldest first: the stream's pace.
  std::deque<std::pair<uint32_t, uint64_t>> pace_;
  bool shown_any_ = false;
  uint64_t shown_ms_ = 0;  // when the picture on show went up
  uint64_t dropped_ = 0;
};

}  // namespace kydec_playout
