// Fuzz target over the resource package reader: the input is a package (a ZIP archive) opened
// and checked as the lobby does before it installs one: unpacked into a folder of its own, then
// installed over an older pack in place (the staged swap), the install checked whole in place
// and a recovery run over the folder. The same bytes are read as the site's description file
// and as an entry name. Everything happens inside a folder made for each input under the
// temporary folder, beside a sentinel folder the package must never reach; after each input the
// target checks that nothing was written outside the folders made for the unpack and the
// install, and that no link exists anywhere in them. The limits are the lobby's scaled down, so
// that a package made to expand does not make each run write megabytes.
// Built as a libFuzzer target with clang, and with any compiler as the replay program of the
// seed corpus.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lobby/ResourcePack.h"
#include "platform/base/path.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "pack fuzz: %s\n", what.c_str());
  std::abort();
}

CString Win(const fs::path& native) {
  return CString(platform::WindowsPath(native.string()).c_str());
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// No link anywhere under `folder`, and every entry a folder or a regular file.
void CheckPlain(const fs::path& folder) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::file_status s = it->symlink_status();
    if (!fs::is_directory(s) && !fs::is_regular_file(s))
      Fail("a special file or link was made: " + it->path().string());
  }
}

void CheckOnly(const fs::path& folder, const std::set<std::string>& allowed) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (!allowed.count(entry.path().filename().string()))
      Fail("written outside its folder: " + entry.path().string());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& base = plinovo_fuzz::TargetFolder("pack");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const fs::path root = base / "run";
  fs::remove_all(root);
  const fs::path zip = root / "package.zip";
  const fs::path unpacked = root / "unpacked";
  const fs::path target = root / "target";
  const fs::path shadow = root / "shadow";
  const fs::path sentinel = root / "outside" / "kept.txt";
  WriteFile(zip, bytes);
  WriteFile(sentinel, "kept");
  // The pack in place before: an install either replaces it whole or leaves it as it was.
  WriteFile(target / "face" / "1.gif", "old face");
  WriteFile(target / "gift" / "1.gif", "old gift");
  WriteFile(shadow / "face" / "2.gif", "old shadow face");

  PackLimits limits;
  limits.max_entries = 2000;
  limits.max_entry_size = 1 << 20;
  limits.max_total_size = 4 << 20;
  limits.expansion_floor = 1 << 20;

  UnzipPackageChecked(Win(zip), Win(unpacked), limits);

  PackInstall install;
  install.zip = Win(zip);
  install.digest = u"0123456789abcdef0123456789abcdef";
  install.target = Win(target);
  install.shadow = Win(shadow);
  install.limits = limits;
  install.lock_wait_ms = 0;
  const PackInstallResult result = InstallResourcePack(install);
  std::string why;
  const bool whole = PackIsWholeInPlace(install.target, install.digest, &why);
  if (result == PackInstallResult::kInstalled && !whole)
    Fail("installed but not whole in place: " + why);
  if (result == PackInstallResult::kFailed) {
    std::ifstream old(target / "face" / "1.gif");
    std::string kept((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (kept != "old face") Fail("a failed install changed the pack in place");
  }
  RecoverResourceInstall(install.target, install.shadow);

  // The same bytes as the site's description of a package, and as an entry's name.
  const fs::path description = root / "res.xml";
  WriteFile(description, bytes);
  PackDescription read;
  if (ReadPackDescription(Win(description), &read)) (void)PackFileName(read.name);
  std::vector<std::string> parts;
  bool folder = false;
  if (SplitPackEntryName(bytes, &parts, &folder))
    for (const std::string& part : parts)
      if (part.empty() || part == "." || part == ".." ||
          part.find_first_of("/\\:") != std::string::npos)
        Fail("an entry name part that may leave its folder: " + part);

  CheckOnly(base, {"run"});
  CheckOnly(root, {"package.zip", "unpacked", "target", "shadow", "outside", "res.xml"});
  CheckOnly(root / "outside", {"kept.txt"});
  CheckPlain(root);
  return 0;
}
