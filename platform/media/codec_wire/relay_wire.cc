/*
 * Builds, checks and moves the relay's messages. On the way out, VideoPayload or AudioPayload lays
 * out the bytes that follow the header, and Socket::Send puts the encoded header in front of them.
 * On the way in, Socket::Receive reads the fixed-size header, lets DecodeHeader bound the length
 * before the buffer is sized, reads the payload and runs CheckPayload. ReadVideo and ReadAudio
 * rely on that check and hand out pointers into the same buffer. Sending, receiving and Shutdown
 * share one descriptor, which stays open until the Socket is destroyed.
 */
#include "platform/media/codec_wire/relay_wire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/base/name_lookup.h"

namespace media_relay {
namespace {

// Written byte by byte, lowest first, so neither the host's byte order nor the alignment of `p`
// matters: 0x1234 becomes 34 12.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// kMagic, 0x524D594B, goes out as 4B 59 4D 52, which is why the constant looks reversed next to
// its text.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by
  // 24 would not fit.
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The bounds are the first and last Kind values. A new kind needs this range widened and a case in
// CheckPayload, or it is refused.
bool KnownKind(uint8_t kind) { return kind >= 1 && kind <= 7; }

}  // namespace

void EncodeHeader(const Header& header, uint8_t out[kHeaderBytes]) {
  Put32(out, kMagic);
  out[4] = static_cast<uint8_t>(header.kind);
  out[5] = header.channel;
  Put16(out + 6, 0);
  Put32(out + 8, header.stream);
  Put32(out + 12, header.length);
}

bool DecodeHeader(const uint8_t in[kHeaderBytes], Header* header) {
  // Nothing is written to *header until the magic, kind and length have passed, so a refused
  // message leaves the caller's header as it was.
  if (Get32(in) != kMagic || !KnownKind(in[4])) return false;
  const uint32_t length = Get32(in + 12);
  if (length > kMaxPayloadBytes) return false;
  header->kind = static_cast<Kind>(in[4]);
  header->channel = in[5];
  header->stream = Get32(in + 8);
  header->length = length;
  return true;
}

bool CheckPayload(const Header& header, const uint8_t* payload, size_t bytes) {
  if (bytes != header.length) return false;
  switch (header.kind) {
    case Kind::kPublisherHello:
    case Kind::kSubscriberHello:
      return bytes == kKeyBytes;
    case Kind::kSubscribe:
    case Kind::kUnsubscribe:
    case Kind::kKeyRequest:
      return bytes == 0;
    case Kind::kVideo: {
      // At least one frame byte must follow the prefix. Audio can test with `<` because its count
      // of at least 1 forces a packet in the walk below.
      if (bytes <= kVideoPrefixBytes) return false;
      const int width = Get16(payload);
      const int height = Get16(payload + 2);
      return width >= 1 && width <= kMaxVideoWidth && height >= 1 && height <= kMaxVideoHeight &&
             payload[8] <= 1;
    }
    case Kind::kAudio: {
      if (bytes < kAudioPrefixBytes) return false;
      const uint32_t rate = Get32(payload);
      const int channels = Get16(payload + 4);
      const size_t count = Get16(payload + 6);
      if (rate < 8000 || rate > 48000 || channels < 1 || channels > 2 || count < 1 ||
          count > kMaxAudioPackets)
        return false;
      // Walks the packets so that ReadAudio can follow the same lengths. `at` never passes
      // `bytes`, so the unsigned `bytes - at` cannot wrap. Packets of 3 and 5 bytes move it from
      // 12 to 17 to 24, and the payload must end exactly there.
      size_t at = kAudioPrefixBytes;
      for (size_t i = 0; i < count; ++i) {
        if (bytes - at < 2) return false;
        const size_t length = Get16(payload + at);
        at += 2;
        if (length < 1 || length > kMaxAudioPacketBytes || bytes - at < length) return false;
        at += length;
      }
      return at == bytes;
    }
  }
  return false;
}

// The result points into `payload`. Socket::Receive resizes its vector, so a view must not be used
// after the next Receive into the same one.
VideoFrame ReadVideo(const uint8_t* payload, size_t bytes) {
  return {Get16(payload),  Get16(payload + 2),          Get32(payload + 4),
          payload[8] == 1, payload + kVideoPrefixBytes, bytes - kVideoPrefixBytes};
}

AudioBlock ReadAudio(const uint8_t* payload, size_t bytes) {
  AudioBlock block;
  block.rate = Get32(payload);
  block.channels = Get16(payload + 4);
  block.sequence = Get32(payload + 8);
  const size_t count = Get16(payload + 6);
  size_t at = kAudioPrefixBytes;
  for (size_t i = 0; i < count && at + 2 <= bytes; ++i) {
    const size_t length = Get16(payload + at);
    block.packets.push_back({payload + at + 2, length});
    at += 2 + length;
  }
  return block;
}

std::vector<uint8_t> VideoPayload(int width, int height, uint32_t sequence, bool key,
                                  const std::vector<uint8_t>& frame) {
  // The zero fill supplies bytes 9 to 11, which nothing below writes.
  std::vector<uint8_t> out(kVideoPrefixBytes + frame.size(), 0);
  Put16(out.data(), static_cast<uint16_t>(width));
  Put16(out.data() + 2, static_cast<uint16_t>(height));
  Put32(out.data() + 4, sequence);
  out[8] = key ? 1 : 0;
  if (!frame.empty()) std::memcpy(out.data() + kVideoPrefixBytes, frame.data(), frame.size());
  return out;
}

std::vector<uint8_t> AudioPayload(uint32_t rate, int channels, uint32_t sequence,
                                  const std::vector<std::vector<uint8_t>>& packets) {
  size_t total = kAudioPrefixBytes;
  for (const auto& p : packets) total += 2 + p.size();
  std::vector<uint8_t> out(total, 0);
  Put32(out.data(), rate);
  Put16(out.data() + 4, static_cast<uint16_t>(channels));
  Put16(out.data() + 6, static_cast<uint16_t>(packets.size()));
  Put32(out.data() + 8, sequence);
  size_t at = kAudioPrefixBytes;
  for (const auto& p : packets) {
    Put16(out.data() + at, static_cast<uint16_t>(p.size()));
    if (!p.empty()) std::memcpy(out.data() + at + 2, p.data(), p.size());
    at += 2 + p.size();
  }
  return out;
}

std::vector<uint8_t> NormalizeKey(const uint8_t* key, size_t bytes) {
  std::vector<uint8_t> out(kKeyBytes, 0);
  // A 20-byte key keeps its first 16 bytes; a 5-byte key is followed by 11 zeros.
  if (key) std::memcpy(out.data(), key, bytes < kKeyBytes ? bytes : kKeyBytes);
  return out;
}

Socket::~Socket() {
  // The one place a connected descriptor is closed, so threads still inside Send or Receive must
  // have finished first.
  if (fd_ >= 0) close(fd_);
}

bool Socket::Connect(const std::string& host, int port, int timeout_ms,
                     const std::atomic<bool>& stop) {
  in_addr address{};
  // The look-up is walked away from once `stop` is set: the owner's join does not wait for it.
  if (fd_ >= 0 || port <= 0 || port > 65535 ||
      platform::LookUpIpv4(host, &address, &stop) != platform::LookupResult::kFound)
    return false;
  // Non-blocking while connecting, so that the wait below can keep looking at `stop`.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr = address;
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  if (!ok && errno == EINPROGRESS) {
    // The limit starts here, after the name look-up, which it does not cover. Polling in 50 ms
    // slices bounds how long a set `stop` goes unnoticed.
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!stop && std::chrono::steady_clock::now() < due) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 50) > 0) {
        int error = 0;
        socklen_t length = sizeof error;
        // A refused connection also makes the socket ready, so readiness alone proves nothing;
        // SO_ERROR tells the two apart.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        ok = error == 0;
        break;
      }
    }
  }
  if (!ok) {
    close(fd);
    return false;
  }
  // Back to blocking: ReadExact gives up on any recv error but an interruption, so a non-blocking
  // socket would fail as soon as no data was waiting.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  timeval send_limit{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Published before `stop` is looked at again: a Shutdown that comes after this either sees
  // the descriptor or was preceded by `stop`, so no Receive blocks unwoken.
  fd_ = fd;
  // If `stop` is set the result is false although fd_ holds the descriptor; the destructor still
  // closes it.
  return !stop;
}

bool Socket::Send(const Header& header, const uint8_t* payload, size_t bytes) {
  if (fd_ < 0) return false;
  Header h = header;
  h.length = static_cast<uint32_t>(bytes);
  uint8_t head[kHeaderBytes];
  EncodeHeader(h, head);
  // One call for the header and the payload: they leave as one segment, not a small one the
  // payload then waits behind.
  iovec parts[2] = {{head, kHeaderBytes}, {const_cast<uint8_t*>(payload), bytes}};
  // Held across the whole loop: a message may take several sendmsg calls, and another thread's
  // bytes must not land between them.
  std::lock_guard<std::mutex> lock(send_mutex_);
  // `first` is the first part not yet fully sent. With 16 header and 100 payload bytes, a call
  // that sends 50 uses up the header, moves the payload's base by 34 and leaves 66. An empty
  // payload is stepped over, since 0 remaining bytes cover its length of 0.
  size_t first = 0;
  while (first < 2) {
    msghdr message{};
    message.msg_iov = parts + first;
    message.msg_iovlen = 2 - first;
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that could end the
    // process.
    const ssize_t n = sendmsg(fd_, &message, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      // Part of the message may already be out, and the peer could then not find the next header,
      // so a connection is spent once Send fails here.
      return false;
    }
    size_t sent = static_cast<size_t>(n);
    while (first < 2 && sent >= parts[first].iov_len) sent -= parts[first++].iov_len;
    if (first < 2) {
      parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + sent;
      parts[first].iov_len -= sent;
    }
  }
  return true;
}

namespace {
bool ReadExact(int fd, uint8_t* out, size_t bytes) {
  size_t done = 0;
  while (done < bytes) {
    const ssize_t n = recv(fd, out + done, bytes - done, 0);
    // Zero means the stream has ended, by the peer or by Shutdown; bytes read so far are given up.
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

bool Socket::Receive(Header* header, std::vector<uint8_t>* payload) {
  if (fd_ < 0) return false;
  uint8_t head[kHeaderBytes];
  if (!ReadExact(fd_, head, kHeaderBytes) || !DecodeHeader(head, header)) return false;
  // DecodeHeader has capped the length, so this asks for at most 921612 bytes (12 + 640 * 480 *
  // 3).
  payload->resize(header->length);
  if (header->length && !ReadExact(fd_, payload->data(), header->length)) return false;
  return CheckPayload(*header, payload->data(), payload->size());
}

void Socket::Shutdown() {
  const int fd = fd_;
  // shutdown rather than close: a blocked recv returns, yet the descriptor number cannot be reused
  // while another thread still holds it.
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

}  // namespace media_relay
