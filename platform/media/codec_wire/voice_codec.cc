/*
 * Turns 16-bit PCM blocks of any length into Opus packets and back. The encoder resamples to a
 * rate Opus accepts, collects samples in `pending` and cuts whole packets from it. The decoder
 * decodes into `scratch` and resamples to the caller's rate. Both keep state between calls, so
 * blocks and packets must be passed in stream order, with Conceal standing in for a lost packet.
 * Open must succeed before either produces sound.
 */
#include "platform/media/codec_wire/voice_codec.h"

#include <algorithm>

#include "platform/media/codec_wire/codec_libraries.h"

namespace media_codec {
namespace {

// Must stay in ascending order: OpusRateFor takes the first entry that is large enough.
constexpr int kOpusRates[] = {8000, 12000, 16000, 24000, 48000};
constexpr int kMaxPacketBytes = 1275;  // the largest Opus packet

// Linear resampling of interleaved samples, carrying the fractional position and the last
// input frame from one call to the next so that blocks join without clicks.
class Resampler {
 public:
  // Starts from silence, so when the rates differ the first output frame is zero and the sound
  // comes one input frame late.
  void Reset(int from, int to, int channels) {
    from_ = from;
    to_ = to;
    channels_ = channels;
    position_ = 0;
    last_.assign(size_t(channels), 0);
  }
  bool identity() const { return from_ == to_; }

  void Run(const int16_t* in, size_t frames, std::vector<int16_t>* out) {
    if (identity()) {
      out->insert(out->end(), in, in + frames * size_t(channels_));
      return;
    }
    // Output frame k sits at input position position_ + k * from / to, counted from the frame
    // before `in` (last_), so positions in [0, frames) are between known frames.
    const double step = double(from_) / double(to_);
    while (position_ < double(frames)) {
      const auto i = static_cast<size_t>(position_);
      const double f = position_ - double(i);
      for (int c = 0; c < channels_; ++c) {
        // Index 0 lies between last_ and the first new frame; index i lies between new frames i -
        // 1 and i.
        const double a = i == 0 ? last_[size_t(c)] : in[(i - 1) * size_t(channels_) + size_t(c)];
        const double b = in[i * size_t(channels_) + size_t(c)];
        // The value lies between two 16-bit samples, so the cast cannot overflow.
        out->push_back(static_cast<int16_t>(a + (b - a) * f));
      }
      position_ += step;
    }
    // Re-bases the position on the next block. The loop ended at or past `frames`, so the result
    // is not negative. With no input, position_ and last_ stay as they were.
    position_ -= double(frames);
    if (frames)
      last_.assign(in + (frames - 1) * size_t(channels_), in + frames * size_t(channels_));
  }

 private:
  int from_ = 0, to_ = 0, channels_ = 1;
  double position_ = 0;
  std::vector<int16_t> last_;
};

}  // namespace

// Rounds up so that no band of the input is lost: 11025 gives 12000 and 44100 gives 48000. Rates
// above the table also give 48000.
int OpusRateFor(int rate) {
  for (int r : kOpusRates)
    if (rate <= r) return r;
  return 48000;
}

int SpeechBitRate(int rate, int channels, int bits) {
  constexpr int kMinimum = 6000;  // the least Opus codes at
  int speech = 0;
  switch (OpusRateFor(rate)) {
    case 8000:
      speech = 12000;
      break;
    case 12000:
      speech = 16000;
      break;
    case 16000:
      speech = 20000;
      break;
    case 24000:
      speech = 24000;
      break;
    default:
      speech = 32000;
      break;
  }
  if (channels > 1) speech = speech * 3 / 2;
  // Caps the speech rate at 8% of the raw PCM rate, in 64 bits so the products fit. 11025 Hz mono
  // at 16 bits is 176400 bit/s, so the ceiling of 14112 beats the 16000 chosen above. 8000 Hz mono
  // at 8 bits gives a ceiling of 5120, and the minimum lifts it to 6000.
  const int64_t pcm = int64_t(rate) * std::max(1, channels) * std::max(8, bits);
  const int64_t ceiling = pcm * 8 / 100;
  return static_cast<int>(std::max<int64_t>(kMinimum, std::min<int64_t>(speech, ceiling)));
}

struct VoiceEncoder::Rep {
  const OpusApi* api = nullptr;
  OpusEncoder* opus = nullptr;
  int channels = 1;
  int opus_rate = 16000;
  Resampler resample;
  std::vector<int16_t> pending;  // at the Opus rate, not yet a whole packet

  ~Rep() {
    // `api` is set before `opus` can be, so it is valid whenever there is an encoder to destroy.
    if (opus) api->encoder_destroy(opus);
  }
};

VoiceEncoder::VoiceEncoder() : rep_(std::make_unique<Rep>()) {}
VoiceEncoder::~VoiceEncoder() = default;

bool VoiceEncoder::Open(int rate, int channels, int bit_rate) {
  // Drops the old encoder with its pending samples and resampler state, even when the new
  // arguments are refused.
  rep_ = std::make_unique<Rep>();
  if (rate < 8000 || rate > 48000 || channels < 1 || channels > 2) return false;
  rep_->api = Opus();
  if (rep_->api == nullptr) return false;
  rep_->channels = channels;
  rep_->opus_rate = OpusRateFor(rate);
  int error = 0;
  rep_->opus = rep_->api->encoder_create(rep_->opus_rate, channels, OPUS_APPLICATION_VOIP, &error);
  if (error != OPUS_OK || !rep_->opus) {
    // A null `opus` is the mark of a closed encoder that Encode and the destructor test.
    rep_->opus = nullptr;
    return false;
  }
  // A bit rate of zero or less means "choose one"; 16 is the width of the samples Encode takes.
  if (bit_rate <= 0) bit_rate = SpeechBitRate(rate, channels, 16);
  rep_->api->encoder_ctl(rep_->opus, OPUS_SET_BITRATE(std::clamp(bit_rate, 6000, 128000)));
  rep_->api->encoder_ctl(rep_->opus, OPUS_SET_COMPLEXITY(5));
  rep_->api->encoder_ctl(rep_->opus, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
  // No band above what the capture holds: the bits go to the band that carries the speech.
  int band = OPUS_BANDWIDTH_FULLBAND;
  switch (rep_->opus_rate) {
    case 8000:
      band = OPUS_BANDWIDTH_NARROWBAND;
      break;
    case 12000:
      band = OPUS_BANDWIDTH_MEDIUMBAND;
      break;
    case 16000:
      band = OPUS_BANDWIDTH_WIDEBAND;
      break;
    case 24000:
      band = OPUS_BANDWIDTH_SUPERWIDEBAND;
      break;
    default:
      break;
  }
  rep_->api->encoder_ctl(rep_->opus, OPUS_SET_MAX_BANDWIDTH(band));
  rep_->resample.Reset(rate, rep_->opus_rate, channels);
  return true;
}

bool VoiceEncoder::Encode(const int16_t* samples, size_t frames,
                          std::vector<std::vector<uint8_t>>* packets) {
  if (!rep_->opus) return false;
  // `frames` counts samples per channel, and the resampled result is appended behind what the last
  // call left over.
  rep_->resample.Run(samples, frames, &rep_->pending);
  const size_t packet_frames = size_t(rep_->opus_rate) * kVoicePacketMs / 1000;
  const size_t packet_samples = packet_frames * size_t(rep_->channels);
  // An offset moves through `pending` and the used part is erased once at the end, instead of
  // shifting the rest for each packet. `used` cannot exceed the size, so the subtraction does not
  // wrap.
  size_t used = 0;
  unsigned char buffer[kMaxPacketBytes];
  while (rep_->pending.size() - used >= packet_samples) {
    const opus_int32 n = rep_->api->encode(rep_->opus, rep_->pending.data() + used,
                                           static_cast<int>(packet_frames), buffer, sizeof buffer);
    if (n < 0) return false;
    packets->emplace_back(buffer, buffer + n);
    used += packet_samples;
  }
  // What remains is shorter than a packet and waits for the next call, so one call may add no
  // packet and still return true.
  rep_->pending.erase(rep_->pending.begin(), rep_->pending.begin() + long(used));
  return true;
}

struct VoiceDecoder::Rep {
  const OpusApi* api = nullptr;
  OpusDecoder* opus = nullptr;
  int rate = 0;
  int channels = 1;
  int opus_rate = 16000;
  Resampler resample;
  std::vector<int16_t> scratch;

  ~Rep() {
    if (opus) api->decoder_destroy(opus);
  }

  // Appends to `samples`. Decode and Conceal both pass through here, so real and concealed sound
  // share one resampler state and join smoothly.
  void Deliver(int frames, std::vector<int16_t>* samples) {
    resample.Run(scratch.data(), size_t(frames), samples);
  }
};

VoiceDecoder::VoiceDecoder() : rep_(std::make_unique<Rep>()) {}
VoiceDecoder::~VoiceDecoder() = default;

bool VoiceDecoder::Open(int rate, int channels) {
  rep_ = std::make_unique<Rep>();
  if (rate < 8000 || rate > 48000 || channels < 1 || channels > 2) return false;
  rep_->rate = rate;
  rep_->channels = channels;
  rep_->opus_rate = OpusRateFor(rate);
  rep_->api = Opus();
  if (rep_->api == nullptr) return false;
  int error = 0;
  rep_->opus = rep_->api->decoder_create(rep_->opus_rate, channels, &error);
  if (error != OPUS_OK || !rep_->opus) {
    rep_->opus = nullptr;
    return false;
  }
  // The reverse of the encoder's direction: from the Opus rate to the caller's.
  rep_->resample.Reset(rep_->opus_rate, rate, channels);
  // The longest packet Opus allows is 120 ms.
  rep_->scratch.resize(size_t(rep_->opus_rate) * 120 / 1000 * size_t(channels));
  return true;
}

int VoiceDecoder::rate() const { return rep_->rate; }
int VoiceDecoder::channels() const { return rep_->channels; }

bool VoiceDecoder::Decode(const uint8_t* packet, size_t bytes, std::vector<int16_t>* samples) {
  if (!rep_->opus || !packet || bytes == 0 || bytes > kMaxPacketBytes) return false;
  // Opus counts frames per channel: at 48000 Hz stereo, scratch holds 11520 samples, which is room
  // for 5760 frames.
  const int max_frames = static_cast<int>(rep_->scratch.size()) / rep_->channels;
  const int frames = rep_->api->decode(rep_->opus, packet, static_cast<opus_int32>(bytes),
                                       rep_->scratch.data(), max_frames, 0);
  // A refused packet adds nothing to `samples` and leaves the resampler as it was.
  if (frames <= 0) return false;
  rep_->Deliver(frames, samples);
  return true;
}

void VoiceDecoder::Conceal(std::vector<int16_t>* samples) {
  if (!rep_->opus) return;
  // A null packet asks Opus to extrapolate from what it decoded before. The frame count sets how
  // much it makes, here one packet's worth, so call this once for each lost packet.
  const int frames = rep_->api->decode(rep_->opus, nullptr, 0, rep_->scratch.data(),
                                       rep_->opus_rate * kVoicePacketMs / 1000, 0);
  if (frames > 0) rep_->Deliver(frames, samples);
}

}  // namespace media_codec
