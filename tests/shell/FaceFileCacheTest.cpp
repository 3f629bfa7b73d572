#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/tick_clock.h"
#include "shell/ChatText.h"
#include "shell/FaceFileCache.h"
#include "shell/FileUtil.h"
#include "tests/shell/TempFolder.h"

namespace {

using FaceFileCacheTest = TempFolderTest;

// The answers are FileExists's, letter case and folders included, for paths in folders that
// exist or not.
TEST_F(FaceFileCacheTest, AnswersAsFileExistsDoes) {
  platform::VirtualClock clock;
  std::filesystem::create_directories(Native("Face/7.gif"));  // a folder named like a picture
  WriteFile("Face/1.gif", "GIF89a");
  WriteFile("Face/Smile.GIF", "GIF89a");
  FaceFileCache cache;
  for (const char* name : {"Face/1.gif", "face/1.gif", "FACE/1.GIF", "Face/smile.gif", "Face/2.gif",
                           "Face/7.gif", "Face", "gone/1.gif", "Face/"}) {
    SCOPED_TRACE(name);
    const CString path = Windows(name);
    EXPECT_EQ(cache.Exists(path), FileExists(path));
  }
  EXPECT_FALSE(cache.Exists(CString()));
  EXPECT_TRUE(cache.Exists(Windows("Face/1.gif")));
  // One listing per folder as written: "Face" in three letter cases, the folder that is not
  // there, and the temporary folder itself (for "Face" as a name); "Face/" names no file.
  EXPECT_EQ(cache.listings(), 5u);
}

// A folder is read once a while, not once a line: a picture that appears later is found once
// the folder's listing has aged kRelistMs, and one that went is no longer named after as long.
TEST_F(FaceFileCacheTest, APictureThatAppearsLaterIsFoundAfterTheRelistTime) {
  platform::VirtualClock clock;
  std::filesystem::create_directories(Native("face"));
  FaceFileCache cache;
  const CString later = Windows("face/8.gif");
  EXPECT_FALSE(cache.Exists(later));
  WriteFile("face/8.gif", "GIF89a");
  for (int line = 0; line < 100; ++line) ASSERT_FALSE(cache.Exists(Windows("face/8.gif")));
  platform::VirtualClock::Advance(FaceFileCache::kRelistMs - 1);
  EXPECT_FALSE(cache.Exists(later));
  EXPECT_EQ(cache.listings(), 1u);
  platform::VirtualClock::Advance(1);
  EXPECT_TRUE(cache.Exists(later));
  EXPECT_EQ(cache.listings(), 2u);
  std::filesystem::remove(Native("face/8.gif"));
  EXPECT_TRUE(cache.Exists(later));
  platform::VirtualClock::Advance(FaceFileCache::kRelistMs);
  EXPECT_FALSE(cache.Exists(later));
}

// Lines of hundreds of faces, new numbers on every line, read their folder once a while, and
// format exactly as they do looking at the disk for each picture.
TEST_F(FaceFileCacheTest, LinesOfManyNewFacesFormatAsFromTheDisk) {
  platform::VirtualClock clock;
  std::filesystem::create_directories(Native("face"));
  WriteFile("face/3.gif", "GIF89a");
  WriteFile("smile.gif", "GIF89a");
  const FacePictures local = {{7, Windows("smile.gif")}, {9, Windows("gone.gif")}};
  const CString face_folder = Windows("face");
  LOGFONTW font{};
  font.lfHeight = 12;
  FaceFileCache cache;
  for (int line = 0; line < 20; ++line) {
    std::u16string text = u"[/3][/7][/9][/03]\r\n";
    for (int face = 0; face < 300; ++face)
      text += u"[/" + CString(std::to_string(1000 + line * 300 + face).c_str()).str() + u"]";
    const CString chat(text);
    const CString cached =
        FormatChatLine(chat, u"<p>", font, 0, u"http://site", face_folder, &local, &cache);
    ASSERT_EQ(cached, FormatChatLine(chat, u"<p>", font, 0, u"http://site", face_folder, &local))
        << "line " << line;
  }
  EXPECT_EQ(cache.listings(), 2u) << "the face folder and the pictures' folder, once each";
}

}  // namespace
