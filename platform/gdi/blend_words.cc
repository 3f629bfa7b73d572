#include "platform/gdi/blend_words.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::gdi {

namespace {

// One word at a time, from `from` to n.
void BlendWords(uint32_t* dst, const uint32_t* src, int from, int n, uint32_t k, bool per_pixel) {
  if (!per_pixel) {
    // mul(s, k) + mul(d, 255 - k) <= k + (255 - k): no channel carries into the next.
    for (int i = from; i < n; ++i)
      dst[i] = ScaleChannels(src[i], k) + ScaleChannels(dst[i], 255 - k);
  } else if (k == 255) {
    for (int i = from; i < n; ++i) dst[i] = OverWord(src[i], dst[i]);
  } else {
    for (int i = from; i < n; ++i) dst[i] = OverWord(ScaleChannels(src[i], k), dst[i]);
  }
}

#if defined(__SSE2__)

// Four words' channels, two words a register in 16-bit lanes.
struct Lanes {
  __m128i lo, hi;
};

inline Lanes Widen(__m128i words) {
  const __m128i zero = _mm_setzero_si128();
  return {_mm_unpacklo_epi8(words, zero), _mm_unpackhi_epi8(words, zero)};
}

// Each lane times its factor / 255, rounded as mul rounds.
inline __m128i MulLanes(__m128i v, __m128i f) {
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(v, f), _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

inline __m128i Scale(const Lanes& v, __m128i f) {
  return _mm_packus_epi16(MulLanes(v.lo, f), MulLanes(v.hi, f));
}

// 255 minus each word's alpha, in all four of its lanes.
inline __m128i InverseAlpha(__m128i v) {
  return _mm_sub_epi16(_mm_set1_epi16(255),
                       _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF));
}

// Premultiplied source words (the constant alpha applied) over destination words.
inline __m128i Over(__m128i s, __m128i d) {
  const Lanes sl = Widen(s), dl = Widen(d);
  const __m128i under =
      _mm_packus_epi16(MulLanes(dl.lo, InverseAlpha(sl.lo)), MulLanes(dl.hi, InverseAlpha(sl.hi)));
  return _mm_adds_epu8(s, under);  // held at 255, as OverWord holds it
}

inline bool All(__m128i compared) { return _mm_movemask_epi8(compared) == 0xFFFF; }

// The blocks of four; returns where the words left over start.
int BlendBlocks(uint32_t* dst, const uint32_t* src, int n, uint32_t k, bool per_pixel) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  const __m128i factor = _mm_set1_epi16(static_cast<short>(k));
  const __m128i inverse = _mm_set1_epi16(static_cast<short>(255 - k));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    auto* out = reinterpret_cast<__m128i*>(dst + i);
    if (!per_pixel) {
      const __m128i d = _mm_loadu_si128(out);
      _mm_storeu_si128(out, _mm_add_epi8(Scale(Widen(s), factor), Scale(Widen(d), inverse)));
      continue;
    }
    if (k == 255) {
      // Opaque and empty blocks, most of a picture, are a copy and nothing.
      if (All(_mm_cmpeq_epi32(_mm_and_si128(s, alpha), alpha))) {
        _mm_storeu_si128(out, s);
        continue;
      }
      if (All(_mm_cmpeq_epi32(s, zero))) continue;
    } else {
      s = Scale(Widen(s), factor);
    }
    _mm_storeu_si128(out, Over(s, _mm_loadu_si128(out)));
  }
  return i;
}

#else

int BlendBlocks(uint32_t*, const uint32_t*, int, uint32_t, bool) { return 0; }

#endif

}  // namespace

void BlendRun(uint32_t* dst, const uint32_t* src, int n, uint32_t constant_alpha, bool per_pixel) {
  if (!per_pixel && constant_alpha == 255) {
    std::copy(src, src + n, dst);
    return;
  }
  const int rest = BlendBlocks(dst, src, n, constant_alpha, per_pixel);
  BlendWords(dst, src, rest, n, constant_alpha, per_pixel);
}

}  // namespace platform::gdi
