#include "platform/gdi/kept_bitmaps.h"

#include <cstdio>

#include "platform/base/tick_clock.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/picture_file_cache.h"
#include "platform/gdi/pictures_to_come.h"
#include "platform/gdi/uncached_picture_readers.h"

namespace platform::gdi {

namespace {

constexpr const char* kBytesName = "a picture held in memory";

size_t PixelBytesOf(const BitmapObject& bitmap) {
  return static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height) * sizeof(uint32_t);
}

// The budget took the bitmap off: its pixels go, its size stays.
void LetGo(BitmapObject* bitmap) {
  bitmap->kept->charge.Forget();
  ForgetBitmapToCome(bitmap);
  bitmap->awaits_picture = false;
  GivePixelsBack(bitmap->pixels);
}

// Charges the bitmap's pixels, about to be kept; false (and a line in the log) when the budget
// cannot hold them now.
bool Charge(BitmapObject* bitmap) {
  KeptBitmap& kept = *bitmap->kept;
  const PictureBudget::Id id = Pictures().Charge(
      PixelBytesOf(*bitmap), PictureBudget::Holder::kWindowThread, [bitmap] { LetGo(bitmap); },
      kept.what.c_str());
  if (id == 0) {
    kept.refused_at = GetTickCount64();
    return false;
  }
  kept.charge = PictureCharge(id);
  kept.refused_at = 0;
  return true;
}

bool SameSize(const BitmapObject& bitmap, SIZE size) {
  return size.cx == bitmap.width && size.cy == bitmap.height;
}

// The source's file read again for the bitmap: as it was asked, or at the bitmap's size when
// the file now holds a picture of another (layout keeps the size it has).
ImageFileRead ReadFileAgain(const BitmapObject& bitmap, const BitmapSource& source) {
  ImageFileRead read = ReadImageFileForBitmap(source.path, source.width, source.height);
  const bool read_some = read.job != nullptr || read.picture.width > 0;
  if (!read_some || SameSize(bitmap, read.size)) return read;
  return ReadImageFileForBitmap(source.path, bitmap.width, bitmap.height);
}

// Decodes the bitmap's pixels again from its source, within the budget.
void ReadAgain(BitmapObject* bitmap) {
  KeptBitmap& kept = *bitmap->kept;
  const size_t words = static_cast<size_t>(bitmap->width) * static_cast<size_t>(bitmap->height);
  if (kept.source.bytes != nullptr) {
    DecodedPicture picture;
    if (!DecodeBytesOnWindowThread(kept.source.bytes->data(), kept.source.bytes->size(),
                                   kept.source.max_side, &picture) ||
        picture.pixels.size() != words || !SameSize(*bitmap, SIZE{picture.width, picture.height}) ||
        !Charge(bitmap)) {
      kept.refused_at = GetTickCount64();
      return;
    }
    bitmap->pixels = std::move(picture.pixels);
    bitmap->bottom_up = false;
    return;
  }
  ImageFileRead read = ReadFileAgain(*bitmap, kept.source);
  const bool usable = read.job != nullptr
                          ? SameSize(*bitmap, read.size)
                          : read.picture.pixels.size() == words &&
                                SameSize(*bitmap, SIZE{read.picture.width, read.picture.height});
  if (!usable || !Charge(bitmap)) {
    kept.refused_at = GetTickCount64();
    return;
  }
  bitmap->bottom_up = false;
  if (read.job == nullptr) {
    bitmap->pixels = std::move(read.picture.pixels);
    return;
  }
  // Blank until the picture worker is done with it, as when it was first read.
  bitmap->pixels = TakePixels(words, 0);
  AwaitPicture(bitmap, std::move(read.job));
}

}  // namespace

void KeepUnderBudget(BitmapObject* bitmap, BitmapSource source) {
  if (bitmap == nullptr || bitmap->width <= 0 || bitmap->height <= 0) return;
  auto kept = std::make_unique<KeptBitmap>();
  kept->what = source.bytes != nullptr ? std::string(kBytesName) : source.path;
  kept->source = std::move(source);
  bitmap->kept = std::move(kept);
  if (Charge(bitmap)) return;
  ForgetBitmapToCome(bitmap);
  bitmap->awaits_picture = false;
  GivePixelsBack(bitmap->pixels);
}

HBITMAP PlaceholderBitmap(int width, int height, BitmapSource source) {
  if (!PictureWithinLimits(width, height)) return nullptr;
  BitmapObject* bitmap = NewObject<BitmapObject>();
  bitmap->width = width;
  bitmap->height = height;
  auto kept = std::make_unique<KeptBitmap>();
  kept->what = source.bytes != nullptr ? std::string(kBytesName) : source.path;
  kept->source = std::move(source);
  kept->refused_at = GetTickCount64();
  std::fprintf(stderr,
               "pictures: %s (%d x %d) does not fit in the budget of decoded pictures beside the "
               "pictures shown now; its placeholder is shown\n",
               kept->what.c_str(), width, height);
  bitmap->kept = std::move(kept);
  return bitmap;
}

void ReadyToRead(BitmapObject* bitmap) {
  if (bitmap == nullptr || bitmap->kept == nullptr) return;
  KeptBitmap& kept = *bitmap->kept;
  if (kept.charge) {
    Pictures().Shown(kept.charge.id());
    return;
  }
  if (kept.refused_at != 0 && GetTickCount64() - kept.refused_at < PictureBudget::kPinnedMs) return;
  ReadAgain(bitmap);
}

void TakeAsDrawing(BitmapObject* bitmap) {
  if (bitmap == nullptr || bitmap->kept == nullptr) return;
  ReadyToRead(bitmap);
  if (bitmap->pixels.empty()) {
    bitmap->pixels =
        TakePixels(static_cast<size_t>(bitmap->width) * static_cast<size_t>(bitmap->height), 0);
    bitmap->bottom_up = false;
  }
  bitmap->kept.reset();
}

}  // namespace platform::gdi
