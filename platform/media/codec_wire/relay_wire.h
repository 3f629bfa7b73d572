// The media relay's wire format and a blocking socket for its clients.
//
// Every message is a 16-byte header {magic "KYMR", kind, channel, 0, stream id, payload length}
// (little-endian) and a payload:
//   kPublisherHello   16-byte key (the relay maps it to the stream the publisher sends)
//   kSubscriberHello  16-byte key (the room's key)
//   kSubscribe        none: header's stream id on header's channel
//   kUnsubscribe      none: header's channel
//   kVideo            {u16 width, u16 height, u32 sequence, u8 flags (bit 0: key frame),
//                      3 bytes 0, one VP8 frame}
//   kAudio            {u32 rate, u16 channels, u16 packet count, u32 sequence,
//                      per packet {u16 length, one 20 ms Opus packet}}
//   kKeyRequest       none: a subscriber asks for a key frame of its channel (header's
//                      channel); the relay asks the stream's publisher (header's stream)
// CheckPayload holds every size and format rule; nothing is copied from a payload it refused.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace media_relay {

constexpr uint32_t kMagic = 0x524D594Bu;  // "KYMR"
constexpr size_t kHeaderBytes = 16;
constexpr size_t kKeyBytes = 16;
constexpr int kMaxVideoWidth = 640;
constexpr int kMaxVideoHeight = 480;
constexpr size_t kVideoPrefixBytes = 12;
constexpr size_t kAudioPrefixBytes = 12;
constexpr size_t kMaxAudioPackets = 50;      // one second of 20 ms packets
constexpr size_t kMaxAudioPacketBytes = 1275;  // the largest Opus packet
// A compressed frame is never larger than the raw picture it stands for.
constexpr size_t kMaxPayloadBytes =
    kVideoPrefixBytes + size_t{kMaxVideoWidth} * kMaxVideoHeight * 3;

enum class Kind : uint8_t {
  kPublisherHello = 1,
  kSubscriberHello = 2,
  kSubscribe = 3,
  kUnsubscribe = 4,
  kVideo = 5,
  kAudio = 6,
  kKeyRequest = 7,
};

struct Header {
  Kind kind = Kind::kVideo;
  uint8_t channel = 0;
  uint32_t stream = 0;
  uint32_t length = 0;
};

struct VideoFrame {
  int width = 0;
  int height = 0;
  uint32_t sequence = 0;
  bool key = false;
  const uint8_t* data = nullptr;  // the VP8 frame, inside the payload
  size_t bytes = 0;
};

struct AudioPacket {
  const uint8_t* data = nullptr;  // inside the payload
  size_t bytes = 0;
};

struct AudioBlock {
  uint32_t rate = 0;
  int channels = 0;
  uint32_t sequence = 0;  // of the block's first packet; packets count up one by one
  std::vector<AudioPacket> packets;
};

void EncodeHeader(const Header& header, uint8_t out[kHeaderBytes]);
// False for a wrong magic, an unknown kind or a length above kMaxPayloadBytes.
bool DecodeHeader(const uint8_t in[kHeaderBytes], Header* header);
// Whether the payload fits the kind's rules (sizes, ranges, whole sample frames).
bool CheckPayload(const Header& header, const uint8_t* payload, size_t bytes);
// Views into a payload that CheckPayload accepted.
VideoFrame ReadVideo(const uint8_t* payload, size_t bytes);
AudioBlock ReadAudio(const uint8_t* payload, size_t bytes);
std::vector<uint8_t> VideoPayload(int width, int height, uint32_t sequence, bool key,
                                  const std::vector<uint8_t>& frame);
std::vector<uint8_t> AudioPayload(uint32_t rate, int channels, uint32_t sequence,
                                  const std::vector<std::vector<uint8_t>>& packets);

// One connection to the relay (client side) or one accepted connection (relay side).
// Send may be called from several threads (it is serialised); Receive from one thread;
// Shutdown from any thread wakes a blocked Receive or Send.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Connects to an IPv4 host text (numbers, or a name resolved to IPv4) within timeout_ms,
  // giving up early when *stop becomes true. Sends block at most 2 s.
  bool Connect(const std::string& host, int port, int timeout_ms, const std::atomic<bool>& stop);
  bool Send(const Header& header, const uint8_t* payload, size_t bytes);
  // The next message, header and payload checked. False on close, error or a bad message.
  bool Receive(Header* header, std::vector<uint8_t>* payload);
  void Shutdown();
  bool connected() const { return fd_ >= 0; }

 private:
  // Atomic: Shutdown reads it from another thread while Connect sets it.
  std::atomic<int> fd_{-1};
  std::mutex send_mutex_;
};

// A key of any length as the 16 bytes the relay compares: zero-filled or cut.
std::vector<uint8_t> NormalizeKey(const uint8_t* key, size_t bytes);

}  // namespace media_relay
