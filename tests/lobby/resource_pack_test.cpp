// Resource packages: the checked unpack (nothing outside the folder, links refused, sizes
// capped), the staged install that leaves the old folders in place unless the whole package is
// good, the description file and the package name.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/ResourceFolders.h"
#include "lobby/ResourcePack.h"
#include "platform/base/file_lock.h"
#include "platform/base/path.h"
#include "platform/base/worker_threads.h"
#include "platform/base/zip_library.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/FileContents.h"
#include "tests/capabilities.h"
#include "tests/forked_child.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string name;
  std::string data;  // a file's bytes, or a link's target
  enum Kind { kFile, kFolder, kLink, kDeflated } kind = kFile;
};

// Writes the entries, stored uncompressed so a test can find and damage an entry's bytes (but
// kDeflated ones, compressed).
void WriteZip(const std::string& path, const std::vector<Entry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const Entry& e : entries) {
    zip_int64_t index;
    if (e.kind == Entry::kFolder) {
      index = zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source = zip_source_buffer(archive, e.data.data(), e.data.size(), 0);
      index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                               e.kind == Entry::kDeflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    ASSERT_GE(index, 0) << e.name;
    // The archive keeps every name as written, hostile ones included.
    ASSERT_STREQ(zip_get_name(archive, static_cast<zip_uint64_t>(index), 0), e.name.c_str());
    if (e.kind == Entry::kLink)
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       (S_IFLNK | 0777u) << 16);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

void WriteAll(const std::string& path, const std::string& data) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// What a recovery could not put back is kept in a folder of this name and six letters of its own.
constexpr char kKeptPrefix[] = ".res-kept-";
constexpr size_t kKeptNameLength = sizeof kKeptPrefix - 1 + 6;
constexpr char kKept[] = ".res-kept-*";

// Every path below `root`, relative, links listed but not followed, a kept folder's six letters
// written as kKept; the install stamp and the list of what was installed, which tests of their
// own look at, are left out.
std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path name_only = it->path().filename();
    if (name_only == ".res-installed" || name_only == ".res-entries") continue;
    std::string name = it->path().lexically_relative(root).string();
    if (name.rfind(kKeptPrefix, 0) == 0 && name.size() >= kKeptNameLength)
      name = kKept + name.substr(kKeptNameLength);
    out.insert(name);
  }
  return out;
}

// The one kept folder in `folder`; empty when there is none (or more than one).
std::string KeptFolder(const std::string& folder) {
  std::string found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kKeptPrefix, 0) != 0) continue;
    if (!found.empty()) return std::string();
    found = entry.path().string();
  }
  return found;
}

CString Win(const std::string& native) { return CString(platform::WindowsPath(native).c_str()); }

PackInstall Request(const std::string& zip, const std::string& target,
                    const std::string& shadow = std::string(), const PackLimits& limits = {}) {
  PackInstall install;
  install.zip = Win(zip);
  install.target = Win(target);
  if (!shadow.empty()) install.shadow = Win(shadow);
  install.limits = limits;
  return install;
}

bool Install(const std::string& zip, const std::string& target,
             const std::string& shadow = std::string(), const PackLimits& limits = {}) {
  return InstallResourcePack(Request(zip, target, shadow, limits)) == PackInstallResult::kInstalled;
}

// An install run in a child is killed right after step `g_kill_at` of its swap.
int g_kill_at = 0;
void KillAtStep(int step) {
  if (step == g_kill_at) kill(getpid(), SIGKILL);
}

class ResourcePackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = PrivateRoot() + "/pack-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // root/data/{gift,face}: the installed pack; root/data/deep/inner: where "../" entries
    // would land from a nested folder; root/package.zip: the package.
    target_ = root_ + "/data";
    WriteAll(target_ + "/gift/old.gif", "old gift");
    WriteAll(target_ + "/face/face.xml", "old faces");
    zip_ = root_ + "/package.zip";
  }
  void TearDown() override { fs::remove_all(root_); }

  void PutTheOldPackBack() {
    fs::remove_all(target_);
    WriteAll(target_ + "/gift/old.gif", "old gift");
    WriteAll(target_ + "/face/face.xml", "old faces");
  }

  // Installs zip_ into target_ in a child that is killed right after step `step` of its swap.
  void InstallKilledAfter(int step) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        g_kill_at = step;
        SetResourceSwapProbe(KillAtStep);
        _exit(Install(zip_, target_) ? 0 : 1);
      }
      const std::optional<int> ended = plinovo_test::WaitForChild(child, 30000);
      if (ended) {
        ASSERT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGKILL) << *ended;
        return;
      }
      // Stuck on a lock another thread held at the fork: the folders back, and again.
      RecoverResourceInstall(Win(target_), CString());
      PutTheOldPackBack();
    }
    FAIL() << "the installing process hung";
  }

  void ExpectOldPackIntact() {
    EXPECT_EQ(FileContents(target_ + "/gift/old.gif"), "old gift");
    EXPECT_EQ(FileContents(target_ + "/face/face.xml"), "old faces");
    EXPECT_EQ(Tree(target_),
              (std::set<std::string>{"gift", "gift/old.gif", "face", "face/face.xml"}));
    EXPECT_EQ(Tree(root_),
              (std::set<std::string>{"data", "data/gift", "data/gift/old.gif", "data/face",
                                     "data/face/face.xml", "package.zip"}));
  }

  std::string root_, target_, zip_;
};

const Entry kGoodGift{"gift/new.gif", "new gift"};

TEST_F(ResourcePackTest, AGoodPackageReplacesBothFoldersWhole) {
  WriteZip(zip_, {{"gift/", "", Entry::kFolder},
                  kGoodGift,
                  {"face/face.xml", "new faces"},
                  {"face/smile/1.gif", "smile"}});
  const std::string shadow = root_ + "/shadow";
  WriteAll(shadow + "/face/face.xml", "older faces elsewhere");
  WriteAll(shadow + "/keep.txt", "kept");

  ASSERT_TRUE(Install(zip_, target_, shadow));
  EXPECT_EQ(Tree(target_), (std::set<std::string>{"gift", "gift/new.gif", "face", "face/face.xml",
                                                  "face/smile", "face/smile/1.gif"}));
  EXPECT_EQ(FileContents(target_ + "/face/smile/1.gif"), "smile");
  // The older copy elsewhere would hide the new pack from the readers: it goes, nothing else.
  EXPECT_EQ(Tree(shadow), (std::set<std::string>{"keep.txt"}));
}

TEST_F(ResourcePackTest, TheNewFolderTakesTheOldSpellingAndALinkedFolderIsNotFollowed) {
  // The program's own folder is spelled "Face"; "gift" is a link the user made to a folder
  // elsewhere, which must survive untouched.
  fs::rename(target_ + "/face", target_ + "/Face");
  const std::string elsewhere = root_ + "/elsewhere";
  fs::rename(target_ + "/gift", elsewhere);
  fs::create_directory_symlink(elsewhere, target_ + "/gift");
  WriteZip(zip_, {kGoodGift, {"face/face.xml", "new faces"}});

  ASSERT_TRUE(Install(zip_, target_));
  EXPECT_EQ(Tree(target_),
            (std::set<std::string>{"gift", "gift/new.gif", "Face", "Face/face.xml"}));
  EXPECT_FALSE(fs::is_symlink(target_ + "/gift"));
  EXPECT_EQ(FileContents(elsewhere + "/old.gif"), "old gift");
}

// Each refusal changes nothing, and the log names the entry and the rule it broke.
TEST_F(ResourcePackTest, AHostilePackageChangesNothing) {
  // A few kilobytes that unpack to 24 MiB: within the entry and total limits, not the expansion.
  const Entry zeros{"face/zeros.bmp", std::string(24u << 20, '\0'), Entry::kDeflated};
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    PackLimits limits;
    std::vector<std::string> said;
  } cases[] = {
      {"parent folder", {kGoodGift, {"../a", "x"}}, {}, {"entry 2 \"../a\"", "outside"}},
      {"parent inside", {kGoodGift, {"gift/../../b", "x"}}, {}, {"\"gift/../../b\"", "outside"}},
      {"absolute", {kGoodGift, {"/tmp/abs", "x"}}, {}, {"\"/tmp/abs\"", "absolute"}},
      {"drive letter", {kGoodGift, {"C:\\x", "x"}}, {}, {"\"C:\\x5cx\"", "colon"}},
      {"backslashes", {kGoodGift, {"a\\..\\..\\b", "x"}}, {}, {"backslash"}},
      {"empty part", {kGoodGift, {"gift//c", "x"}}, {}, {"\"gift//c\"", "empty part"}},
      {"control character", {kGoodGift, {"face/a\nb", "x"}}, {}, {"\"face/a\\x0ab\""}},
      {"link entry",
       {kGoodGift, {"gift/link", "../../outside", Entry::kLink}},
       {},
       {"\"gift/link\"", "is a link"}},
      {"oversized entry",
       {kGoodGift, {"face/big", std::string(2048, 'b')}},
       {10, 1024, 1 << 20},
       {"\"face/big\" unpacks to 2048 bytes", "1024 allowed for one file"}},
      {"total too large",
       {kGoodGift, {"face/a", std::string(800, 'a')}},
       {10, 1024, 500},
       {"\"face/a\"", "past the 500 bytes allowed"}},
      {"too many entries",
       {kGoodGift, {"face/a", "a"}, {"face/b", "b"}},
       {2, 1024, 1 << 20},
       {"holds 3 entries, more than the 2 allowed"}},
      {"two names that differ by case",
       {kGoodGift, {"face/Smile.gif", "a"}, {"face/smile.gif", "b"}},
       {},
       {"\"face/smile.gif\"",
        "\"face/smile.gif\" and \"face/Smile.gif\" differ only by letter case"}},
      {"a folder in two spellings",
       {kGoodGift, {"face/face.xml", "new faces"}, {"Face/1.gif", "one"}},
       {},
       {"\"Face/1.gif\"", "\"Face\" and \"face\" differ only by letter case"}},
      {"a bomb within the limits",
       {kGoodGift, zeros},
       {},
       {"\"face/zeros.bmp\"", "20 times its own"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteZip(zip_, c.entries);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Install(zip_, target_, "", c.limits));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("refused"), std::string::npos) << said;
    for (const std::string& words : c.said) EXPECT_NE(said.find(words), std::string::npos) << said;
    ExpectOldPackIntact();
    // The plain unpack keeps the same rules and writes nothing.
    const std::string loose = target_ + "-loose";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(static_cast<int>(UnzipPackageChecked(Win(zip_), Win(loose), c.limits)),
              static_cast<int>(UnzipResult::kRefused));
    const std::string told = ::testing::internal::GetCapturedStderr();
    for (const std::string& words : c.said) EXPECT_NE(told.find(words), std::string::npos) << told;
    EXPECT_TRUE(!fs::exists(loose) || fs::is_empty(loose));
  }
  // The same bytes in a package that is mostly its own pictures are a pack like any other.
  WriteZip(zip_,
           {kGoodGift, {"face/face.xml", "faces"}, {"face/2.bmp", std::string(1 << 20, 'p')}});
  EXPECT_TRUE(Install(zip_, target_));
}

TEST_F(ResourcePackTest, ABrokenArchiveChangesNothing) {
  WriteZip(zip_, {kGoodGift, {"face/face.xml", std::string(4000, 'f')}});
  const std::string whole = FileContents(zip_);
  WriteAll(zip_, whole.substr(0, whole.size() / 2));  // a transfer cut halfway
  EXPECT_FALSE(Install(zip_, target_));
  ExpectOldPackIntact();

  WriteAll(zip_, "this is not an archive");
  EXPECT_FALSE(Install(zip_, target_));
  ExpectOldPackIntact();
}

TEST_F(ResourcePackTest, WithoutTheZipLibraryAGoodPackageChangesNothing) {
  WriteZip(zip_, {kGoodGift, {"face/face.xml", "new faces"}});
  platform::ReloadZipForTests("libplinovo-no-such-zip.so.4");
  EXPECT_FALSE(Install(zip_, target_));
  EXPECT_NE(platform::ZipLoadError().find("cannot load the ZIP library"), std::string::npos);
  platform::ReloadZipForTests("libzip.so.4");
  ExpectOldPackIntact();
  EXPECT_TRUE(Install(zip_, target_));
}

TEST_F(ResourcePackTest, ADamagedThirdEntryStopsTheUnpackThere) {
  WriteZip(zip_, {{"one.txt", "first entry"},
                  {"two.txt", "second entry"},
                  {"three.txt", "THIRD-ENTRY-BYTES"},
                  {"four.txt", "fourth entry"}});
  std::string bytes = FileContents(zip_);
  const size_t at = bytes.find("THIRD-ENTRY-BYTES");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 3] = 'X';  // the checksum no longer matches
  WriteAll(zip_, bytes);

  const std::string out = root_ + "/out";
  EXPECT_EQ(UnzipPackageChecked(Win(zip_), Win(out)), UnzipResult::kPartial);
  EXPECT_EQ(Tree(out), (std::set<std::string>{"one.txt", "two.txt"}));
  EXPECT_EQ(FileContents(out + "/two.txt"), "second entry");
  EXPECT_EQ(UnzipPackage(Win(zip_), Win(root_ + "/out2")), 1);
  EXPECT_EQ(UnzipPackage(Win(root_ + "/missing.zip"), Win(out)), 0);

  // Installed, the same package leaves the old folders alone.
  EXPECT_FALSE(Install(zip_, target_));
  EXPECT_EQ(FileContents(target_ + "/gift/old.gif"), "old gift");
}

// Sets the size an entry declares (in its local header and in the central directory) to
// `declared`, whatever its data holds.
void DeclareSize(std::string* zip, const std::string& name, uint32_t declared) {
  const auto put = [&](size_t at) {
    for (int i = 0; i < 4; ++i) (*zip)[at + i] = static_cast<char>((declared >> (8 * i)) & 0xFF);
  };
  for (size_t at = zip->find(name); at != std::string::npos; at = zip->find(name, at + 1)) {
    if (at >= 30 && zip->compare(at - 30, 4, "PK\x03\x04") == 0) put(at - 30 + 22);
    if (at >= 46 && zip->compare(at - 46, 4, "PK\x01\x02") == 0) put(at - 46 + 24);
  }
}

// A package whose entry's data breaks what the entry says of itself is refused by the install
// with the entry and the rule named, and nothing changes.
TEST_F(ResourcePackTest, AnEntryThatBreaksWhatItDeclaresIsNamedWithTheRule) {
  const std::string data(40000, 'p');
  const struct {
    const char* what;
    Entry::Kind kind;
    int64_t declared_change;  // added to the entry's true size
    std::vector<std::string> said;
  } cases[] = {
      {"fewer bytes declared than stored",
       Entry::kFile,
       -1000,
       {"entry 2 \"face/2.bmp\"", "more than the 39000 bytes it declares"}},
      {"fewer bytes declared than it inflates to",
       Entry::kDeflated,
       -1000,
       {"entry 2 \"face/2.bmp\"", "more than the 39000 bytes it declares"}},
      {"more bytes declared than it inflates to",
       Entry::kDeflated,
       1000,
       {"entry 2 \"face/2.bmp\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteZip(zip_, {kGoodGift, {"face/2.bmp", data, c.kind}, {"face/face.xml", "faces"}});
    std::string bytes = FileContents(zip_);
    DeclareSize(&bytes, "face/2.bmp", static_cast<uint32_t>(data.size() + c.declared_change));
    WriteAll(zip_, bytes);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Install(zip_, target_));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("nothing is installed: entry 2"), std::string::npos) << said;
    for (const std::string& words : c.said) EXPECT_NE(said.find(words), std::string::npos) << said;
    ExpectOldPackIntact();
  }
}

// The install runs in a child that is killed after step 1, 2, ... of its swap and of the
// deletion of the old folders that follows (in the target and in the shadow): what the next
// start's recovery leaves is always the old folders or the new ones, whole and spelled as
// before, with nothing of the install left over and nothing kept, in the target and in the
// shadow; and the next start's install makes the new pack whole.

TEST_F(ResourcePackTest, AKillAtAnyStepLeavesTheOldOrTheNewFoldersAndNothingKept) {
  WriteZip(zip_, {kGoodGift, {"face/face.xml", "new faces"}});
  const std::string shadow = root_ + "/shadow";
  // The old face folder holds several files and a folder, so its deletion takes many steps.
  const auto put_old_pack = [&] {
    fs::remove_all(target_);
    WriteAll(target_ + "/gift/old.gif", "old gift");
    for (const char* name : {"face.xml", "1.gif", "2.gif", "3.gif", "smile/1.gif"})
      WriteAll(target_ + "/Face/" + name, name == std::string("face.xml") ? "old faces" : name);
    for (const char* name : {"older.gif", "older2.gif", "deep/older3.gif"})
      WriteAll(shadow + "/gift/" + name, name);
  };
  const std::set<std::string> old_tree{"gift",          "gift/old.gif", "Face",
                                       "Face/face.xml", "Face/1.gif",   "Face/2.gif",
                                       "Face/3.gif",    "Face/smile",   "Face/smile/1.gif"};
  const std::set<std::string> new_tree{"gift", "gift/new.gif", "Face", "Face/face.xml"};
  const auto no_install_names = [](const std::string& folder) {
    for (const std::string& name : Tree(folder))
      EXPECT_EQ(name.rfind(".res", 0), std::string::npos) << folder << ": " << name;
  };
  int saw_old = 0, saw_new = 0, hung = 0;
  for (int step = 1;; ++step) {
    SCOPED_TRACE("killed after step " + std::to_string(step));
    ASSERT_LT(step, 80) << "the install never ended";
    put_old_pack();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g_kill_at = step;
      SetResourceSwapProbe(KillAtStep);
      _exit(Install(zip_, target_, shadow) ? 0 : 1);
    }
    const std::optional<int> ended = plinovo_test::WaitForChild(child, 30000);
    if (!ended) {
      // Stuck on a lock another thread held at the fork: this step again.
      ASSERT_LT(++hung, 5) << "the installing process hung";
      RecoverResourceInstall(Win(target_), Win(shadow));
      --step;
      continue;
    }
    const int status = *ended;
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

    ::testing::internal::CaptureStderr();
    RecoverResourceInstall(Win(target_), Win(shadow));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("could not go back"), std::string::npos) << said;
    const std::set<std::string> tree = Tree(target_);
    ASSERT_TRUE(tree == old_tree || tree == new_tree) << ::testing::PrintToString(tree);
    if (tree == old_tree) {
      ++saw_old;
      EXPECT_EQ(FileContents(target_ + "/Face/face.xml"), "old faces");
    } else {
      ++saw_new;
      EXPECT_EQ(FileContents(target_ + "/Face/face.xml"), "new faces");
    }
    no_install_names(shadow);
    // The next start's install leaves the new pack whole, and the older one elsewhere gone.
    ASSERT_TRUE(Install(zip_, target_, shadow));
    EXPECT_EQ(Tree(target_), new_tree);
    EXPECT_EQ(Tree(shadow), std::set<std::string>{});
    if (!killed) break;
  }
  EXPECT_GE(saw_old, 4);   // every kill before the swap stood
  EXPECT_GE(saw_new, 15);  // the kills after it (the deletions above all), and the install
}

// What the next start does with a pack folder as it finds it: its pack folders in place or one
// missing, the stamp naming no package, an older one or the site's current one, and an install
// cut short in its swap or in the deletion of the old folders after it (a previous run killed
// there). The start recovers, then installs the current package as the lobby does: it leaves a
// whole pack stamped current in place, installs again where a folder is missing, and always
// ends with the current pack whole and nothing kept.
std::string g_sweep_target;
// Kills the install once the old face folder it set aside is partly deleted.
void KillMidSweep(int) {
  for (const auto& entry : fs::directory_iterator(g_sweep_target)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".res-old-", 0) != 0 || !fs::is_directory(entry.path() / "face")) continue;
    const auto left =
        std::distance(fs::directory_iterator(entry.path() / "face"), fs::directory_iterator());
    if (left >= 1 && left <= 2) kill(getpid(), SIGKILL);
  }
}

TEST_F(ResourcePackTest, TheNextStartDecidesFromWhatIsOnDisk) {
  const std::string current_zip = zip_, old_zip = root_ + "/old.zip";
  WriteZip(
      current_zip,
      {kGoodGift, {"face/face.xml", "new faces"}, {"face/n1.gif", "n1"}, {"face/n2.gif", "n2"}});
  WriteZip(old_zip, {{"gift/old2.gif", "old pack gift"},
                     {"face/face.xml", "old pack faces"},
                     {"face/o1.gif", "o1"},
                     {"face/o2.gif", "o2"},
                     {"face/o3.gif", "o3"}});
  const std::set<std::string> current_tree{"gift",          "gift/new.gif", "face",
                                           "face/face.xml", "face/n1.gif",  "face/n2.gif"};
  const CString kCurrent = u"c0ffee", kOld = u"0dd0dd";
  enum Stamped { kNone, kOldPack, kCurrentPack };
  enum Cut { kNoCut, kMidInstall, kMidSweep };
  const auto request = [&](Stamped stamped) {
    PackInstall install = Request(stamped == kOldPack ? old_zip : current_zip, target_);
    install.digest = stamped == kOldPack ? kOld : stamped == kCurrentPack ? kCurrent : u"";
    return install;
  };
  // Runs `install` in a child killed by `probe`; false when the child was not killed.
  const auto killed_install = [&](const PackInstall& install, ResourceSwapProbe probe) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      const pid_t child = fork();
      if (child == 0) {
        g_sweep_target = target_;
        SetResourceSwapProbe(probe);
        _exit(InstallResourcePack(install) == PackInstallResult::kInstalled ? 0 : 1);
      }
      const std::optional<int> ended = plinovo_test::WaitForChild(child, 30000);
      if (ended) return WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGKILL;
      RecoverResourceInstall(Win(target_), CString());  // stuck at the fork: again
    }
    return false;
  };
  struct Row {
    bool folders_in_place;
    Stamped stamped;
    Cut cut;
    PackInstallResult next;  // what the next start's install does
    const char* said;        // what the next start says (null: nothing in particular)
  } rows[] = {
      {true, kNone, kNoCut, PackInstallResult::kInstalled, nullptr},
      {true, kOldPack, kNoCut, PackInstallResult::kInstalled, nullptr},
      {true, kCurrentPack, kNoCut, PackInstallResult::kAlreadyInstalled, nullptr},
      {false, kNone, kNoCut, PackInstallResult::kInstalled, nullptr},
      {false, kOldPack, kNoCut, PackInstallResult::kInstalled, nullptr},
      {false, kCurrentPack, kNoCut, PackInstallResult::kRepaired, "lacks its folder \"gift\""},
      // A rollback cannot vouch for the package in place: the next install unpacks.
      {true, kNone, kMidInstall, PackInstallResult::kInstalled, "old folders are put back"},
      {true, kOldPack, kMidInstall, PackInstallResult::kInstalled, "old folders are put back"},
      {true, kCurrentPack, kMidInstall, PackInstallResult::kInstalled, "old folders are put back"},
      {false, kNone, kMidInstall, PackInstallResult::kInstalled, "old folders are put back"},
      {false, kOldPack, kMidInstall, PackInstallResult::kInstalled, "old folders are put back"},
      {false, kCurrentPack, kMidInstall, PackInstallResult::kInstalled, "old folders are put back"},
      // The swap stood: its old folders go, and its stamp counts.
      {true, kNone, kMidSweep, PackInstallResult::kInstalled, "set aside are deleted"},
      {true, kOldPack, kMidSweep, PackInstallResult::kInstalled, "set aside are deleted"},
      {true, kCurrentPack, kMidSweep, PackInstallResult::kAlreadyInstalled,
       "set aside are deleted"},
      {false, kNone, kMidSweep, PackInstallResult::kInstalled, "set aside are deleted"},
      {false, kOldPack, kMidSweep, PackInstallResult::kInstalled, "set aside are deleted"},
      {false, kCurrentPack, kMidSweep, PackInstallResult::kRepaired, "set aside are deleted"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.folders_in_place ? "folders in place" : "gift missing") +
                 ", stamp " + std::to_string(row.stamped) + ", cut " + std::to_string(row.cut));
    // A pack nobody stamped; its face folder's deletion takes several steps.
    fs::remove_all(target_);
    WriteAll(target_ + "/gift/old.gif", "old gift");
    for (const char* name : {"face.xml", "1.gif", "2.gif", "3.gif"})
      WriteAll(target_ + "/face/" + name, name);
    if (row.cut == kMidSweep) {
      ASSERT_TRUE(killed_install(request(row.stamped), KillMidSweep));
    } else {
      if (row.stamped != kNone) {
        ASSERT_NE(InstallResourcePack(request(row.stamped)), PackInstallResult::kFailed);
      }
      if (row.cut == kMidInstall) {
        // Another package's install, killed with the journal down and the gift folder swapped.
        g_kill_at = 3;
        ASSERT_TRUE(killed_install(request(row.stamped == kCurrentPack ? kOldPack : kCurrentPack),
                                   KillAtStep));
      }
    }
    if (!row.folders_in_place) fs::remove_all(target_ + "/gift");
    const std::string stamp_before = ResourceInstallStamp(Win(target_));

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(RecoverResourceInstall(Win(target_), CString()));
    const PackInstallResult next = InstallResourcePack(request(kCurrentPack));
    const std::string said = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(static_cast<int>(next), static_cast<int>(row.next)) << said;
    if (row.said != nullptr) {
      EXPECT_NE(said.find(row.said), std::string::npos) << said;
    }
    EXPECT_EQ(said.find("could not go back"), std::string::npos) << said;
    EXPECT_EQ(Tree(target_), current_tree);
    EXPECT_EQ(FileContents(target_ + "/face/face.xml"), "new faces");
    const std::string stamp = ResourceInstallStamp(Win(target_));
    EXPECT_NE(stamp.find(" c0ffee"), std::string::npos) << stamp;
    // Left in place: not a change the other copies must see.
    if (row.next == PackInstallResult::kAlreadyInstalled) {
      EXPECT_EQ(stamp, stamp_before);
    }
  }
}

// A journal is a file anyone who can write the install folder can change. Whatever name one
// puts in any of its fields, the next start changes nothing the install did not make: the
// program's other files, a link to a folder outside and what it leads to stay as they were;
// only the install's own leftovers (its staging and set-aside names, the journal) go.
std::string Identity(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return "0.0";
  return std::to_string(info.st_dev) + "." + std::to_string(info.st_ino);
}

TEST_F(ResourcePackTest, ATamperedJournalChangesNothingTheInstallDidNotMake) {
  const std::string outside = root_ + "/outside";
  WriteAll(outside + "/GIFT/secret.txt", "outside gift");
  WriteAll(outside + "/face/secret.txt", "outside face");
  WriteAll(target_ + "/skin/main.bmp", "skin");
  WriteAll(target_ + "/config.xml", "config");
  fs::create_directory_symlink(outside, target_ + "/outside-link");
  const std::set<std::string> program = Tree(target_);
  const std::set<std::string> elsewhere = Tree(outside);
  const std::string staging = ".res-staging-AAAAAA", aside = ".res-old-BBBBBB";

  const std::string names[] = {"skin",
                               "config.xml",
                               "../x",
                               "outside-link",
                               outside,
                               "",
                               ".res-old-Linked",
                               ".res-staging-Linked",
                               "face/../skin"};
  for (const std::string& name : names) {
    // Each field in turn holds the name; the others are what an install would write.
    const std::string journals[] = {
        "staging " + name + "\naside " + aside + "\nfolder - face face " +
            Identity(target_ + "/face") + "\n",
        "staging " + staging + "\naside " + name + "\nfolder GIFT - GIFT -\n",
        "staging " + staging + "\naside " + aside + "\nfolder " + name + " - " + name + " -\n",
        "staging " + staging + "\naside " + aside + "\nfolder - " + name + " face " +
            Identity(target_ + "/face") + "\n",
        "staging " + staging + "\naside " + aside + "\nfolder - face " + name + " " +
            Identity(target_ + "/" + name) + "\n",
    };
    for (const std::string& journal : journals) {
      SCOPED_TRACE(journal);
      fs::create_directory(target_ + "/" + staging);
      fs::create_directory(target_ + "/" + aside);
      fs::create_directory_symlink(outside, target_ + "/.res-old-Linked");
      fs::create_directory_symlink(outside, target_ + "/.res-staging-Linked");
      WriteAll(target_ + "/.res-swap", journal);

      EXPECT_TRUE(RecoverResourceInstall(Win(target_), CString()));
      EXPECT_EQ(Tree(target_), program);
      EXPECT_EQ(Tree(outside), elsewhere);
      EXPECT_EQ(FileContents(target_ + "/face/face.xml"), "old faces");
      EXPECT_EQ(FileContents(target_ + "/config.xml"), "config");
      EXPECT_EQ(FileContents(outside + "/GIFT/secret.txt"), "outside gift");
      EXPECT_TRUE(fs::is_symlink(target_ + "/outside-link"));
    }
  }
}

// A cut install, a journal and the names around it as someone who can write the install folder
// may leave them: the next start puts back only what it can prove the install made, follows and
// moves in no link, never leaves two spellings of a pack folder, and deletes no folder that was
// in place or set aside: what cannot go back is kept under a name of its own and reported.
TEST_F(ResourcePackTest, ARecoveryLosesNoFolderWhateverTheJournalSays) {
  WriteZip(zip_, {kGoodGift, {"face/face.xml", "new faces"}});
  const std::string staging = target_ + "/.res-staging-AAAAAA",
                    aside = target_ + "/.res-old-BBBBBB";
  const std::string outside = root_ + "/outside";
  const std::string planned = "staging .res-staging-AAAAAA\naside .res-old-BBBBBB\n";
  const auto plan = [&](const std::string& folder_line) {
    fs::create_directories(staging);
    fs::create_directories(aside);
    WriteAll(target_ + "/.res-swap", planned + folder_line + "\n");
  };
  const std::set<std::string> old_pack{"gift", "gift/old.gif", "face", "face/face.xml"};
  const auto with = [](std::set<std::string> tree, std::initializer_list<std::string> more) {
    tree.insert(more.begin(), more.end());
    return tree;
  };
  const std::string kept = kKept;
  struct Case {
    const char* what;
    int kill_after;  // the install's swap step it was killed after; 0: no install
    std::function<void()> leave;
    std::set<std::string> tree;
    std::map<std::string, std::string> contents;
    bool reported;
  } cases[] = {
      {"killed with both new folders in: the old ones come back",
       5,
       [] {},
       old_pack,
       {{"face/face.xml", "old faces"}},
       false},
      // replaced_after_the_kill: the folder in place is not the one the install unpacked.
      {"another face folder put in place after the kill",
       5,
       [&] {
         fs::rename(target_ + "/face", root_ + "/unpacked");
         WriteAll(target_ + "/face/face.xml", "someone's faces");
       },
       with(old_pack, {kept, kept + "/face", kept + "/face/face.xml"}),
       {{"face/face.xml", "someone's faces"},
        {kept + "/face/face.xml", "old faces"},
        {"gift/old.gif", "old gift"}},
       true},
      {"the journal read through a link",
       2,
       [&] {
         fs::rename(target_ + "/.res-swap", root_ + "/journal");
         fs::create_symlink(root_ + "/journal", target_ + "/.res-swap");
       },
       {"face", "face/face.xml", kept, kept + "/gift", kept + "/gift/old.gif"},
       {{kept + "/gift/old.gif", "old gift"}},
       true},
      {"a link set aside where no gift folder is in place",
       0,
       [&] {
         fs::remove_all(target_ + "/gift");
         plan("folder gift - gift -");
         fs::create_directory_symlink(outside, aside + "/gift");
       },
       {"face", "face/face.xml", kept, kept + "/gift"},
       {},
       true},
      {"GIFT set aside beside gift",
       0,
       [&] {
         plan("folder GIFT - GIFT -");
         WriteAll(aside + "/GIFT/old.gif", "set-aside gift");
       },
       with(old_pack, {kept, kept + "/GIFT", kept + "/GIFT/old.gif"}),
       {{kept + "/GIFT/old.gif", "set-aside gift"}, {"gift/old.gif", "old gift"}},
       true},
      {"Gift set aside beside gift",
       0,
       [&] {
         plan("folder Gift - Gift -");
         WriteAll(aside + "/Gift/old.gif", "set-aside gift");
       },
       with(old_pack, {kept, kept + "/Gift", kept + "/Gift/old.gif"}),
       {{kept + "/Gift/old.gif", "set-aside gift"}},
       true},
      {"the identity of the gift folder in place, as the package's",
       0,
       [&] { plan("folder - gift gift " + Identity(target_ + "/gift")); },
       old_pack,
       {{"gift/old.gif", "old gift"}},
       false},
      {"the same with a decoy set aside to take its place",
       0,
       [&] {
         plan("folder gift gift gift " + Identity(target_ + "/gift"));
         fs::create_directories(aside + "/gift");
       },
       with(old_pack, {kept, kept + "/gift"}),
       {{"gift/old.gif", "old gift"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutTheOldPackBack();
    fs::remove_all(outside);
    WriteAll(outside + "/secret.txt", "outside");
    if (c.kill_after > 0) {
      ASSERT_NO_FATAL_FAILURE(InstallKilledAfter(c.kill_after));
    }
    c.leave();

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(RecoverResourceInstall(Win(target_), CString()));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Tree(target_), c.tree);
    for (const auto& [path, data] : c.contents) {
      std::string native = target_ + "/" + path;
      if (path.rfind(kept, 0) == 0) native = KeptFolder(target_) + path.substr(kept.size());
      EXPECT_EQ(FileContents(native), data) << path;
    }
    EXPECT_EQ(said.find("kept as") != std::string::npos, c.reported) << said;
    EXPECT_EQ(Tree(outside), std::set<std::string>{"secret.txt"});
    EXPECT_EQ(FileContents(outside + "/secret.txt"), "outside");
    EXPECT_FALSE(fs::is_symlink(target_ + "/gift"));
    fs::remove_all(root_ + "/unpacked");
    fs::remove(root_ + "/journal");
  }
}

// A set-aside folder whose folders cannot move out of it (it may not be written) stays as it is
// at every start, and no start leaves a kept folder behind that took nothing.
TEST_F(ResourcePackTest, ASetAsideFolderThatCannotBeEmptiedLeavesNoEmptyKeptFolder) {
  const std::string aside = target_ + "/.res-old-BBBBBB";
  const struct {
    const char* what;
    const char* journal;  // null: none
    const char* set_aside;
  } rows[] = {
      {"the journal names GIFT set aside beside gift",
       "staging .res-staging-AAAAAA\naside .res-old-BBBBBB\nfolder GIFT - GIFT -\n", "GIFT"},
      {"the journal names gift set aside while gift is in place",
       "staging .res-staging-AAAAAA\naside .res-old-BBBBBB\nfolder gift - gift -\n", "gift"},
      {"no journal, a folder set aside", nullptr, "face"},
  };
  const auto kept_folders = [&] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(target_))
      n += entry.path().filename().string().rfind(kKeptPrefix, 0) == 0;
    return n;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    PutTheOldPackBack();
    if (row.journal != nullptr) {
      fs::create_directories(target_ + "/.res-staging-AAAAAA");
      WriteAll(target_ + "/.res-swap", row.journal);
    }
    const std::string old = aside + "/" + row.set_aside + "/old.gif";
    WriteAll(old, "set aside");
    ASSERT_EQ(chmod(aside.c_str(), 0555), 0);
    for (int start = 1; start <= 3; ++start) {
      std::optional<int> ended;
      for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          if (!plinovo_test::DropCapabilities()) _exit(2);
          _exit(RecoverResourceInstall(Win(target_), CString()) ? 0 : 1);
        }
        ended = plinovo_test::WaitForChild(child, 30000);
      }
      ASSERT_TRUE(ended) << "the recovering process hung";
      ASSERT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
      EXPECT_EQ(kept_folders(), 0) << "start " << start;
      EXPECT_EQ(FileContents(old), "set aside") << "start " << start;
    }
    ASSERT_EQ(chmod(aside.c_str(), 0755), 0);
    fs::remove_all(aside);
  }
}

// Two copies of the program install the same package into one folder at once. The first is
// held in the middle of its swap (the gift folder set aside, the package's not yet in) by a
// pipe; the second, a process of its own as another copy is, starts then. It must wait for the
// first to finish, and then find the package in place and unpack nothing.
int g_reached_fd = -1, g_go_fd = -1;
void HoldAfterTheFirstFolderSetAside(int step) {
  if (step != 2) return;
  const char byte = 1;
  if (write(g_reached_fd, &byte, 1) != 1) _exit(3);
  char go = 0;
  if (read(g_go_fd, &go, 1) != 1) _exit(4);
}
int g_second_steps = 0;
void CountSteps(int) { ++g_second_steps; }

TEST_F(ResourcePackTest, ASecondCopyWaitsForTheFirstAndUsesWhatItInstalled) {
  WriteZip(zip_, {kGoodGift, {"face/face.xml", "new faces"}});
  const std::set<std::string> new_tree{"gift", "gift/new.gif", "face", "face/face.xml"};
  for (int attempt = 0;; ++attempt) {
    ASSERT_LT(attempt, 5) << "the installing processes hung";
    int reached[2], go[2], second_result[2];
    ASSERT_EQ(pipe(reached), 0);
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(second_result), 0);
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
      g_reached_fd = reached[1];
      g_go_fd = go[0];
      SetResourceSwapProbe(HoldAfterTheFirstFolderSetAside);
      PackInstall install = Request(zip_, target_);
      install.digest = u"0123abcd";
      _exit(InstallResourcePack(install) == PackInstallResult::kInstalled ? 0 : 1);
    }
    const bool held = plinovo_test::ReadByteWithin(reached[0], 30000);
    pid_t second = -1;
    if (held) {
      second = fork();
      ASSERT_GE(second, 0);
      if (second == 0) {
        SetResourceSwapProbe(CountSteps);
        PackInstall install = Request(zip_, target_);
        install.digest = u"0123abcd";
        // The second copy's start, too, leaves the first one's half-done swap alone: it is said
        // before the first may go on.
        const char recovered = RecoverResourceInstall(Win(target_), CString()) ? 1 : 0;
        if (write(second_result[1], &recovered, 1) != 1) _exit(5);
        const PackInstallResult result = InstallResourcePack(install);
        const char installed =
            static_cast<char>(g_second_steps == 0 ? static_cast<int>(result) : 9);
        _exit(write(second_result[1], &installed, 1) == 1 ? 0 : 5);
      }
    }
    // The first goes on only once the second's start has looked at the folder; whether the
    // second then waits for the lock or comes after the first has let it go, it must find the
    // package in place.
    const auto read_within = [](int fd, char* byte) {
      pollfd ready{fd, POLLIN, 0};
      return poll(&ready, 1, plinovo_test::PatientMs(30000)) == 1 && read(fd, byte, 1) == 1;
    };
    char report[2] = {-1, -1};
    const bool started = held && read_within(second_result[0], &report[0]);
    const char byte = 1;
    EXPECT_EQ(write(go[1], &byte, 1), 1);
    const std::optional<int> first_end = plinovo_test::WaitForChild(first, 30000);
    const std::optional<int> second_end =
        second > 0 ? plinovo_test::WaitForChild(second, 30000) : std::nullopt;
    const bool reported = started && second_end && read_within(second_result[0], &report[1]);
    for (int fd : {reached[0], reached[1], go[0], go[1], second_result[0], second_result[1]})
      close(fd);
    if (!held || !first_end || !second_end) {
      // A child stuck on a lock another thread held at the fork: the round again.
      RecoverResourceInstall(Win(target_), CString());
      fs::remove_all(target_);
      WriteAll(target_ + "/gift/old.gif", "old gift");
      WriteAll(target_ + "/face/face.xml", "old faces");
      continue;
    }
    EXPECT_TRUE(WIFEXITED(*first_end) && WEXITSTATUS(*first_end) == 0) << *first_end;
    ASSERT_TRUE(reported);
    EXPECT_EQ(report[0], 0) << "the second copy's start undid the first one's swap";
    EXPECT_EQ(report[1], static_cast<char>(PackInstallResult::kAlreadyInstalled))
        << "9: the second copy unpacked and swapped again";
    EXPECT_EQ(Tree(target_), new_tree);
    EXPECT_EQ(FileContents(target_ + "/face/face.xml"), "new faces");
    break;
  }
}

// While another copy holds the folder (its install lock, taken here as that copy would), an
// install waits only as long as it is allowed to, and a closing window ends the wait at once.
TEST_F(ResourcePackTest, AnInstallThatCannotHaveTheFolderChangesNothing) {
  WriteZip(zip_, {kGoodGift, {"face/face.xml", "new faces"}});
  auto other_copy = std::make_unique<platform::FileLock>(target_ + "/res-install");
  ASSERT_TRUE(other_copy->locked());
  PackInstall install = Request(zip_, target_);
  install.lock_wait_ms = 0;
  EXPECT_EQ(InstallResourcePack(install), PackInstallResult::kBusy);
  install.lock_wait_ms = 600000;
  int asked = 0;
  install.keep_waiting = [&asked] { return ++asked < 3; };
  EXPECT_EQ(InstallResourcePack(install), PackInstallResult::kBusy);
  EXPECT_EQ(asked, 3);
  // Nor may a start's recovery touch the folders meanwhile.
  EXPECT_FALSE(RecoverResourceInstall(Win(target_), CString()));
  other_copy.reset();
  ExpectOldPackIntact();
}

// The stamp changes with every change of the folders, so a reader can tell it read old ones.
TEST_F(ResourcePackTest, TheStampChangesWithEveryInstall) {
  const CString folder = Win(target_);
  EXPECT_EQ(ResourceInstallStamp(folder), "");
  // A stamp that is a link is no stamp of this folder's: it is not read (the package it names
  // is not taken as installed) and the install's stamp replaces the link, not what it leads to.
  const std::string elsewhere = "7 0123abcd\n";
  WriteAll(root_ + "/elsewhere", elsewhere);
  fs::create_symlink(root_ + "/elsewhere", target_ + "/.res-installed");
  EXPECT_EQ(ResourceInstallStamp(folder), "");
  WriteZip(zip_, {kGoodGift, {"face/face.xml", "new faces"}});
  PackInstall install = Request(zip_, target_);
  install.digest = u"0123abcd";
  ASSERT_EQ(InstallResourcePack(install), PackInstallResult::kInstalled);
  const std::string first = ResourceInstallStamp(folder);
  EXPECT_NE(first.find("0123abcd"), std::string::npos) << first;
  EXPECT_FALSE(fs::is_symlink(target_ + "/.res-installed"));
  EXPECT_EQ(FileContents(root_ + "/elsewhere"), elsewhere);
  // The same package again: already in place, nothing changes.
  EXPECT_EQ(InstallResourcePack(install), PackInstallResult::kAlreadyInstalled);
  EXPECT_EQ(ResourceInstallStamp(folder), first);
  // Another package: unpacked, a new stamp.
  install.digest = u"4567ef";
  ASSERT_EQ(InstallResourcePack(install), PackInstallResult::kInstalled);
  EXPECT_NE(ResourceInstallStamp(folder), first);
  // A digest that is not letters and digits never counts as installed.
  install.digest = u"a b";
  EXPECT_EQ(InstallResourcePack(install), PackInstallResult::kInstalled);
  EXPECT_EQ(InstallResourcePack(install), PackInstallResult::kInstalled);
}

// A pack installed whole and damaged in its folders afterwards is not taken as in place: the
// same package installs it again, and the log names what was wrong. Changes that keep every
// file's bytes leave it in place.
TEST_F(ResourcePackTest, APackDamagedInItsFoldersIsInstalledAgain) {
  const std::string faces = "<faces><face file=\"1.gif\"/></faces>";
  WriteZip(zip_, {kGoodGift,
                  {"face/", "", Entry::kFolder},
                  {"face/face.xml", faces},
                  {"face/1.gif", "GIF89a one"},
                  {"face/empty/", "", Entry::kFolder}});
  const std::set<std::string> whole{"gift",          "gift/new.gif", "face",
                                    "face/face.xml", "face/1.gif",   "face/empty"};
  PackInstall install = Request(zip_, target_);
  install.digest = u"c0ffee";
  const auto touch = [](const std::string& path) {
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(3));
  };
  struct Row {
    const char* damage;
    std::function<void(const std::string&)> apply;
    const char* said;  // null: still whole
  } rows[] = {
      {"face folder emptied",
       [](const std::string& t) {
         fs::remove_all(t + "/face");
         fs::create_directory(t + "/face");
       },
       "lacks \"face/face.xml\""},
      {"a picture removed", [](const std::string& t) { fs::remove(t + "/face/1.gif"); },
       "lacks \"face/1.gif\""},
      {"a picture cut short", [](const std::string& t) { fs::resize_file(t + "/face/1.gif", 3); },
       "\"face/1.gif\" with 3 bytes, not 10"},
      {"the face list emptied", [](const std::string& t) { WriteAll(t + "/face/face.xml", ""); },
       "\"face/face.xml\" with 0 bytes"},
      {"the face list garbled, its size kept",
       [&](const std::string& t) {
         WriteAll(t + "/face/face.xml", std::string(faces.size(), '\xff'));
         touch(t + "/face/face.xml");
       },
       "\"face/face.xml\" changed since it was installed"},
      {"an empty folder of the pack removed",
       [](const std::string& t) { fs::remove(t + "/face/empty"); }, "lacks \"face/empty\""},
      {"the gift folder a link to a copy elsewhere",
       [&](const std::string& t) {
         fs::rename(t + "/gift", root_ + "/gift-copy");
         fs::create_directory_symlink(root_ + "/gift-copy", t + "/gift");
       },
       "lacks its folder \"gift\""},
      {"every file rewritten with the same bytes",
       [&](const std::string& t) {
         WriteAll(t + "/face/face.xml", faces);
         touch(t + "/face/face.xml");
         touch(t + "/gift/new.gif");
       },
       nullptr},
      {"a file of the user's own added",
       [](const std::string& t) { WriteAll(t + "/face/mine", "x"); }, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.damage);
    fs::remove_all(target_);
    fs::remove_all(root_ + "/gift-copy");
    ASSERT_EQ(InstallResourcePack(install), PackInstallResult::kInstalled);
    std::string why;
    ASSERT_TRUE(PackIsWholeInPlace(install.target, install.digest, &why)) << why;
    row.apply(target_);

    const bool intact = PackIsWholeInPlace(install.target, install.digest, &why);
    EXPECT_EQ(intact, row.said == nullptr) << why;
    if (row.said != nullptr) {
      EXPECT_NE(why.find(row.said), std::string::npos) << why;
    }
    ::testing::internal::CaptureStderr();
    const PackInstallResult next = InstallResourcePack(install);
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (row.said == nullptr) {
      EXPECT_EQ(static_cast<int>(next), static_cast<int>(PackInstallResult::kAlreadyInstalled));
      continue;
    }
    EXPECT_EQ(static_cast<int>(next), static_cast<int>(PackInstallResult::kRepaired)) << said;
    EXPECT_NE(said.find(row.said), std::string::npos) << said;
    EXPECT_EQ(Tree(target_), whole);
    EXPECT_EQ(FileContents(target_ + "/face/face.xml"), faces);
    EXPECT_EQ(FileContents(target_ + "/face/1.gif"), "GIF89a one");
    EXPECT_TRUE(PackIsWholeInPlace(install.target, install.digest, &why)) << why;
  }
  // The list names the package it was written for, and only an install given a digest vouches.
  std::string why;
  EXPECT_FALSE(PackIsWholeInPlace(install.target, u"0dd0dd", &why));
  EXPECT_NE(why.find("not the one described"), std::string::npos) << why;
  ASSERT_TRUE(Install(zip_, target_));
  EXPECT_FALSE(PackIsWholeInPlace(install.target, install.digest, &why));
  EXPECT_NE(why.find("no list of its files"), std::string::npos) << why;
}

TEST(ResourceDescriptionTest, ReadsVersionAttributes) {
  const std::string dir = PrivateRoot() + "/description";
  fs::create_directories(dir);
  struct Case {
    const char* text;
    bool ok;
    const char16_t* md5;
    const char16_t* name;
  } cases[] = {
      {"<version md5=\"0123abcd\" name=\"res.zip\"/>", true, u"0123abcd", u"res.zip"},
      {"<?xml version=\"1.0\"?><version name=\"res.zip\"/>", true, u"", u"res.zip"},
      {"<other md5=\"1\" name=\"res.zip\"/>", true, u"", u""},
      {"<version md5=", false, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteAll(dir + "/res.xml", c.text);
    PackDescription d;
    EXPECT_EQ(ReadPackDescription(Win(dir + "/res.xml"), &d), c.ok);
    EXPECT_EQ(d.md5, CString(c.md5));
    EXPECT_EQ(d.name, CString(c.name));
  }
  PackDescription d;
  EXPECT_FALSE(ReadPackDescription(Win(dir + "/none.xml"), &d));
}

// The program's end asked while the install's worker unpacks the third of its files.
std::atomic<size_t> g_entries_begun{0};
void AskTheEndAtTheThirdEntry(size_t entry) {
  g_entries_begun = entry + 1;
  if (entry == 2) platform::AskWorkerThreadsToEnd();
}

// An install under way on a worker when the program's end is asked stops before its next file:
// the worker is joined within the end's bound, nothing of the package is installed and nothing
// of it is left, and the pack installed before stays whole. Once the end was asked for no
// worker starts, so this needs a process of its own, which CTest gives it by naming it alone.
TEST_F(ResourcePackTest, AnInstallUnderWayAtTheProgramsEndStopsAndKeepsTheOldPack) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (::testing::GTEST_FLAG(filter) != std::string(test->test_suite_name()) + "." + test->name())
    GTEST_SKIP() << "needs a process of its own (run it alone with --gtest_filter)";
  std::vector<Entry> entries;
  for (int i = 0; i < 8; ++i)
    entries.push_back({"gift/" + std::to_string(i) + ".gif", std::string(100000, 'g')});
  entries.push_back({"face/face.xml", "new faces"});
  WriteZip(zip_, entries);
  SetResourceUnpackProbe(AskTheEndAtTheThirdEntry);

  std::mutex mutex;
  std::condition_variable changed;
  std::optional<PackInstallResult> result;
  const std::string zip = zip_, target = target_;
  ASSERT_TRUE(platform::StartWorkerThread([&] {
    const PackInstallResult r = InstallResourcePack(Request(zip, target));
    std::lock_guard<std::mutex> lock(mutex);
    result = r;
    changed.notify_all();
  }));
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(plinovo_test::PatientMs(30000)),
                                 [&] { return result.has_value(); }));
  }
  EXPECT_TRUE(platform::EndWorkerThreads(std::chrono::milliseconds(3000)));
  SetResourceUnpackProbe(nullptr);
  EXPECT_EQ(g_entries_begun.load(), 3u) << "the unpack went on past the end";
  EXPECT_EQ(*result, PackInstallResult::kFailed);
  ExpectOldPackIntact();
}

TEST(ResourceDescriptionTest, PackageNameIsReducedToAFileName) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"res.zip", u"res.zip"},
      {u"../../res.zip", u"res.zip"},
      {u"..\\..\\x.zip", u"x.zip"},
      {u"/etc/passwd", u"passwd"},
      {u"C:res.zip", u""},
      {u"..", u""},
      {u"files/", u""},
      {u"", u""},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(PackFileName(name), CString(file));
}

TEST(ResourceFoldersTest, ReadersLookInTheUserDataFolderFirst) {
  const CString user = ResourceUserFolder();
  EXPECT_EQ(FindResourceFolder(u"face"), ResourceSeriesFolder() + u"\\face");
  const std::string native = platform::NativePath(user + u"\\face");
  fs::create_directories(native);
  EXPECT_EQ(FindResourceFolder(u"face"), user + u"\\face");
  fs::remove_all(native);
  EXPECT_EQ(ResourceUpdateFolder(), user + u"\\update\\");
}

}  // namespace
}  // namespace app_test
