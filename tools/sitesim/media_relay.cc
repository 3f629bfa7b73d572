/*
 * Relays media messages from publishers, and from streams it encodes itself, to the subscribers
 * that asked for them. A message enters through ReadLoop or ScriptLoop, Forward puts a shared
 * pointer to its payload on each matching connection's queue, and that connection's WriteLoop
 * sends it. Key requests go the other way, from a subscriber to the scripted stream or publisher
 * that feeds it. One mutex guards roles, channels, queues and counters; encoding, socket sends and
 * thread joins happen without it. Close marks a connection and wakes its writer, and Sweep or Stop
 * later joins its threads.
 */
#include "tools/sitesim/media_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>

#include "platform/media/codec_wire/relay_wire.h"
#include "platform/media/codec_wire/video_codec.h"
#include "platform/media/codec_wire/voice_codec.h"

namespace sitesim {

using media_relay::Header;
using media_relay::Kind;

// The payload is shared and const, so one buffer can sit in many subscribers' queues at once and
// lives until the last writer lets go of it.
struct MediaRelay::Outgoing {
  Header header;
  std::shared_ptr<const std::vector<uint8_t>> payload;
};

// Both loop threads hold a shared_ptr to their connection, so it outlives its removal from
// connections_ until they have returned. The role is set once, by the hello, and does not change
// afterwards.
struct MediaRelay::Connection {
  explicit Connection(int fd) : socket(fd) {}
  media_relay::Socket socket;
  std::thread reader;
  std::thread writer;
  // Guarded by MediaRelay::mutex_.
  enum class Role { kNone, kPublisher, kSubscriber } role = Role::kNone;
  Stream stream;                         // a publisher's stream
  Key room_key{};                        // a subscriber's room
  std::map<uint8_t, uint32_t> channels;  // a subscriber's channel -> stream of its room
  std::deque<Outgoing> queue;
  // Payload bytes waiting in `queue`. It must change with the queue: Forward adds to it, and
  // WriteLoop and Close set it to zero when they empty the queue.
  size_t queued_bytes = 0;
  std::map<uint8_t, TimePoint> last_video_sent;  // writer thread only
  // Goes from false to true once. The connection then stays in connections_ until Sweep or Stop
  // takes it out, so every walk over the list that picks receivers or counts them has to skip
  // closed ones.
  bool closed = false;
  std::condition_variable wake;
};

// One scripted stream's encoders: used by the script thread only, but for `key_wanted`.
struct MediaRelay::Script {
  // Number of the next frame. It is not reset when the relay stops, so a script started again by
  // Start carries on counting.
  uint32_t frames = 0;
  // Atomic because RequestKeyFrame sets it under the relay's mutex while the script thread reads
  // and clears it without that mutex.
  std::atomic<bool> key_wanted{true};
  media_codec::Vp8Encoder video;
  bool video_open = false;
  media_codec::VoiceEncoder voice;
  bool voice_open = false;
  uint32_t audio_sequence = 0;
  media_codec::I420Picture picture;
  std::vector<uint8_t> compressed;
  // Frame number and due time of the ticks that went out lately, oldest first.
  std::mutex sent_mutex;
  std::deque<std::pair<uint32_t, TimePoint>> sent_dues;
  // Its thread: started and joined under the relay's rules (StartScriptThread, Stop). It
  // waits for its ticks on its own lock, not the relay's: a tick's wake-up does not queue
  // behind the other scripts' and the writers' work.
  std::thread thread;
  // Ends this script for good, unlike the relay's stop_, after which Start can give the same
  // script a new thread.
  std::atomic<bool> stop{false};
  std::mutex wait_mutex;
  std::condition_variable wake;
  // Sets `stop` and wakes the thread.
  void Stop() {
    // The waiting thread tests its stop condition under this mutex. Without the lock, the flag
    // could change between that test and the sleep, and the notification would be lost.
    std::lock_guard<std::mutex> lock(wait_mutex);
    stop = true;
    wake.notify_all();
  }
  // Wakes the thread to look at the relay's stop.
  void Wake() {
    // Stop sets stop_ before calling this. Taking the lock means the thread has either seen the
    // flag or is already asleep and gets the notification.
    std::lock_guard<std::mutex> lock(wait_mutex);
    wake.notify_all();
  }
};

namespace {

constexpr int kScriptWidth = 160;
constexpr int kScriptHeight = 120;
constexpr uint32_t kToneRate = 16000;
constexpr int kScriptBitRate = 96000;
constexpr int kScriptKeyInterval = 50;
// Ticks whose due time is remembered for ScriptedFramesDue: a minute of them.
constexpr size_t kSentDuesKept = 600;

// 3 x 5 digits, one row per 3 bits.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
// Colours as 0xRRGGBB.
constexpr uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                               0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

// Draws each digit 9 pixels wide and 15 high, then moves 12 to the right, which leaves a gap of 3.
// Pixels past the right or bottom edge are skipped; x and y must not be negative, as only the
// upper bounds are tested.
void PutNumber(std::vector<uint8_t>& bgr, uint32_t number, int x, int y) {
  const std::string text = std::to_string(number);
  constexpr int kScale = 3;
  for (char ch : text) {
    const uint8_t* glyph = kDigits[ch - '0'];
    for (int row = 0; row < 5 * kScale; ++row)
      for (int col = 0; col < 3 * kScale; ++col) {
        const int px = x + col, py = y + row;
        if (px >= kScriptWidth || py >= kScriptHeight) continue;
        // Bit 4 is the left column, 2 the middle and 1 the right. Row 1 of the digit 1 is 6, so
        // its left and middle columns are lit.
        const bool on = glyph[row / kScale] & (4 >> (col / kScale));
        uint8_t* p = &bgr[(size_t(py) * kScriptWidth + size_t(px)) * 3];
        p[0] = p[1] = p[2] = on ? 255 : 32;
      }
    x += 4 * kScale;
  }
}

std::vector<uint8_t> ScriptedPicture(uint32_t stream, uint32_t frame) {
  std::vector<uint8_t> bgr(size_t(kScriptWidth) * kScriptHeight * 3);
  for (int y = 0; y < kScriptHeight; ++y)
    for (int x = 0; x < kScriptWidth; ++x) {
      // Each bar is 160 / 8 = 20 pixels wide, and the pattern moves one bar to the left per frame.
      // At x = 45 in frame 3 the index is 2 + 3 = 5, the red bar. The bars repeat after 8 frames,
      // so it is the drawn number that tells frames apart.
      const uint32_t c = kBars[(x * 8 / kScriptWidth + frame) % 8];
      uint8_t* p = &bgr[(size_t(y) * kScriptWidth + size_t(x)) * 3];
      // The buffer is in B, G, R order, as BgrToI420 takes it, so the low byte of the colour comes
      // first.
      p[0] = c & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
    }
  PutNumber(bgr, stream, 4, 4);
  // The digits fill rows 101 to 115 of 120, leaving four rows below them.
  PutNumber(bgr, frame, 4, kScriptHeight - 19);
  return bgr;
}

// Makes one 100 ms block: 1600 samples, 3200 bytes, low byte first. The pitch tells neighbouring
// streams apart: stream 6 gives 330 + 110 * 2 = 550 Hz, and stream 10 sounds the same.
std::vector<uint8_t> ScriptedTone(uint32_t stream, uint32_t block) {
  const size_t samples = kToneRate / 10;
  const double hz = 330.0 + 110.0 * (stream % 4);
  std::vector<uint8_t> pcm(samples * 2);
  for (size_t i = 0; i < samples; ++i) {
    // Time runs from block 0, not from the start of this block, so the sine continues across block
    // borders without a click.
    const double t = double(block * samples + i) / kToneRate;
    const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * t));
    pcm[2 * i] = static_cast<uint8_t>(v & 0xFF);
    pcm[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  }
  return pcm;
}

}  // namespace

// The scripted picture of `frame`, compressed into script.compressed as a whole video payload
// (empty when the encoder failed).
void MediaRelay::ScriptFrame(uint32_t stream, uint32_t frame, Script& script) {
  // Cleared first, so that every early return below leaves it empty, which ScriptLoop reads as no
  // picture for this tick.
  script.compressed.clear();
  if (!script.video_open) {
    media_codec::VideoSettings settings;
    settings.width = kScriptWidth;
    settings.height = kScriptHeight;
    settings.frame_rate = 10;
    settings.bit_rate = kScriptBitRate;
    settings.key_interval = kScriptKeyInterval;
    // If opening fails, video_open stays false and the next frame tries again; key_wanted is not
    // consumed either.
    script.video_open = script.video.Open(settings);
    if (!script.video_open) return;
  }
  // Reads and clears the flag in one step. A request that arrives after this stays set for a later
  // call instead of being overwritten.
  if (script.key_wanted.exchange(false)) script.video.ForceKeyFrame();
  const auto picture = ScriptedPicture(stream, frame);
  media_codec::BgrToI420(picture.data(), size_t(kScriptWidth) * 3, kScriptWidth, kScriptHeight,
                         &script.picture);
  std::vector<uint8_t> vp8;
  bool key = false;
  if (!script.video.Encode(script.picture, &vp8, &key)) return;
  script.compressed = media_relay::VideoPayload(kScriptWidth, kScriptHeight, frame, key, vp8);
}

// Returns one block as an audio payload, or an empty vector if the encoder could not be opened,
// failed or gave no packets. The encoder stays open between blocks, so blocks must be passed in
// order.
std::vector<uint8_t> MediaRelay::ScriptVoice(uint32_t stream, uint32_t block, Script& script) {
  if (!script.voice_open) {
    script.voice_open = script.voice.Open(kToneRate, 1, 0);
    if (!script.voice_open) return {};
  }
  const auto tone = ScriptedTone(stream, block);
  std::vector<int16_t> samples(tone.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(tone[2 * i] | (tone[2 * i + 1] << 8));
  std::vector<std::vector<uint8_t>> packets;
  if (!script.voice.Encode(samples.data(), samples.size(), &packets) || packets.empty()) return {};
  auto payload = media_relay::AudioPayload(kToneRate, 1, script.audio_sequence, packets);
  // Advances by packets, not blocks, so the next payload's sequence starts right after this one's
  // last packet.
  script.audio_sequence += static_cast<uint32_t>(packets.size());
  return payload;
}

MediaRelay::MediaRelay() = default;

MediaRelay::~MediaRelay() { Stop(); }

// Returns -1 with listen_fd_ back at -1 if a socket step fails, so the relay still counts as
// stopped.
int MediaRelay::Start(uint16_t port) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return -1;
  const int one = 1;
  // Allows the same port to be bound again soon after a restart, while old connections are still
  // in TIME_WAIT.
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_fd_, 64) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    return -1;
  }
  // Read back from the socket, because for port 0 the system has only now chosen the number.
  port_ = ntohs(address.sin_port);
  // Has to come before the threads start: the accept and script loops end as soon as they see
  // stop_ set, and StartScriptThread would refuse to start any.
  stop_ = false;
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  std::lock_guard<std::mutex> lock(mutex_);
  // Streams registered before Start, or kept from before a Stop, have no running thread yet and
  // get one here.
  for (const auto& [stream, script] : scripted_) StartScriptThread(stream, script);
  return 0;
}

// Ends the sources before the connections: the accept thread first, so that no connection is added
// later, then the scripts, then the readers and writers. A second call returns at once because
// listen_fd_ is -1. Scripted streams stay registered for the next Start.
void MediaRelay::Stop() {
  if (listen_fd_ < 0) return;
  stop_ = true;
  std::vector<std::shared_ptr<Script>> scripts;
  {
    // stop_ is already set here, and StartScriptThread runs under this mutex. A script thread was
    // therefore either started before this lock, and is in the list, or is not started at all.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : scripted_) scripts.push_back(entry.second);
  }
  for (auto& script : scripts) script->Wake();
  if (accept_thread_.joinable()) accept_thread_.join();
  for (auto& script : scripts)
    if (script->thread.joinable()) script->thread.join();
  std::vector<std::shared_ptr<Connection>> all;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& c : connections_) Close(*c);
    all.swap(connections_);
  }
  for (auto& c : all) {
    // Joined without mutex_, which both loops need to take before they can finish.
    if (c->reader.joinable()) c->reader.join();
    if (c->writer.joinable()) c->writer.join();
  }
  close(listen_fd_);
  listen_fd_ = -1;
  port_ = 0;
}

void MediaRelay::AllowSubscriberKey(const Key& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  subscriber_keys_.insert(key);
}

void MediaRelay::SetPublisherKey(const Key& key, const Key& room_key, uint32_t stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Setting a key again affects later hellos only, since ReadLoop copies the stream into the
  // connection when the hello arrives.
  publisher_keys_[key] = {room_key, stream};
}

void MediaRelay::StartScriptedStream(const Key& room_key, uint32_t stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Stream s{room_key, stream};
  // Starting a stream that is already registered does nothing, so its frame count and encoders
  // carry on.
  if (scripted_.count(s)) return;
  auto script = std::make_shared<Script>();
  scripted_.emplace(s, script);
  StartScriptThread(s, script);
}

void MediaRelay::StartScriptThread(const Stream& stream, const std::shared_ptr<Script>& script) {
  // joinable() stays true until the thread has been joined, so one script does not get two threads
  // sharing its encoders.
  if (listen_fd_ < 0 || stop_ || script->thread.joinable()) return;
  script->thread = std::thread([this, stream, script] { ScriptLoop(stream, script); });
}

void MediaRelay::StopScriptedStream(const Key& room_key, uint32_t stream) {
  std::shared_ptr<Script> script;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = scripted_.find({room_key, stream});
    if (it == scripted_.end()) return;
    script = it->second;
    scripted_.erase(it);
  }
  // Stopped and joined after mutex_ is released, because the thread may be waiting for that mutex
  // inside Forward. Erasing the entry first lets the same stream be started again at once with a
  // fresh Script.
  script->Stop();
  if (script->thread.joinable()) script->thread.join();
}

void MediaRelay::DropStream(const Key& room_key, uint32_t stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& c : connections_) {
    if (c->role != Connection::Role::kSubscriber || c->room_key != room_key) continue;
    for (const auto& [channel, s] : c->channels)
      if (s == stream) {
        // Close leaves the connection in the list, so the outer loop's iterator stays valid. One
        // matching channel is enough, even if the stream is on several.
        Close(*c);
        break;
      }
  }
}

void MediaRelay::PauseStream(const Key& room_key, uint32_t stream, bool paused) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (paused)
    paused_.insert({room_key, stream});
  else
    paused_.erase({room_key, stream});
}

MediaRelay::Counts MediaRelay::counts() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The publisher and subscriber totals are worked out on this copy from the live connections; the
  // stored ones stay zero.
  Counts out = counts_;
  for (auto& c : connections_) {
    if (c->closed) continue;
    if (c->role == Connection::Role::kPublisher) ++out.publishers;
    if (c->role == Connection::Role::kSubscriber) ++out.subscribers;
  }
  return out;
}

std::vector<uint32_t> MediaRelay::ScriptedFramesDue(const Key& room_key, uint32_t stream,
                                                    TimePoint from, TimePoint to) {
  std::shared_ptr<Script> script;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = scripted_.find({room_key, stream});
    if (it == scripted_.end()) return {};
    // The shared_ptr keeps the script alive after mutex_ is released, so the two mutexes are taken
    // one after the other and not nested.
    script = it->second;
  }
  std::vector<uint32_t> frames;
  std::lock_guard<std::mutex> lock(script->sent_mutex);
  for (const auto& [frame, due] : script->sent_dues)
    if (due >= from && due < to) frames.push_back(frame);
  return frames;
}

// REQUIRES: mutex_ held.
void MediaRelay::Close(Connection& c) {
  c.closed = true;
  c.queue.clear();
  c.queued_bytes = 0;
  c.socket.Shutdown();
  c.wake.notify_all();
}

// Runs on the accept thread. Closed connections are moved out under the lock and joined after it,
// as their loops may still need mutex_ to end.
void MediaRelay::Sweep() {
  std::vector<std::shared_ptr<Connection>> done;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if ((*it)->closed) {
        done.push_back(*it);
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : done) {
    if (c->reader.joinable()) c->reader.join();
    if (c->writer.joinable()) c->writer.join();
  }
}

void MediaRelay::RequestKeyFrame(const Stream& stream) {
  ++counts_.key_requests;
  auto script = scripted_.find(stream);
  if (script != scripted_.end()) script->second->key_wanted = true;
  // Key requests carry no data, but WriteLoop reads the payload without a null check, so they
  // share one empty buffer.
  static const auto empty = std::make_shared<const std::vector<uint8_t>>();
  for (auto& c : connections_) {
    if (c->closed || c->role != Connection::Role::kPublisher || c->stream != stream) continue;
    Outgoing out;
    out.header.kind = Kind::kKeyRequest;
    out.header.stream = stream.second;
    out.payload = empty;
    // Not subject to the limits in Forward, and an empty payload leaves queued_bytes unchanged.
    c->queue.push_back(std::move(out));
    c->wake.notify_one();
  }
}

void MediaRelay::AcceptLoop() {
  pthread_setname_np(pthread_self(), "relay-accept");
  while (!stop_) {
    Sweep();
    pollfd p{listen_fd_, POLLIN, 0};
    // The 100 ms timeout bounds how long a stop goes unnoticed and keeps Sweep running when nobody
    // connects.
    if (poll(&p, 1, 100) <= 0) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A send blocked for two seconds gives up, so a peer that stops reading cannot hold its writer
    // thread for good.
    timeval send_limit{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
    // Media goes out as it comes, not held back to fill a segment.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_shared<Connection>(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.push_back(c);
    c->reader = std::thread([this, c] { ReadLoop(c); });
    c->writer = std::thread([this, c] { WriteLoop(c); });
  }
}

// Works through a connection's messages by role: the first must be a hello with a known key, and
// after that only the kinds of that role are accepted. Anything else ends the loop. Each way out
// goes through Close at the end, which also ends the writer and lets Sweep collect the connection.
void MediaRelay::ReadLoop(std::shared_ptr<Connection> c) {
  pthread_setname_np(pthread_self(), "relay-read");
  Header h;
  std::vector<uint8_t> payload;
  while (!stop_ && c->socket.Receive(&h, &payload)) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (c->closed) break;
    bool ok = true;
    switch (c->role) {
      case Connection::Role::kNone: {
        Key key{};
        if (h.kind == Kind::kPublisherHello || h.kind == Kind::kSubscriberHello)
          std::copy(payload.begin(), payload.end(), key.begin());
        if (h.kind == Kind::kPublisherHello && publisher_keys_.count(key)) {
          c->role = Connection::Role::kPublisher;
          c->stream = publisher_keys_[key];
        } else if (h.kind == Kind::kSubscriberHello && subscriber_keys_.count(key)) {
          c->role = Connection::Role::kSubscriber;
          c->room_key = key;
        } else {
          ok = false;  // no hello, or a key nobody gave out
        }
        break;
      }
      case Connection::Role::kSubscriber:
        if (h.kind == Kind::kSubscribe) {
          // A channel carries one stream; subscribing on it again replaces the old one. The key
          // frame request that follows lets the new viewer start decoding without waiting for the
          // next regular key frame.
          c->channels[h.channel] = h.stream;
          RequestKeyFrame({c->room_key, h.stream});
        } else if (h.kind == Kind::kUnsubscribe) {
          c->channels.erase(h.channel);
        } else if (h.kind == Kind::kKeyRequest) {
          auto it = c->channels.find(h.channel);
          // A request on a channel with no stream is ignored and does not close the connection.
          if (it != c->channels.end()) RequestKeyFrame({c->room_key, it->second});
        } else {
          ok = false;
        }
        break;
      case Connection::Role::kPublisher:
        if (h.kind == Kind::kVideo || h.kind == Kind::kAudio) {
          const Stream stream = c->stream;  // the key's stream, whatever the header says
          // Forward locks mutex_ itself, and locking it twice on one thread would deadlock. The
          // stream was copied beforehand because the connection's fields may be read only under
          // the lock.
          lock.unlock();
          Forward(stream, {{static_cast<uint8_t>(h.kind),
                            std::make_shared<const std::vector<uint8_t>>(std::move(payload))}});
          // The payload was moved from; this gives Receive a vector in a known, empty state.
          payload = {};
        } else {
          ok = false;
        }
        break;
    }
    if (!ok) break;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  Close(*c);
}

void MediaRelay::WriteLoop(std::shared_ptr<Connection> c) {
  pthread_setname_np(pthread_self(), "relay-write");
  std::unique_lock<std::mutex> lock(mutex_);
  std::deque<Outgoing> sending;
  while (!stop_ && !c->closed) {
    if (c->queue.empty()) {
      // May wake without cause; the loop then tests stop_, `closed` and the queue again.
      c->wake.wait(lock);
      continue;
    }
    // Everything queued goes in one turn: the messages of a tick leave together.
    sending.swap(c->queue);
    // From here the limits in Forward count only newly queued messages, so a subscriber can have
    // one batch being sent and another full queue waiting.
    c->queued_bytes = 0;
    // Sending can block, and under the lock one slow subscriber would hold up every stream.
    lock.unlock();
    bool sent = true;
    uint64_t bunched = 0;
    for (const Outgoing& out : sending) {
      sent = c->socket.Send(out.header, out.payload->data(), out.payload->size());
      if (!sent) break;
      if (out.header.kind != Kind::kVideo) continue;
      const auto now = std::chrono::steady_clock::now();
      // try_emplace inserts only if the channel has no entry, and `first` tells that case apart,
      // so a channel's first video is not measured against anything. After that, a gap under 50 ms
      // counts as bunched.
      auto [last, first] = c->last_video_sent.try_emplace(out.header.channel, now);
      if (!first && now - last->second < kScriptPeriod / 2) ++bunched;
      last->second = now;
    }
    // Must be empty before the next swap, or messages already sent would go back into the queue.
    // Clearing before the lock also frees payloads without holding mutex_.
    sending.clear();
    lock.lock();
    counts_.bunched_sent += bunched;
    if (!sent) Close(*c);
  }
}

// Counts the messages first, so a paused stream still shows as received, then queues them on each
// channel that carries the stream. A subscriber with the stream on two channels gets it twice.
void MediaRelay::Forward(const Stream& stream,
                         const std::vector<std::pair<uint8_t, Payload>>& messages) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [kind, payload] : messages) {
    ++counts_.received;
    (kind == static_cast<uint8_t>(Kind::kVideo) ? counts_.video_bytes : counts_.audio_bytes) +=
        payload->size();
    if (kind == static_cast<uint8_t>(Kind::kVideo)) {
      const auto now = std::chrono::steady_clock::now();
      auto [last, first] = last_video_made_.try_emplace(stream, now);
      if (!first && now - last->second < kScriptPeriod / 2) ++counts_.bunched_made;
      last->second = now;
    }
  }
  if (paused_.count(stream)) return;
  for (auto& c : connections_) {
    if (c->closed || c->role != Connection::Role::kSubscriber || c->room_key != stream.first)
      continue;
    bool queued = false;
    for (const auto& [channel, s] : c->channels) {
      if (s != stream.second) continue;
      // The channels share this limit: with three, 24 messages may wait, whichever streams they
      // belong to.
      const size_t limit = kQueuePerChannel * std::max<size_t>(1, c->channels.size());
      for (const auto& [kind, payload] : messages) {
        // Drops the new message, not the oldest. Each is tested on its own, so a small audio block
        // may still fit by size after a large picture did not.
        if (c->queue.size() >= limit || c->queued_bytes + payload->size() > kQueueBytes) {
          ++counts_.dropped;
          continue;
        }
        Outgoing out;
        out.header.kind = static_cast<Kind>(kind);
        out.header.channel = channel;
        out.header.stream = stream.second;
        out.payload = payload;
        c->queued_bytes += payload->size();
        c->queue.push_back(std::move(out));
        ++counts_.forwarded;
        queued = true;
      }
    }
    if (queued) c->wake.notify_one();
  }
}

// For a tick due at 0 ms, finishing at 1000 ms still gives 100 ms, as the limit itself is not
// exceeded. Finishing at 1001 ms gives 1001 ms, and the schedule starts anew from there.
MediaRelay::TimePoint MediaRelay::NextScriptTick(TimePoint due, TimePoint now) {
  // Counting from when the tick was due, not from when its work ended, keeps the frame rate
  // whatever the encoding cost; after a long stall (a stopped process, a starved machine) the
  // missed ticks are not sent in a burst.
  if (now - due > kScriptCatchUp) return now;
  return due + kScriptPeriod;
}

// If a tick goes out at 130 ms, the one due at 100 goes at 180, the one due at 200 at 230, and the
// one due at 300 on time again.
MediaRelay::TimePoint MediaRelay::ScriptSendTime(TimePoint due, TimePoint previous) {
  return std::max(due, previous + kScriptPeriod / 2);
}

void MediaRelay::ScriptLoop(Stream stream, std::shared_ptr<Script> script) {
  pthread_setname_np(pthread_self(), "relay-script");
  const auto stopping = [&] { return stop_.load() || script->stop.load(); };
  // The next tick's messages, made ahead of it.
  uint32_t frame = 0;
  std::vector<std::pair<uint8_t, Payload>> tick;
  const auto make = [&] {
    tick.clear();
    // Picture and sound share the frame number, so both belong to the same 100 ms.
    frame = script->frames++;
    ScriptFrame(stream.second, frame, *script);
    if (!script->compressed.empty())
      tick.emplace_back(static_cast<uint8_t>(Kind::kVideo),
                        std::make_shared<const std::vector<uint8_t>>(script->compressed));
    std::vector<uint8_t> voice = ScriptVoice(stream.second, frame, *script);
    if (!voice.empty())
      tick.emplace_back(static_cast<uint8_t>(Kind::kAudio),
                        std::make_shared<const std::vector<uint8_t>>(std::move(voice)));
  };
  // The first tick is due at once. `sent` starts at the clock's epoch, so there is no earlier send
  // to keep a distance from.
  auto due = std::chrono::steady_clock::now();
  TimePoint sent{};
  make();
  while (!stopping()) {
    {
      std::unique_lock<std::mutex> lock(script->wait_mutex);
      script->wake.wait_until(lock, ScriptSendTime(due, sent), stopping);
    }
    if (stopping()) break;
    // A key frame asked for since the picture was made: made again as one, now.
    if (script->key_wanted && !tick.empty() && tick.front().first == uint8_t(Kind::kVideo)) {
      // Keeps the frame number, so the picture replaces the waiting one. The sound is left alone:
      // encoding it again would advance the voice encoder and its sequence a second time. If this
      // encoding fails, the earlier picture goes out.
      ScriptFrame(stream.second, frame, *script);
      if (!script->compressed.empty())
        tick.front().second = std::make_shared<const std::vector<uint8_t>>(script->compressed);
    }
    sent = std::chrono::steady_clock::now();
    Forward(stream, tick);
    {
      std::lock_guard<std::mutex> lock(script->sent_mutex);
      script->sent_dues.emplace_back(frame, due);
      while (script->sent_dues.size() > kSentDuesKept) script->sent_dues.pop_front();
    }
    make();
    const auto now = std::chrono::steady_clock::now();
    const auto next = NextScriptTick(due, now);
    if (next != due + kScriptPeriod) {
      std::lock_guard<std::mutex> lock(mutex_);
      // The division drops the remainder. For a tick due at 0 ms and done at 2350 ms it gives 23,
      // the ticks that were due from 100 to 2300 ms.
      counts_.ticks_missed += static_cast<uint64_t>((now - due) / kScriptPeriod);
    }
    due = next;
  }
}

}  // namespace sitesim
