// The widths of many short texts in one font, measured together: a page's words, each of which
// would otherwise cost the text library a layout of its own (a page of thousands of different
// words or ideographs spent most of its layout there). Each width is the one
// GetTextExtentPoint32W gives for the text alone. UI thread only, like every DC.
#pragma once

#include <string_view>
#include <vector>

#include "platform/base/win_handles.h"

namespace platform::gdi {

// The width of each of `texts` in the font selected into `dc`, into `widths` (one per text).
// False, with `widths` left empty, when `dc` is not a DC.
bool MeasureTextWidths(HDC dc, const std::vector<std::u16string_view>& texts,
                       std::vector<int>* widths);

}  // namespace platform::gdi
