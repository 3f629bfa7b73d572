// Compressed voice of the mike slots: Opus through libopus, in packets of 20 ms.
//
// Opus runs at 8, 12, 16, 24 or 48 kHz; a capture rate between them (11,025 or 22,050 Hz, say)
// is resampled to the next Opus rate above it before encoding, and the decoder resamples back
// to the stream's rate, so both ends see the PCM rate they asked for. The encoder keeps what
// did not fill a packet for the next block. Each object belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace media_codec {

constexpr int kVoicePacketMs = 20;

// The Opus rate a PCM rate is coded at: the lowest of 8/12/16/24/48 kHz not below it (48 kHz
// above that).
int OpusRateFor(int rate);

// The bit rate speech from a capture of `rate` Hz, `channels` channels and `bits` bits a
// sample is coded at: what Opus needs for clear speech at the Opus rate of the capture (12 to
// 32 kbit/s mono, half as much again for stereo), and never above 0.08 of the capture's PCM
// bit rate (nor below Opus's 6 kbit/s). A format's byte-rate word describes the PCM captured,
// not the compressed stream, so it is not a bit rate to code at.
int SpeechBitRate(int rate, int channels, int bits);

class VoiceEncoder {
 public:
  VoiceEncoder();
  ~VoiceEncoder();
  VoiceEncoder(const VoiceEncoder&) = delete;
  VoiceEncoder& operator=(const VoiceEncoder&) = delete;

  // rate 8,000..48,000, channels 1 or 2, bit_rate in bits per second (0: SpeechBitRate of
  // 16-bit samples). Tuned for speech: the voice signal type and a bandwidth that fits the rate.
  bool Open(int rate, int channels, int bit_rate);
  // 16-bit interleaved samples in; each complete 20 ms of them comes out as one packet.
  bool Encode(const int16_t* samples, size_t frames, std::vector<std::vector<uint8_t>>* packets);

 private:
  struct Rep;
  std::unique_ptr<Rep> rep_;
};

class VoiceDecoder {
 public:
  VoiceDecoder();
  ~VoiceDecoder();
  VoiceDecoder(const VoiceDecoder&) = delete;
  VoiceDecoder& operator=(const VoiceDecoder&) = delete;

  bool Open(int rate, int channels);
  int rate() const;
  int channels() const;
  // Appends the 16-bit interleaved samples of one packet at the opened rate. False for a
  // packet libopus refuses; nothing is appended then.
  bool Decode(const uint8_t* packet, size_t bytes, std::vector<int16_t>* samples);
  // Appends 20 ms the decoder makes up for a lost packet.
  void Conceal(std::vector<int16_t>* samples);

 private:
  struct Rep;
  std::unique_ptr<Rep> rep_;
};

}  // namespace media_codec
