/*
 * Turns each sRGB channel into linear light, weighs the three into one luminance, and divides two
 * luminances, lighter over darker, so argument order does not matter.
 */
#include "platform/gdi/colour_contrast.h"

#include <algorithm>
#include <cmath>

namespace platform::gdi {
namespace {

double Linear(BYTE channel) {
  const double c = channel / 255.0;
  // Channel 10 (0.0392) takes the straight part, giving about 0.0030; 11 (0.0431) takes the power.
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double RelativeLuminance(COLORREF colour) {
  return 0.2126 * Linear(GetRValue(colour)) + 0.7152 * Linear(GetGValue(colour)) +
         0.0722 * Linear(GetBValue(colour));
}

double ContrastRatio(COLORREF a, COLORREF b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  // The added 0.05 keeps the divisor above zero when a colour is black.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace platform::gdi
