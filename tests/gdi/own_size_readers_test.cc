// A picture asked for with no shown size (a skin's picture, a head or list picture, a picker's
// page, a fetched one) is read at its own size a row at a time into the picture given, by every
// loader and by the picture worker the window thread hands it to: the picture library's loader,
// which holds a whole picture of its own beside ours, is never started for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/cancellable_decode.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/image.h"
#include "platform/gdi/picture_file_cache.h"
#include "platform/gdi/picture_worker.h"
#include "tests/decoder_watch.h"
#include "tests/gdi/library_decode.h"
#include "tests/large_faces.h"
#include "tests/picture_bombs.h"
#include "tests/picture_budgets.h"
#include "tests/picture_encoders.h"

namespace platform::gdi {
namespace {

struct Loader {
  const char* name;
  bool (*load)(const std::string& bytes, const std::string& path, DecodedPicture* out);
};

bool PixelsOf(HBITMAP bitmap, DecodedPicture* out) {
  const BitmapObject* b = bitmap != nullptr ? AsBitmap(bitmap) : nullptr;
  if (b == nullptr) return false;
  out->width = b->width;
  out->height = b->height;
  out->pixels.assign(b->pixels.begin(), b->pixels.end());
  DeleteObject(bitmap);
  return true;
}

int g_handed_over = 0;

const Loader kLoaders[] = {
    {"DecodePicture",
     [](const std::string& bytes, const std::string&, DecodedPicture* out) {
       return DecodePicture(bytes.data(), bytes.size(), out);
     }},
    {"LoadImageBytes",
     [](const std::string& bytes, const std::string&, DecodedPicture* out) {
       return PixelsOf(LoadImageBytes(bytes.data(), bytes.size()), out);
     }},
    {"LoadImageFile",
     [](const std::string&, const std::string& path, DecodedPicture* out) {
       PictureFiles().Clear();
       return PixelsOf(LoadImageFile(path), out);
     }},
    {"LoadImageFile handed to the worker",
     [](const std::string&, const std::string& path, DecodedPicture* out) {
       PictureFiles().Clear();
       // A window-thread budget spent at its first look: the worker decodes the picture (a
       // file read before the clock's first look is decoded at once instead).
       const plinovo_test::ScopedPictureBudgets spent(1, plinovo_test::kUnreachedBudgetNs);
       HBITMAP bitmap = LoadImageFile(path);
       if (bitmap != nullptr && BitmapAwaitsPicture(bitmap)) {
         ++g_handed_over;
         for (int i = 0; i < 100 && BitmapAwaitsPicture(bitmap); ++i)
           if (WaitForPictureWorker(60'000)) TakeArrivedPictures();
         if (BitmapAwaitsPicture(bitmap)) return false;
       }
       return PixelsOf(bitmap, out);
     }},
};

TEST(OwnSizeReaders, EveryLoaderReadsAPictureWithNoSizeStraightIntoIt) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  // Of a size every loader takes (a progressive JPEG's scans within the window thread's work).
  std::vector<std::pair<std::string, std::string>> forms = plinovo_test::LargeFaces(256);
  // A skin picture whose codes end after its first pixel: the rest is left clear.
  forms.emplace_back("gif whose codes end early", plinovo_test::GifBomb(32));
  const std::string path = testing::TempDir() + "own_size_picture_" + std::to_string(getpid());
  for (const auto& [name, bytes] : forms) {
    DecodedPicture whole;
    ASSERT_TRUE(plinovo_test::LibraryDecode(bytes, &whole)) << name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    for (const Loader& loader : kLoaders) {
      SCOPED_TRACE(name + " through " + loader.name);
      const plinovo_test::DecoderActivity before = plinovo_test::DecoderActivityEverywhere();
      DecodedPicture read;
      ASSERT_TRUE(loader.load(bytes, path, &read));
      const plinovo_test::DecoderActivity used = plinovo_test::DecoderActivityEverywhere() - before;
      EXPECT_GE(used.started, 1);
      EXPECT_EQ(read.width, whole.width);
      EXPECT_EQ(read.height, whole.height);
      EXPECT_TRUE(read.pixels == whole.pixels);
    }
  }
  std::remove(path.c_str());
  EXPECT_GT(g_handed_over, 0) << "no picture reached the worker";
}

// A file cut short at its end (its end chunk or trailer missing, or its data cut) is taken or
// refused by every reader as the whole decode at its own size takes or refuses it (a JPEG by its
// library), with the same pixels, and shown smaller too. Besides the small faces, larger
// pictures that are read in many pieces and row batches (a PNG's data grown past its first
// pieces, a GIF's rows past many checks, a BMP's rows), cut at their end and at their middle.
TEST(OwnSizeReaders, AFileCutAtItsEndIsTakenAsThePictureLibraryTakesIt) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  std::vector<std::pair<std::string, std::string>> forms = plinovo_test::LargeFaces(64);
  forms.emplace_back("png 512 x 384 of grain",
                     plinovo_test::Png(512, 384, 2, 8, false, plinovo_test::Grain));
  forms.emplace_back("gif 512 x 384", plinovo_test::LzwGif(512, 384, 1));
  forms.emplace_back("bmp 8 bits 512 x 384", plinovo_test::PlainBmp(512, 384, 8));
  for (const auto& [name, bytes] : forms) {
    for (const size_t cut : {size_t{1}, size_t{2}, size_t{7}, bytes.size() / 3, bytes.size() / 2}) {
      SCOPED_TRACE(name + " less its last " + std::to_string(cut) + " bytes");
      const std::string cut_short = bytes.substr(0, bytes.size() - cut);
      DecodedPicture library, ours;
      const bool library_took = plinovo_test::LibraryDecode(cut_short, &library);
      EXPECT_EQ(DecodePicture(cut_short.data(), cut_short.size(), &ours), library_took);
      EXPECT_TRUE(ours.pixels == library.pixels);
      for (const SIZE shown : {SIZE{48, 48}, SIZE{30, 30}, SIZE{5, 5}}) {
        DecodedPicture smaller;
        EXPECT_EQ(DecodePictureUnlessStopped(
                      cut_short.data(), cut_short.size(), &smaller, [] { return false; },
                      kMaxPictureSide, shown),
                  library_took)
            << "shown at " << shown.cx << " x " << shown.cy;
      }
    }
  }
}

}  // namespace
}  // namespace platform::gdi
