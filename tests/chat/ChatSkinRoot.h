// A private series root for the chat panel tests: while one of these lives, the series root
// (and so the skin root the panels read their pictures from) is a fresh folder under the
// test's build folder, where a test writes the emoticon page pictures it needs.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/base/codepage.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image.h"
#include "shell/CEnvConfig.h"
#include "tests/app/AppTestEnvironment.h"

namespace chat_test {

class ChatSkinRoot {
 public:
  ChatSkinRoot() : saved_(GetSeriesRootDir()) {
    std::string pattern = app_test::PrivateRoot() + "/skin-XXXXXX";
    folder_ = mkdtemp(pattern.data());
    std::filesystem::create_directories(FaceFolder());
    // The series root in the client's own form: "<root>\<series>\".
    GetSeriesRootDir() = CString(folder_.c_str()) + u"\\" + GetSeriesName() + u"\\";
  }
  ~ChatSkinRoot() {
    GetSeriesRootDir() = saved_;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ChatSkinRoot(const ChatSkinRoot&) = delete;
  ChatSkinRoot& operator=(const ChatSkinRoot&) = delete;

  std::string FaceFolder() const {
    return folder_ + "/" + platform::Utf16ToUtf8(GetSeriesName().GetString()) + "/face";
  }
  // A page picture "face<group><page>.bmp" of width x height.
  bool WritePage(int group, int page, int width = 330, int height = 180) const {
    HBITMAP bitmap = CreateBitmap(width, height, 1, 32, nullptr);
    const std::string path =
        FaceFolder() + "/face" + std::to_string(group) + std::to_string(page) + ".bmp";
    const bool written = platform::gdi::SaveBitmapPng(bitmap, path);
    DeleteObject(bitmap);
    return written;
  }

 private:
  CString saved_;
  std::string folder_;
};

}  // namespace chat_test
