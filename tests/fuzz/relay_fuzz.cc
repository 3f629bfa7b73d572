// Fuzz target over the media relay's messages as the room's media decoder reads them from its
// connection: the input is the byte stream, read message by message (header, payload, the
// payload's checks) as the socket reads it, until a message is refused or the bytes end. Video
// frames are decoded as the decoder does (a key frame resets it, a picture must have the size
// its message gives, and is turned into rows of pixels); voice blocks open the voice decoder at
// their rate and channels, and decode every packet, a refused one made up for. A payload the
// checks let through must give views inside itself. Built as a libFuzzer target with clang,
// and with any compiler as the replay program of the seed corpus.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/media/codec_wire/relay_wire.h"
#include "platform/media/codec_wire/video_codec.h"
#include "platform/media/codec_wire/voice_codec.h"

namespace {

using media_relay::Kind;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "relay fuzz: %s\n", what);
  std::abort();
}

bool Inside(const uint8_t* view, size_t bytes, const uint8_t* payload, size_t size) {
  return view >= payload && bytes <= size && view - payload <= static_cast<ptrdiff_t>(size - bytes);
}

void Video(media_codec::Vp8Decoder& decoder, const uint8_t* payload, size_t size) {
  const media_relay::VideoFrame v = media_relay::ReadVideo(payload, size);
  if (!Inside(v.data, v.bytes, payload, size)) Fail("a video frame outside its payload");
  if (v.width <= 0 || v.height <= 0 || v.width > media_relay::kMaxVideoWidth ||
      v.height > media_relay::kMaxVideoHeight)
    Fail("a video size out of range was let through");
  if (v.key) decoder.Reset();
  media_codec::I420Picture picture;
  if (!decoder.Decode(v.data, v.bytes, media_relay::kMaxVideoWidth, media_relay::kMaxVideoHeight,
                      &picture)) {
    decoder.Reset();
    return;
  }
  if (picture.width != v.width || picture.height != v.height) return;
  const size_t stride = static_cast<size_t>(v.width) * 3;
  std::vector<uint8_t> rows(stride * static_cast<size_t>(v.height));
  media_codec::I420ToBgr(picture, stride, rows.data());
}

void Voice(media_codec::VoiceDecoder& decoder, const uint8_t* payload, size_t size) {
  const media_relay::AudioBlock a = media_relay::ReadAudio(payload, size);
  if (a.packets.size() > media_relay::kMaxAudioPackets) Fail("too many voice packets");
  for (const media_relay::AudioPacket& p : a.packets)
    if (!Inside(p.data, p.bytes, payload, size)) Fail("a voice packet outside its payload");
  if (decoder.rate() != static_cast<int>(a.rate) || decoder.channels() != a.channels)
    if (!decoder.Open(static_cast<int>(a.rate), a.channels)) return;
  std::vector<int16_t> samples;
  for (const media_relay::AudioPacket& p : a.packets)
    if (!decoder.Decode(p.data, p.bytes, &samples)) decoder.Conceal(&samples);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  media_codec::Vp8Decoder video;
  media_codec::VoiceDecoder voice;
  size_t at = 0;
  while (size - at >= media_relay::kHeaderBytes) {
    media_relay::Header header;
    if (!media_relay::DecodeHeader(data + at, &header)) return 0;
    at += media_relay::kHeaderBytes;
    if (header.length > media_relay::kMaxPayloadBytes) Fail("a length over the limit was taken");
    if (size - at < header.length) return 0;
    // The payload in a buffer of its own, as the socket reads it.
    const std::vector<uint8_t> payload(data + at, data + at + header.length);
    at += header.length;
    if (!media_relay::CheckPayload(header, payload.data(), payload.size())) return 0;
    if (header.kind == Kind::kVideo) Video(video, payload.data(), payload.size());
    if (header.kind == Kind::kAudio) Voice(voice, payload.data(), payload.size());
  }
  return 0;
}
