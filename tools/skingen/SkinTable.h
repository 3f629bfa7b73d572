// The default skin as data: one row per picture (file name, size, drawing recipe). A recipe
// draws the whole picture into a memory DC of that size with the GDI layer; magenta,
// RGB(255, 0, 255), marks the pixels a window cuts out or a keyed copy leaves alone.
// Four-state strips hold normal, hover, pressed and disabled side by side.
//
// Windows that need another picture add a row here.
#pragma once

#include <span>

#include "platform/gdi/gdi.h"

namespace skingen {

enum class SkinFolder {
  kSkin,  // the current site's skin folder + "/skin/"
  kSite,  // the current site's skin folder itself (the name may hold a subfolder)
  kResource,  // the program's bitmap resources: "<program folder>/res/<name>", name "<id>.bmp"
};

struct SkinPicture {
  const char* name;
  int width;
  int height;
  void (*draw)(HDC dc, int width, int height);
  SkinFolder folder = SkinFolder::kSkin;
  // A ".gif" picture is a horizontal strip of `frames` equal pictures, written as an animation
  // of `delay_cs` hundredths of a second per frame.
  int frames = 1;
  int delay_cs = 0;
};

std::span<const SkinPicture> SkinPictures();

}  // namespace skingen
