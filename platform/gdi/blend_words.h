// Internal: AlphaBlend's arithmetic on whole pixel words (0xAARRGGBB), four channels at once.
//
// AlphaBlend's rule, per channel c of source s, destination d and constant alpha k, with
// mul(a, b) = (a * b + 127) / 255:
//   constant alpha only:  c = mul(s, k) + mul(d, 255 - k)
//   per-pixel alpha:      c = min(255, mul(s, k) + mul(d, 255 - mul(s_alpha, k)))
// The functions below give exactly those values: channels are multiplied in 16-bit lanes
// (255 * 255 + 128 fits a lane), two to a 32-bit word, and the division by 255 is the exact
// (t + (t >> 8)) >> 8 of t = a * b + 128. AlphaBlend blends runs of words this way (BlendRun);
// its pixel-by-pixel way, for monochrome targets, keeps the rule as written, and tests
// compare the two.
#pragma once

#include <cstdint>

namespace platform::gdi {

// Each channel of `px` times f / 255, rounded as mul rounds (f <= 255).
inline uint32_t ScaleChannels(uint32_t px, uint32_t f) {
  uint32_t rb = (px & 0x00FF00FFu) * f + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((px >> 8) & 0x00FF00FFu) * f + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

// The channels of a and b added, each held at 255.
inline uint32_t AddChannelsHeld(uint32_t a, uint32_t b) {
  uint32_t rb = (a & 0x00FF00FFu) + (b & 0x00FF00FFu);
  uint32_t ag = ((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu);
  rb |= ((rb >> 8) & 0x00010001u) * 0xFFu;
  ag |= ((ag >> 8) & 0x00010001u) * 0xFFu;
  return (rb & 0x00FF00FFu) | ((ag & 0x00FF00FFu) << 8);
}

// A premultiplied source word (its constant alpha already applied) over a destination word.
// Opaque and empty sources, most of a picture's pixels, cost a compare.
inline uint32_t OverWord(uint32_t s, uint32_t d) {
  const uint32_t sa = s >> 24;
  if (sa == 255) return s;
  if (s == 0) return d;
  // A source channel above its alpha (not premultiplied) can pass 255: held there.
  return AddChannelsHeld(s, ScaleChannels(d, 255 - sa));
}

// n source words blended over n destination words by AlphaBlend's rule; the two runs do not
// overlap. Four words at a time in vector registers where the processor has them (two
// channels' products fit the 16-bit lanes, as above), the rest one word at a time.
void BlendRun(uint32_t* dst, const uint32_t* src, int n, uint32_t constant_alpha, bool per_pixel);

// Whether AlphaBlend blends runs of words where it can (the default), or takes its
// pixel-by-pixel way everywhere; returns the setting before. For tests that compare the two.
bool SetAlphaBlendRuns(bool allowed);

}  // namespace platform::gdi
