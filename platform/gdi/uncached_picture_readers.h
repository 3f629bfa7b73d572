// The window thread's file readers of image.h as they read and decode a file every time: what
// LoadImageFile and LoadAnimation call when the picture cache (picture_file_cache.h) has no
// entry for the file. Same contracts as those. Internal to platform/gdi.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/image.h"

namespace platform::gdi {

HBITMAP ReadImageFileUncached(const std::string& native_path, int width, int height);
bool ReadAnimationUncached(const std::string& native_path, std::vector<AnimationFrame>* frames,
                           size_t max_frames, int max_side, size_t max_bytes);

}  // namespace platform::gdi
