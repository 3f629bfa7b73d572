// How far apart two colours look: the contrast ratio of their relative luminances on the sRGB
// scale, (lighter + 0.05) / (darker + 0.05), from 1 (the same) to 21 (black on white). A
// person's eye tells colours apart by this, not by how far each channel is: yellow on white
// differs by 255 in one channel and reads at 1.07. Stateless; any thread.
#pragma once

#include "platform/base/win_types.h"

namespace platform::gdi {

double RelativeLuminance(COLORREF colour);
double ContrastRatio(COLORREF a, COLORREF b);

}  // namespace platform::gdi
