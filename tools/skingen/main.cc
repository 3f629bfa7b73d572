// skingen: draws the default skin. Usage: skingen <skin folder> [<resource folder>]
// Every picture of the skin table is drawn and written as a BMP file into <skin folder>/skin/;
// the program's bitmap resources go into <resource folder> (skipped when it is not given); the
// voice wizard's test sound, a short tone, goes into <skin folder>/Sound/sound.wav.
// Exit status 0 when every file was written.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/skingen/BmpWriter.h"
#include "tools/skingen/GifWriter.h"
#include "tools/skingen/SkinTable.h"
#include "tools/skingen/WavWriter.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <skin folder> [<resource folder>]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path site_folder = std::filesystem::path(argv[1]);
  const std::filesystem::path folder = site_folder / "skin";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "skingen: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }
  const std::filesystem::path resource_folder = argc == 3 ? argv[2] : "";
  int failures = 0;
  for (const skingen::SkinPicture& picture : skingen::SkinPictures()) {
    if (picture.folder == skingen::SkinFolder::kResource && resource_folder.empty()) continue;
    HBITMAP bitmap = CreateBitmap(picture.width, picture.height, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    picture.draw(dc, picture.width, picture.height);
    SelectObject(dc, old);
    DeleteDC(dc);
    const std::filesystem::path target =
        (picture.folder == skingen::SkinFolder::kSite       ? site_folder
         : picture.folder == skingen::SkinFolder::kResource ? resource_folder
                                                            : folder) /
        picture.name;
    std::filesystem::create_directories(target.parent_path(), error);
    const std::string path = target.string();
    const std::string name = picture.name;
    const bool gif = name.size() > 4 && name.compare(name.size() - 4, 4, ".gif") == 0;
    const bool written = gif ? skingen::WriteGif(bitmap, picture.frames, picture.delay_cs, path)
                             : skingen::WriteBmp(bitmap, path);
    if (!written) {
      std::fprintf(stderr, "skingen: cannot write %s\n", path.c_str());
      ++failures;
    }
    DeleteObject(bitmap);
  }
  const std::filesystem::path sound = site_folder / "Sound" / "sound.wav";
  std::filesystem::create_directories(sound.parent_path(), error);
  if (!skingen::WriteToneWav(sound.string(), 660, 800)) {
    std::fprintf(stderr, "skingen: cannot write %s\n", sound.c_str());
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
