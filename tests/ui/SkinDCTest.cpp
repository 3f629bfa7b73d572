#include <gtest/gtest.h>

#include <memory>

#include "shell/BitmapPool.h"
#include "tests/gdi/gdi_test_util.h"
#include "ui/CBitmapEx.h"
#include "ui/CSkinDC.h"
#include "ui/TreeItemData.h"

namespace {

TEST(SkinDCTest, PictureReachesTheTargetOnlyWhenTheSurfaceGoes) {
  Canvas screen(30, 20, RGB(255, 255, 255));
  CDC target;
  target.Attach(screen.dc);
  {
    CSkinDC skin(&target, CRect(0, 0, 30, 20));
    CBrush blue(RGB(0, 0, 255));
    CRect all(0, 0, 30, 20);
    skin.FillRect(&all, &blue);
    skin.SetPixel(29, 19, RGB(255, 0, 0));
    EXPECT_EQ(screen.At(5, 5), RGB(255, 255, 255));  // nothing on the screen yet
  }
  EXPECT_EQ(screen.At(5, 5), RGB(0, 0, 255));
  EXPECT_EQ(screen.At(29, 19), RGB(255, 0, 0));
  target.Detach();
}

TEST(SkinDCTest, RectangleAwayFromTheOriginCopiesOnlyTheSurfacesOwnSize) {
  Canvas screen(30, 20, RGB(255, 255, 255));
  CDC target;
  target.Attach(screen.dc);
  {
    // The 10 x 10 surface is read at (5, 5), its own coordinates: only its lower-right
    // 5 x 5 part exists there, so only that part of the rectangle is painted.
    CSkinDC skin(&target, CRect(5, 5, 15, 15));
    CBrush blue(RGB(0, 0, 255));
    CRect all(0, 0, 10, 10);
    skin.FillRect(&all, &blue);
  }
  // The part of the target rectangle that maps inside the 10 x 10 surface is (5..9, 5..9).
  EXPECT_EQ(screen.At(5, 5), RGB(0, 0, 255));
  EXPECT_EQ(screen.At(9, 9), RGB(0, 0, 255));
  EXPECT_EQ(screen.At(4, 4), RGB(255, 255, 255));
  target.Detach();
}

// A buffer only as large as the target's clip draws in the picture's own coordinates: what it
// copies is what a whole buffer would copy through that clip, and nothing outside it changes.
TEST(SkinDCTest, ABufferForTheTargetsClipOnlyPaintsWhatAWholeOneWould) {
  CBitmap kept;
  auto paint = [&kept](Canvas& screen, CSkinDC::Extent extent, bool keep = false) {
    CDC target;
    target.Attach(screen.dc);
    target.IntersectClipRect(12, 4, 20, 9);
    {
      std::unique_ptr<CSkinDC> made =
          keep ? std::make_unique<CSkinDC>(&target, CRect(0, 0, 30, 20), kept)
               : std::make_unique<CSkinDC>(&target, CRect(0, 0, 30, 20), extent);
      CSkinDC& skin = *made;
      CBrush blue(RGB(0, 0, 255)), red(RGB(255, 0, 0));
      CRect all(0, 0, 30, 20), spot(14, 5, 17, 7);
      skin.FillRect(&all, &blue);
      skin.FillRect(&spot, &red);
      skin.SetViewportOrg(10, 0);  // the caller's own viewport still moves its drawing
      skin.SetPixel(9, 8, RGB(0, 255, 0));
      skin.SetViewportOrg(0, 0);
    }
    target.Detach();
  };
  Canvas whole(30, 20, RGB(255, 255, 255)), clipped(30, 20, RGB(255, 255, 255));
  paint(whole, CSkinDC::Extent::kWholeRect);
  paint(clipped, CSkinDC::Extent::kTargetClipOnly);
  int differing = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) differing += whole.At(x, y) != clipped.At(x, y);
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(clipped.At(15, 6), RGB(255, 0, 0));
  EXPECT_EQ(clipped.At(19, 8), RGB(0, 255, 0));
  EXPECT_EQ(clipped.At(12, 4), RGB(0, 0, 255));

  // A buffer kept between paints paints the same, and stays the same bitmap while the size
  // does: a second paint over a stale picture still shows only what the first one showed.
  Canvas first(30, 20, RGB(255, 255, 255)), second(30, 20, RGB(255, 255, 255));
  paint(first, CSkinDC::Extent::kWholeRect, true);
  const HGDIOBJ buffer = kept.GetSafeHandle();
  paint(second, CSkinDC::Extent::kWholeRect, true);
  EXPECT_EQ(kept.GetSafeHandle(), buffer);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      differing += whole.At(x, y) != first.At(x, y);
      differing += whole.At(x, y) != second.At(x, y);
    }
  EXPECT_EQ(differing, 0);
}

TEST(BitmapExTest, DestroyingNeverDeletesThePooledBitmap) {
  HBITMAP shared = CreateBitmap(4, 4, 1, 32, nullptr);
  { CBitmapEx empty; }  // never filled: nothing happens
  {
    CBitmapEx holder;
    holder.Attach(shared);
    CBitmapEx second;
    second.Attach(shared);
  }
  EXPECT_EQ(GetObjectType(shared), static_cast<DWORD>(OBJ_BITMAP));
  {
    TreeItemData item;
    item.icon.Attach(shared);
    item.text1 = u"大厅";
  }
  EXPECT_EQ(GetObjectType(shared), static_cast<DWORD>(OBJ_BITMAP));
  DeleteObject(shared);
}

}  // namespace
