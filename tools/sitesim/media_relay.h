// The test site's media relay: publishers send one stream each (the stream their key was
// given), subscribers ask for streams on channels and receive them. Streams are numbered per
// room: a stream is (room key, number), and a subscriber sees the streams of the room whose key
// it said. TCP on 127.0.0.1, the wire
// format of platform/media/codec_wire/relay_wire.h. Scripted users' streams are made here
// too: a moving picture and a tone, ten frames and ten 100 ms audio blocks a second.
//
// Every message is checked (sizes, kinds, the hello first) before use; a connection that breaks
// a rule is closed. Each subscriber has a bounded queue: when it is full, a slow subscriber
// loses frames instead of the queue growing.
//
// Threads: an accept thread, a reader per connection and a writer per subscriber, and a thread
// per scripted stream (each scripted user publishes on its own, as from a machine of its own,
// so one stream's encoding never holds up another's schedule). A script makes each tick's
// messages before the tick is due and only sends them when it comes, so a thread that gets a
// CPU late on a loaded machine is late by that alone. Every public method is safe
// from any thread. Stop (or the destructor) joins them all.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sitesim {

class MediaRelay {
 public:
  using Key = std::array<uint8_t, 16>;

  MediaRelay();
  ~MediaRelay();
  MediaRelay(const MediaRelay&) = delete;
  MediaRelay& operator=(const MediaRelay&) = delete;

  // Listens on 127.0.0.1:`port` (0: a port the system chooses). 0 on success.
  int Start(uint16_t port = 0);
  void Stop();
  uint16_t port() const { return port_; }

  // Subscribers must say one of these keys (the rooms' keys).
  void AllowSubscriberKey(const Key& key);
  // A publisher saying `key` sends `stream` of the room with `room_key`.
  void SetPublisherKey(const Key& key, const Key& room_key, uint32_t stream);

  // Scripted streams: a generated picture (moving bars, the stream id and the frame number)
  // and a tone, until stopped.
  void StartScriptedStream(const Key& room_key, uint32_t stream);
  void StopScriptedStream(const Key& room_key, uint32_t stream);

  // Test hooks: every subscriber of the stream loses its connection; a paused stream is not
  // forwarded.
  void DropStream(const Key& room_key, uint32_t stream);
  void PauseStream(const Key& room_key, uint32_t stream, bool paused);

  struct Counts {
    uint64_t received = 0;      // video and audio messages from publishers and scripted streams
    uint64_t forwarded = 0;     // queued to subscribers
    uint64_t dropped = 0;       // not queued: the subscriber's queue was full
    uint64_t key_requests = 0;  // passed on to publishers and scripted streams
    uint64_t video_bytes = 0;   // video payloads received, as they travel
    uint64_t audio_bytes = 0;
    // Video messages that followed the stream's previous one by less than half a script
    // period: made so (by the script or the publisher), and sent so (by a subscriber's writer).
    uint64_t bunched_made = 0;
    uint64_t bunched_sent = 0;
    // Scripted ticks never made: their stream's thread got to them more than kScriptCatchUp
    // after they were due.
    uint64_t ticks_missed = 0;
    int publishers = 0;
    int subscribers = 0;
  };
  Counts counts();

  // The frame numbers of a scripted stream's pictures that were due in [from, to) and went
  // out (of the last few hundred), in order: what a subscriber can have been sent for that
  // time, whenever it went.
  using TimePoint = std::chrono::steady_clock::time_point;
  std::vector<uint32_t> ScriptedFramesDue(const Key& room_key, uint32_t stream, TimePoint from,
                                          TimePoint to);

  // A subscriber's queue holds at most this many messages per subscribed channel (the scripted
  // streams of a full room arrive together), and never more than kQueueBytes.
  static constexpr size_t kQueuePerChannel = 8;
  static constexpr size_t kQueueBytes = size_t{16} << 20;

  // The scripted streams' clock: the tick after the one that was due at `due`, its work done
  // at `now`. Ticks keep to the schedule they started on (a tick's cost does not push the
  // next one back). A script whose thread waited for a processor makes the ticks it is behind
  // on, each going out half a period after the one before (ScriptSendTime), so a loaded
  // machine delays the stream's frames but does not lose them; only when it has fallen more
  // than kScriptCatchUp behind (a stopped process) are the missed ones dropped and the next
  // comes at once.
  static TimePoint NextScriptTick(TimePoint due, TimePoint now);
  // When a tick due at `due` goes out, the previous one having gone at `previous`: on time,
  // but never less than half a period after the one before. A tick the script got to late
  // does not leave the next right behind it; the schedule is regained over the next ticks.
  static TimePoint ScriptSendTime(TimePoint due, TimePoint previous);
  static constexpr auto kScriptPeriod = std::chrono::milliseconds(100);
  static constexpr auto kScriptCatchUp = 10 * kScriptPeriod;

 private:
  struct Connection;
  struct Outgoing;
  struct Script;
  using Stream = std::pair<Key, uint32_t>;  // room key, number

  void AcceptLoop();
  void ReadLoop(std::shared_ptr<Connection> c);
  void WriteLoop(std::shared_ptr<Connection> c);
  void ScriptLoop(Stream stream, std::shared_ptr<Script> script);
  // REQUIRES: mutex_ held. Starts the script's thread unless it runs or the relay is stopped.
  void StartScriptThread(const Stream& stream, const std::shared_ptr<Script>& script);
  void ScriptFrame(uint32_t stream, uint32_t frame, Script& script);
  std::vector<uint8_t> ScriptVoice(uint32_t stream, uint32_t block, Script& script);
  // Hands checked video or audio payloads of `stream` to its subscribers, together (a
  // subscriber's writer wakes once for them).
  using Payload = std::shared_ptr<const std::vector<uint8_t>>;
  void Forward(const Stream& stream, const std::vector<std::pair<uint8_t, Payload>>& messages);
  void Close(Connection& c);
  // REQUIRES: mutex_ held.
  void RequestKeyFrame(const Stream& stream);
  void Sweep();  // joins the threads of closed connections

  int listen_fd_ = -1;
  std::atomic<uint16_t> port_{0};
  std::atomic<bool> stop_{false};
  std::thread accept_thread_;

  std::mutex mutex_;  // guards everything below
  std::vector<std::shared_ptr<Connection>> connections_;
  std::set<Key> subscriber_keys_;
  std::map<Key, Stream> publisher_keys_;
  std::set<Stream> paused_;
  std::map<Stream, std::shared_ptr<Script>> scripted_;
  std::map<Stream, TimePoint> last_video_made_;
  Counts counts_;
};

}  // namespace sitesim
