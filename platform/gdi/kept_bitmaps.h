// Bitmaps read from a picture's source and kept by their callers (skins, avatars, list and
// lobby pictures, resource bitmaps: LoadImageFile, LoadImageBytes and what calls them,
// LoadImageW, LoadBitmapW, CBitmap::LoadBitmap; a worker's decode of a file made a bitmap and
// handed to KeepBitmapOfFile) count against the budget of decoded pictures (picture_budget.h)
// like every other decoded picture. Such a bitmap remembers its source. When the budget lets it
// go, its pixels are freed but its size stays, so layout does not change; the next time its
// pixels are read (a blit from a DC holding it, GetPixel, GetDIBits, a pattern brush, a PNG
// save), it is decoded again from its source, charged again, and marks itself shown. A bitmap
// the budget cannot hold has no pixels: it draws nothing (its placeholder, blank of its size),
// the budget's log says so, and it is read again at a draw a second or more later (the time a
// picture shown counts as shown now), not at every paint.
//
// A bitmap drawn into (a DC holding it as its target, SetDIBits) becomes the program's own
// drawing: its source could not give those pixels back, so it leaves the budget and keeps its
// pixels.
//
// Threads: the window thread's, as the readers that make such bitmaps and the drawing that
// reads them; their charges are the window thread's (kWindowThread), so a let-go runs on the
// window thread. Internal to platform/gdi, except what image.h declares.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/win_handles.h"
#include "platform/gdi/picture_budget.h"

namespace platform::gdi {

struct BitmapObject;

// Where a kept bitmap's pixels come from: a file read as LoadImageFile reads it (at width ×
// height, or its own size when 0), or bytes read as LoadImageBytes reads them.
struct BitmapSource {
  std::string path;
  int width = 0;
  int height = 0;
  std::shared_ptr<const std::string> bytes;
  int max_side = 0;

  static BitmapSource File(std::string path, int width, int height) {
    BitmapSource source;
    source.path = std::move(path);
    source.width = width;
    source.height = height;
    return source;
  }
};

// What a bitmap read from a source holds beside its pixels.
struct KeptBitmap {
  BitmapSource source;
  std::string what;         // names it in the budget's log
  PictureCharge charge;     // empty while it has no pixels
  uint64_t refused_at = 0;  // when it was last refused or could not be read again (tick ms)
};

// Puts a bitmap just read from `source` under the budget; when the budget refuses it, its
// pixels go at once (its placeholder).
void KeepUnderBudget(BitmapObject* bitmap, BitmapSource source);

// A bitmap of width × height without pixels for a source whose decode did not fit in the budget
// now (its placeholder, read again at a draw a second or more later); null when the size is not
// that of a picture.
HBITMAP PlaceholderBitmap(int width, int height, BitmapSource source);

// Before its pixels are read: a bitmap let go is read again (when a second has passed since
// it was last refused), one that has its pixels is marked shown. Nothing for other bitmaps.
void ReadyToRead(BitmapObject* bitmap);

// Before it is drawn into: its pixels read again if need be (blank when they cannot be), and
// it leaves the budget as the program's own drawing.
void TakeAsDrawing(BitmapObject* bitmap);

}  // namespace platform::gdi
