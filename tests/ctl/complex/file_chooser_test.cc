// The file chooser: what it lists of a fixture folder for each filter, the path it gives back,
// and cancelling, driven through its tree, filter box and buttons while it runs.
#include "platform/ctl/file_chooser.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "platform/ctl/CComboBox.h"
#include "platform/ctl/CTreeCtrl.h"
#include "platform/wnd/test_harness.h"

namespace {

constexpr WCHAR kFilter[] = u"图片\0*.jpg;*.PNG\0全部\0*.*\0";

class FileChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/chooser-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/相册/旧");
    std::filesystem::create_directories(dir_ + "/.hidden");
    for (const char* name : {"b.jpg", "A.png", "notes.txt", ".secret.jpg", "相册/c.JPG"})
      std::ofstream(dir_ + "/" + name) << "x";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The tree's items through its messages, as any other program would read them (the
  // chooser's own wrapper holds the window).
  static HTREEITEM Next(HWND tree, UINT code, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  static std::u16string Text(HWND tree, HTREEITEM item) {
    WCHAR text[260] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = 260;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return text;
  }
  // The texts of the children of the tree's first item, in order.
  static std::vector<std::u16string> Listed(HWND chooser) {
    HWND tree = GetDlgItem(chooser, platform::ctl::kFileChooserTreeId);
    std::vector<std::u16string> names;
    for (HTREEITEM i = Next(tree, TVGN_CHILD, Next(tree, TVGN_ROOT, nullptr)); i;
         i = Next(tree, TVGN_NEXT, i))
      names.push_back(Text(tree, i));
    return names;
  }
  static void Select(HWND chooser, const std::u16string& name) {
    HWND tree = GetDlgItem(chooser, platform::ctl::kFileChooserTreeId);
    for (HTREEITEM i = Next(tree, TVGN_CHILD, Next(tree, TVGN_ROOT, nullptr)); i;
         i = Next(tree, TVGN_NEXT, i))
      if (Text(tree, i) == name)
        SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(i));
  }

  platform::wnd::Harness harness_;
  std::string dir_;
};

TEST_F(FileChooserTest, ListsFoldersThenTheFilesOfTheFilterAndGivesTheChosenPath) {
  const std::u16string initial = platform::WindowsPath(dir_);
  WCHAR file[512] = {};
  OPENFILENAMEW ofn;
  ofn.lpstrFilter = kFilter;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 512;
  ofn.lpstrInitialDir = initial.c_str();
  std::vector<std::u16string> pictures, everything;
  harness_.OnIdle([&] {
    HWND chooser = platform::ctl::RunningFileChooser();
    ASSERT_NE(chooser, nullptr);
    pictures = Listed(chooser);
    // The second filter through the box, as a user picks it.
    HWND box = GetDlgItem(chooser, platform::ctl::kFileChooserFilterId);
    // The box shows its filter's name above the buttons, not over them.
    RECT face{}, ok{};
    GetWindowRect(box, &face);
    GetWindowRect(GetDlgItem(chooser, IDOK), &ok);
    EXPECT_LE(face.bottom, ok.top);
    SendMessageW(box, CB_SETCURSEL, 1, 0);
    SendMessageW(chooser, WM_COMMAND, MAKEWPARAM(platform::ctl::kFileChooserFilterId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(box));
    everything = Listed(chooser);
    Select(chooser, u"b.jpg");
    SendMessageW(chooser, WM_COMMAND, IDOK, 0);
  });
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(pictures, (std::vector<std::u16string>{u"相册", u"A.png", u"b.jpg"}));
  EXPECT_EQ(everything, (std::vector<std::u16string>{u"相册", u"A.png", u"b.jpg", u"notes.txt"}));
  EXPECT_EQ(std::u16string(file), initial + u"\\b.jpg");
  EXPECT_EQ(std::u16string(file + ofn.nFileOffset), u"b.jpg");
  EXPECT_EQ(std::u16string(file + ofn.nFileExtension), u"jpg");
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_EQ(platform::ctl::RunningFileChooser(), nullptr);
}

TEST_F(FileChooserTest, CancelOrAFolderChoosesNothingAndALongPathDoesNotOverflow) {
  const std::u16string initial = platform::WindowsPath(dir_);
  WCHAR file[8] = {u'k', 0};
  OPENFILENAMEW ofn;
  ofn.lpstrFilter = kFilter;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 8;
  ofn.lpstrInitialDir = initial.c_str();
  harness_.OnIdle([&] {
    HWND chooser = platform::ctl::RunningFileChooser();
    Select(chooser, u"相册");
    SendMessageW(chooser, WM_COMMAND, IDOK, 0);  // a folder opens; the chooser stays
    EXPECT_EQ(platform::ctl::RunningFileChooser(), chooser);
    SendMessageW(chooser, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"k");
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  harness_.OnIdle([&] {
    HWND chooser = platform::ctl::RunningFileChooser();
    Select(chooser, u"A.png");
    SendMessageW(chooser, WM_COMMAND, IDOK, 0);
  });
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  EXPECT_EQ(std::u16string(file), u"k");
}

// A file named "x\..\..\outside.bmp" would come back as a path two folders up, to another
// picture; a name that is not UTF-8 would come back as other characters. Neither is listed, and
// a starting folder whose own name has a backslash gives no path rather than another file's.
TEST_F(FileChooserTest, NamesAWindowsPathCannotCarryAreNotOffered) {
  std::filesystem::create_directories(dir_ + "/a/b");
  std::ofstream(dir_ + "/outside.bmp") << "the other picture";
  std::ofstream(dir_ + "/a/b/x\\..\\..\\outside.bmp") << "the picture shown";
  std::ofstream(dir_ + "/a/b/bad\xff.bmp") << "x";
  std::ofstream(dir_ + "/a/b/plain.bmp") << "x";
  std::filesystem::create_directories(dir_ + "/a/b/sub\\..");
  const std::u16string initial = platform::WindowsPath(dir_ + "/a/b");
  WCHAR file[512] = {};
  OPENFILENAMEW ofn;
  ofn.lpstrFilter = u"图\0*.bmp\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = 512;
  ofn.lpstrInitialDir = initial.c_str();
  std::vector<std::u16string> listed;
  harness_.OnIdle([&] {
    HWND chooser = platform::ctl::RunningFileChooser();
    listed = Listed(chooser);
    Select(chooser, u"x\\..\\..\\outside.bmp");  // not there: nothing is chosen
    SendMessageW(chooser, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(platform::ctl::RunningFileChooser(), chooser);
    SendMessageW(chooser, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"plain.bmp"}));

  // Started in a home folder whose name the Windows form cannot carry.
  const std::string home = dir_ + "/a/b/c\\..";
  std::filesystem::create_directories(home);
  std::ofstream(home + "/inner.bmp") << "inner";
  std::ofstream(dir_ + "/a/b/inner.bmp") << "another";
  const char* saved_home = std::getenv("HOME");
  const std::string saved = saved_home ? saved_home : "";
  setenv("HOME", home.c_str(), 1);
  ofn.lpstrInitialDir = nullptr;
  harness_.OnIdle([&] {
    HWND chooser = platform::ctl::RunningFileChooser();
    Select(chooser, u"inner.bmp");
    SendMessageW(chooser, WM_COMMAND, IDOK, 0);
  });
  const BOOL chose = GetOpenFileNameW(&ofn);
  setenv("HOME", saved.c_str(), 1);
  EXPECT_FALSE(chose) << platform::Utf16ToUtf8(file);
  EXPECT_EQ(CommDlgExtendedError(), FNERR_INVALIDFILENAME);
  EXPECT_EQ(std::u16string(file), u"");
}

TEST(FilePatterns, MatchIgnoringCase) {
  struct Case {
    const char16_t* name;
    const char16_t* patterns;
    bool match;
  } cases[] = {
      {u"a.JPG", u"*.jpg;*.png", true}, {u"a.png", u" *.jpg ; *.PNG ", true},
      {u"a.gif", u"*.jpg;*.png", false}, {u"noext", u"*.*", true},
      {u"图.bmp", u"*.bmp", true},        {u"a.jpg.txt", u"*.jpg", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::ctl::MatchesFilePatterns(c.name, c.patterns), c.match)
        << platform::Utf16ToUtf8(c.name);
}

}  // namespace
