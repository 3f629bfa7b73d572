#include "platform/gdi/jpeg_scaled_idct.h"

#include <algorithm>
#include <cmath>

namespace platform::gdi {

// The k-point inverse of the 8-point transform's k lowest frequencies: the 8-point basis at the
// k sample positions, (1/2) c(u) cos((2x + 1) u pi / 2k), which keeps a block's mean level.
JpegScaledIdct::JpegScaledIdct(int k) : k_(std::clamp(k, 1, 8)) {
  const double pi = 3.14159265358979323846;
  for (int x = 0; x < 8; ++x)
    for (int u = 0; u < 8; ++u)
      basis_[x][u] = x < k_ && u < k_
                         ? static_cast<float>((u == 0 ? std::sqrt(0.5) : 1.0) / 2 *
                                              std::cos((2 * x + 1) * u * pi / (2 * k_)))
                         : 0.0f;
}

void JpegScaledIdct::Draw(const int16_t* c, const uint16_t* quant, uint8_t* out,
                          size_t stride) const {
  const int k = k_;
  const auto level = [](float v) {
    return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v + 128.0f)), 0, 255));
  };
  bool only_dc = true;
  for (int i = 1; i < k * k && only_dc; ++i) only_dc = c[i] == 0;
  if (only_dc) {
    // A flat block, as most of a smooth picture's are: its mean in every sample.
    const uint8_t v = level(static_cast<float>(c[0] * quant[0]) / 8.0f);
    for (int y = 0; y < k; ++y) std::fill(out + y * stride, out + y * stride + k, v);
    return;
  }
  // Rows first (each row of vertical frequency v to k samples), then columns.
  float rows[8][8] = {};
  bool row_set[8] = {};
  for (int v = 0; v < k; ++v) {
    float f[8];
    bool any = false;
    for (int u = 0; u < k; ++u) {
      f[u] = static_cast<float>(c[v * k + u] * quant[v * 8 + u]);
      any = any || f[u] != 0.0f;
    }
    if (!any) continue;
    row_set[v] = true;
    for (int x = 0; x < k; ++x) {
      float s = 0;
      for (int u = 0; u < k; ++u) s += f[u] * basis_[x][u];
      rows[v][x] = s;
    }
  }
  for (int y = 0; y < k; ++y) {
    float s[8] = {};
    for (int v = 0; v < k; ++v) {
      if (!row_set[v]) continue;
      const float b = basis_[y][v];
      for (int x = 0; x < k; ++x) s[x] += b * rows[v][x];
    }
    for (int x = 0; x < k; ++x) out[y * stride + x] = level(s[x]);
  }
}

}  // namespace platform::gdi
