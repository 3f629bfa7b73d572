/*
 * Checks three pieces of process-wide state: a pool that shares and owns loaded bitmaps, the
 * shared UI font and the lobby user number. The pool tests write small PNG files to a temporary
 * folder, request them by Windows path and inspect the handles through GDI. Singletons outlive a
 * single test, so the pool is deleted after each one, and the next Instance call makes a new one.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/gdi/CGdiObject.h"
#include "platform/gdi/image.h"
#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "shell/LobbyServices.h"
#include "tests/shell/TempFolder.h"

namespace {

class BitmapPoolTest : public TempFolderTest {
 protected:
  void TearDown() override {
    // Instance makes a pool if the test has already deleted its own, so there is an object to
    // delete either way.
    delete Singleton<BitmapPool>::Instance();
    TempFolderTest::TearDown();
  }
  // A small picture file of one colour.
  void WritePicture(const std::string& name, int width, int height, COLORREF colour) {
    HBITMAP bitmap = CreateBitmap(width, height, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    // A bitmap should not stay selected in a DC while it is saved or deleted, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    ASSERT_TRUE(platform::gdi::SaveBitmapPng(bitmap, Native(name)));
    DeleteObject(bitmap);
  }
  BitmapPool* Pool() { return Singleton<BitmapPool>::Instance(); }
};

TEST_F(BitmapPoolTest, SamePathGivesTheSameHandleAndReadsTheFileOnce) {
  WritePicture("a.png", 8, 4, RGB(1, 2, 3));
  HBITMAP first = nullptr, second = nullptr;
  ASSERT_TRUE(Pool()->GetBitmap(Windows("a.png"), first));
  std::remove(Native("a.png").c_str());  // a second read would now fail
  ASSERT_TRUE(Pool()->GetBitmap(Windows("a.png"), second));
  EXPECT_EQ(first, second);
  EXPECT_EQ(Pool()->Size(), 1u);
  BITMAP info{};
  ASSERT_NE(GetObjectW(first, sizeof(info), &info), 0);
  EXPECT_EQ(info.bmWidth, 8);
  EXPECT_EQ(info.bmHeight, 4);
}

TEST_F(BitmapPoolTest, FailedLoadIsRetriedAndCachesNothing) {
  HBITMAP bitmap = nullptr;
  EXPECT_FALSE(Pool()->GetBitmap(Windows("late.png"), bitmap));
  EXPECT_EQ(bitmap, nullptr);
  // A failure leaves no entry behind, which is why the same path succeeds once the file exists.
  EXPECT_EQ(Pool()->Size(), 0u);
  WritePicture("late.png", 2, 2, RGB(9, 9, 9));
  EXPECT_TRUE(Pool()->GetBitmap(Windows("late.png"), bitmap));
  EXPECT_NE(bitmap, nullptr);
}

TEST_F(BitmapPoolTest, PathsDifferingInCaseAreDifferentEntries) {
  WritePicture("Case.png", 2, 2, RGB(9, 9, 9));
  HBITMAP a = nullptr, b = nullptr;
  ASSERT_TRUE(Pool()->GetBitmap(Windows("Case.png"), a));
  // The file layer finds the file whatever the case; the pool still keeps two entries.
  ASSERT_TRUE(Pool()->GetBitmap(Windows("case.png"), b));
  EXPECT_NE(a, b);
  EXPECT_EQ(Pool()->Size(), 2u);
}

TEST_F(BitmapPoolTest, LoadPoolBitmapDetachesTheOldHandleWithoutDeletingIt) {
  WritePicture("p.png", 3, 3, RGB(0, 0, 255));
  CBitmap own;
  ASSERT_TRUE(own.CreateBitmap(5, 5, 1, 32, nullptr));
  // LoadPoolBitmap only lets go of the old bitmap; whoever still holds its handle has to delete
  // it, as done below.
  HGDIOBJ old = own.m_hObject;
  ASSERT_TRUE(LoadPoolBitmap(Windows("p.png"), own));
  EXPECT_NE(own.m_hObject, old);
  EXPECT_EQ(GetObjectType(old), OBJ_BITMAP);  // still alive
  DeleteObject(old);
  // Failure leaves the object as it was.
  HGDIOBJ pooled = own.m_hObject;
  EXPECT_FALSE(LoadPoolBitmap(Windows("missing.png"), own));
  EXPECT_EQ(own.m_hObject, pooled);
  // If left attached, the destructor of own would delete a handle that the pool still lists.
  own.Detach();  // the pool owns it
}

TEST_F(BitmapPoolTest, ClearAndDestructionDeleteThePooledBitmaps) {
  WritePicture("c.png", 2, 2, RGB(1, 1, 1));
  HBITMAP bitmap = nullptr;
  ASSERT_TRUE(Pool()->GetBitmap(Windows("c.png"), bitmap));
  Pool()->Clear();
  EXPECT_EQ(Pool()->Size(), 0u);
  // GetObjectType gives 0 for a handle that no longer exists, so every handle received earlier is
  // dead after Clear.
  EXPECT_EQ(GetObjectType(bitmap), 0u);
  ASSERT_TRUE(Pool()->GetBitmap(Windows("c.png"), bitmap));
  BitmapPool* pool = Pool();
  delete pool;
  EXPECT_EQ(GetObjectType(bitmap), 0u);
  EXPECT_NE(Singleton<BitmapPool>::Instance(), nullptr);  // a fresh pool after deletion
}

TEST(FontCreatorTest, TheSharedUiFont) {
  CFontCreator* creator = Singleton<CFontCreator>::Instance();
  ASSERT_NE(creator->GetFont(), nullptr);
  LOGFONTW font{};
  ASSERT_NE(GetObjectW(creator->GetFont(), sizeof(font), &font), 0);
  EXPECT_EQ(font.lfHeight, 12);
  EXPECT_EQ(font.lfWidth, 0);
  EXPECT_EQ(font.lfWeight, FW_NORMAL);
  EXPECT_EQ(font.lfCharSet, GB2312_CHARSET);
  EXPECT_EQ(font.lfQuality, ANTIALIASED_QUALITY);
  EXPECT_EQ(CString(font.lfFaceName), u"宋体");
  // Read before the delete, as the creator cannot be asked afterwards.
  HFONT old_font = creator->GetFont();
  delete creator;
  EXPECT_EQ(GetObjectType(old_font), 0u);  // deleted with the creator
  EXPECT_NE(Singleton<CFontCreator>::Instance()->GetFont(), nullptr);
}

TEST(LobbyServicesTest, UserNumberIsZeroUntilStored) {
  EXPECT_EQ(GetLobbyUserIdx(), 0);
  SetLobbyUserIdx(-5);  // the host message's value, sign-extended
  EXPECT_EQ(GetLobbyUserIdx(), -5);
  // Puts the starting value back for tests that run later in the same process.
  SetLobbyUserIdx(0);
}

}  // namespace
