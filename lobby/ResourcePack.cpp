#include "lobby/ResourcePack.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

#include "platform/base/path.h"
#include "platform/base/zip_library.h"
#include "shell/CXmlParse.h"

namespace {

constexpr size_t kMaxEntryNameBytes = 1024;
constexpr size_t kBlockSize = 65536;
constexpr int kDescriptionBuffer = 128;

// libzip's functions; UnzipNative has checked that they loaded before anything calls this.
const platform::ZipApi& Zip() { return *platform::Zip(); }

struct ArchiveCloser {
  void operator()(zip_t* archive) const { Zip().discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryFileCloser {
  void operator()(zip_file_t* file) const { Zip().fclose(file); }
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct CheckedEntry {
  std::vector<std::string> parts;
  bool folder = false;
  uint64_t size = 0;
};

// Only regular files and folders: an entry made on a Unix system carries its file type in the
// upper half of the external attributes, and anything else (a link above all) is refused.
bool PlainEntryType(zip_t* archive, zip_uint64_t index, bool folder) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (Zip().file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
    return false;
  if (system != ZIP_OPSYS_UNIX) return true;
  const mode_t type = (attributes >> 16) & S_IFMT;
  if (type == 0) return true;
  return folder ? type == S_IFDIR : type == S_IFREG;
}

bool CheckEntries(zip_t* archive, const PackLimits& limits, std::vector<CheckedEntry>* entries) {
  const zip_int64_t count = Zip().get_num_entries(archive, 0);
  if (count < 0 || static_cast<uint64_t>(count) > limits.max_entries) return false;
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    Zip().stat_init(&stat);
    if (Zip().stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) return false;
    if ((stat.valid & ZIP_STAT_NAME) == 0 || (stat.valid & ZIP_STAT_SIZE) == 0) return false;
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE)
      return false;
    CheckedEntry entry;
    if (!SplitPackEntryName(stat.name, &entry.parts, &entry.folder)) return false;
    if (!PlainEntryType(archive, static_cast<zip_uint64_t>(i), entry.folder)) return false;
    entry.size = entry.folder ? 0 : stat.size;
    if (entry.size > limits.max_entry_size) return false;
    total += entry.size;
    if (total > limits.max_total_size) return false;
    entries->push_back(std::move(entry));
  }
  return true;
}

// Opens (making it when missing) the folder `name` inside `parent`, never through a link.
Fd OpenChildFolder(int parent, const std::string& name) {
  if (mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return Fd();
  return Fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool CopyEntryData(zip_t* archive, zip_uint64_t index, int out, uint64_t size) {
  std::unique_ptr<zip_file_t, EntryFileCloser> in(Zip().fopen_index(archive, index, 0));
  if (!in) return false;
  std::vector<char> block(kBlockSize);
  uint64_t written = 0;
  for (;;) {
    const zip_int64_t got = Zip().fread(in.get(), block.data(), block.size());
    if (got < 0) return false;  // damaged data or a wrong checksum
    if (got == 0) break;
    written += static_cast<uint64_t>(got);
    if (written > size) return false;  // more than the entry declared
    for (zip_int64_t done = 0; done < got;) {
      const ssize_t n = write(out, block.data() + done, static_cast<size_t>(got - done));
      if (n <= 0) return false;
      done += n;
    }
  }
  return written == size;
}

bool ExtractEntry(zip_t* archive, zip_uint64_t index, int root, const CheckedEntry& entry) {
  Fd folder(dup(root));
  if (!folder.valid()) return false;
  const size_t folders = entry.folder ? entry.parts.size() : entry.parts.size() - 1;
  for (size_t i = 0; i < folders; ++i) {
    folder = OpenChildFolder(folder.get(), entry.parts[i]);
    if (!folder.valid()) return false;
  }
  if (entry.folder) return true;
  const std::string& name = entry.parts.back();
  Fd out(openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0644));
  if (!out.valid()) return false;
  if (!CopyEntryData(archive, index, out.get(), entry.size)) {
    out.Reset();
    unlinkat(folder.get(), name.c_str(), 0);
    return false;
  }
  return true;
}

UnzipResult UnzipNative(const std::string& zip, const std::string& folder,
                        const PackLimits& limits) {
  struct stat info;
  if (stat(zip.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return UnzipResult::kMissing;
  // Without libzip nothing is written; the loader has said why.
  if (platform::Zip() == nullptr) return UnzipResult::kRefused;
  int error = 0;
  Archive archive(Zip().open(zip.c_str(), ZIP_RDONLY, &error));
  if (!archive) return UnzipResult::kRefused;
  std::vector<CheckedEntry> entries;
  if (!CheckEntries(archive.get(), limits, &entries)) return UnzipResult::kRefused;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  Fd root(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) return UnzipResult::kPartial;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!ExtractEntry(archive.get(), i, root.get(), entries[i])) return UnzipResult::kPartial;
  }
  return UnzipResult::kComplete;
}

// The name of the entry of `folder` that equals `name` without regard to ASCII letter case
// (our own temporary entries aside); empty when there is none.
std::string FindNoCase(const std::string& folder, const char* name) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string found = entry.path().filename().string();
    if (strcasecmp(found.c_str(), name) == 0) return found;
  }
  return std::string();
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);  // links are removed, never followed
}

std::string MakeTempName(const std::string& folder, const char* prefix) {
  std::string pattern = folder + "/" + prefix + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return std::string();
  return pattern;
}

constexpr char kStagingPrefix[] = ".res-staging-";
constexpr char kAsidePrefix[] = ".res-old-";
// Written (through a temporary name) before the first folder moves and removed once the last
// has moved: while it exists, the folders may be half swapped.
constexpr char kJournalName[] = ".res-swap";
constexpr char kJournalTemp[] = ".res-swap.new";

ResourceSwapProbe g_probe = nullptr;
int g_probe_step = 0;

void Probe() {
  if (g_probe != nullptr) g_probe(++g_probe_step);
}

bool Rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// One line per field: "staging NAME", "aside NAME", then "folder OLD FRESH SPELLED" per folder
// ("-" for a missing name). Every name is ours or a letter-case spelling of a pack folder, so
// none holds a space or a line break.
struct SwapJournal {
  struct Folder {
    std::string old, fresh, spelled;
  };
  std::string staging, aside;
  std::vector<Folder> folders;
};

std::string Field(const std::string& name) { return name.empty() ? "-" : name; }
std::string Unfield(const std::string& text) { return text == "-" ? std::string() : text; }

bool SafeJournalName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\ \n") == std::string::npos;
}

void SyncFolder(const std::string& folder) {
  Fd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) fsync(fd.get());
}

bool WriteJournal(const std::string& folder, const SwapJournal& journal) {
  std::string text = "staging " + journal.staging + "\naside " + journal.aside + "\n";
  for (const SwapJournal::Folder& f : journal.folders)
    text += "folder " + Field(f.old) + " " + Field(f.fresh) + " " + Field(f.spelled) + "\n";
  const std::string temp = folder + "/" + kJournalTemp;
  Fd out(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!out.valid()) return false;
  bool ok = write(out.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            fsync(out.get()) == 0;
  out.Reset();
  ok = ok && Rename(temp, folder + "/" + kJournalName);
  if (!ok) unlink(temp.c_str());
  SyncFolder(folder);
  return ok;
}

bool ReadJournal(const std::string& folder, SwapJournal* journal) {
  std::FILE* in = std::fopen((folder + "/" + kJournalName).c_str(), "re");
  if (in == nullptr) return false;
  char line[1024];
  while (std::fgets(line, sizeof line, in) != nullptr) {
    char a[256] = {}, b[256] = {}, c[256] = {}, key[16] = {};
    const int n = std::sscanf(line, "%15s %255s %255s %255s", key, a, b, c);
    const std::string k = key;
    if (k == "staging" && n == 2) journal->staging = a;
    if (k == "aside" && n == 2) journal->aside = a;
    if (k == "folder" && n == 4) journal->folders.push_back({Unfield(a), Unfield(b), Unfield(c)});
  }
  std::fclose(in);
  if (!SafeJournalName(journal->staging) || !SafeJournalName(journal->aside)) return false;
  for (const SwapJournal::Folder& f : journal->folders)
    for (const std::string* name : {&f.old, &f.fresh, &f.spelled})
      if (!name->empty() && !SafeJournalName(*name)) return false;
  return true;
}

void RemoveJournal(const std::string& folder) {
  unlink((folder + "/" + kJournalName).c_str());
  SyncFolder(folder);
}

// Puts the old folders back, whichever moves had happened: an old folder found aside means the
// name holds the package's folder (or nothing), which goes back into the staging folder.
void RollBack(const std::string& folder, const SwapJournal& journal) {
  const std::string staging = folder + "/" + journal.staging;
  const std::string aside = folder + "/" + journal.aside;
  for (auto it = journal.folders.rbegin(); it != journal.folders.rend(); ++it) {
    const std::string in_place = folder + "/" + it->spelled;
    const bool old_aside = !it->old.empty() && Exists(aside + "/" + it->old);
    const bool fresh_in = !it->fresh.empty() && !Exists(staging + "/" + it->fresh) &&
                          Exists(in_place) && (it->old.empty() || old_aside);
    if (fresh_in && !Rename(in_place, staging + "/" + it->fresh)) RemoveTree(in_place);
    if (old_aside) Rename(aside + "/" + it->old, folder + "/" + it->old);
  }
  SyncFolder(folder);
}

// Removes what an install cut short leaves: staging and aside folders and an unfinished
// journal.
void RemoveLeftovers(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kStagingPrefix, 0) == 0 || name.rfind(kAsidePrefix, 0) == 0 ||
        name == kJournalTemp)
      found.push_back(folder + "/" + name);
  }
  for (const std::string& path : found) RemoveTree(path);
}

void RecoverInFolder(const std::string& folder) {
  SwapJournal journal;
  if (ReadJournal(folder, &journal)) {
    std::fprintf(stderr, "resources: an install was cut short; the old folders are put back\n");
    RollBack(folder, journal);
  }
  if (Exists(folder + "/" + kJournalName)) RemoveJournal(folder);
  RemoveLeftovers(folder);
}

}  // namespace

bool SplitPackEntryName(std::string_view name, std::vector<std::string>* parts, bool* folder) {
  parts->clear();
  *folder = false;
  if (name.empty() || name.size() > kMaxEntryNameBytes || name.front() == '/') return false;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\' || c == ':' || u < 0x20 || u == 0x7f) return false;
  }
  if (name.back() == '/') {
    *folder = true;
    name.remove_suffix(1);
  }
  while (true) {
    const size_t slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    if (part.empty() || part == "." || part == "..") {
      parts->clear();
      return false;
    }
    parts->emplace_back(part);
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return true;
}

UnzipResult UnzipPackageChecked(const CString& zip, const CString& folder,
                                const PackLimits& limits) {
  if (zip.IsEmpty() || folder.IsEmpty()) return UnzipResult::kMissing;
  return UnzipNative(platform::NativePath(zip), platform::NativePath(folder), limits);
}

int UnzipPackage(const CString& zip, const CString& folder) {
  return UnzipPackageChecked(zip, folder) == UnzipResult::kMissing ? 0 : 1;
}

bool InstallResourcePack(const CString& zip, const CString& target, const CString& shadow,
                         const PackLimits& limits) {
  if (zip.IsEmpty() || target.IsEmpty()) return false;
  g_probe_step = 0;
  const std::string folder = platform::NativePath(target);
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  // An install that a kill cut short is undone first, so the swap below starts from whole
  // folders.
  RecoverInFolder(folder);
  const std::string staging = MakeTempName(folder, kStagingPrefix);
  if (staging.empty()) return false;
  if (UnzipNative(platform::NativePath(zip), staging, limits) != UnzipResult::kComplete) {
    RemoveTree(staging);
    std::fprintf(stderr, "resources: the package was refused or did not unpack\n");
    return false;
  }

  // The plan: each folder's present spelling (moved aside), the package's spelling in the
  // staging folder and the name it takes (the old spelling, so readers that ignore letter
  // case cannot find two folders).
  SwapJournal journal;
  journal.staging = std::filesystem::path(staging).filename().string();
  journal.aside = MakeTempName(folder, kAsidePrefix);
  if (journal.aside.empty()) {
    RemoveTree(staging);
    return false;
  }
  journal.aside = std::filesystem::path(journal.aside).filename().string();
  for (const char* pack_folder : kPackFolders) {
    SwapJournal::Folder f;
    f.old = FindNoCase(folder, pack_folder);
    f.fresh = FindNoCase(staging, pack_folder);
    f.spelled = f.old.empty() ? std::string(pack_folder) : f.old;
    if (!f.old.empty() || !f.fresh.empty()) journal.folders.push_back(f);
  }
  bool swapped = WriteJournal(folder, journal);
  Probe();  // the journal is down
  for (const SwapJournal::Folder& f : journal.folders) {
    if (!swapped) break;
    if (!f.old.empty()) {
      swapped = Rename(folder + "/" + f.old, folder + "/" + journal.aside + "/" + f.old);
      Probe();
    }
    if (swapped && !f.fresh.empty()) {
      swapped = Rename(staging + "/" + f.fresh, folder + "/" + f.spelled);
      Probe();
    }
  }
  if (!swapped) RollBack(folder, journal);
  RemoveJournal(folder);  // from here on the swap stands
  Probe();
  RemoveTree(folder + "/" + journal.aside);
  RemoveTree(staging);
  Probe();
  if (!swapped) {
    std::fprintf(stderr, "resources: the unpacked folders could not be moved in\n");
    return false;
  }

  if (!shadow.IsEmpty()) {
    const std::string other = platform::NativePath(shadow);
    RemoveLeftovers(other);
    const std::string other_aside = MakeTempName(other, kAsidePrefix);
    for (const char* pack_folder : kPackFolders) {
      const std::string existing = FindNoCase(other, pack_folder);
      if (!existing.empty() && !other_aside.empty())
        Rename(other + "/" + existing, other_aside + "/" + existing);
    }
    if (!other_aside.empty()) RemoveTree(other_aside);
  }
  return true;
}

void RecoverResourceInstall(const CString& target, const CString& shadow) {
  if (!target.IsEmpty()) RecoverInFolder(platform::NativePath(target));
  if (!shadow.IsEmpty()) RemoveLeftovers(platform::NativePath(shadow));
}

void SetResourceSwapProbe(ResourceSwapProbe probe) { g_probe = probe; }

bool ReadPackDescription(const CString& path, PackDescription* description) {
  description->md5.Empty();
  description->name.Empty();
  CXmlParse xml(path, CXmlParse::kLoadFile);
  if (!xml.Load()) return false;
  XmlNodePtr node = xml.SelectSingleNode(u"version");
  if (node == nullptr) return true;
  WCHAR buffer[kDescriptionBuffer] = {};
  if (xml.GetAttribute(node, u"md5", buffer, kDescriptionBuffer)) description->md5 = buffer;
  buffer[0] = 0;
  if (xml.GetAttribute(node, u"name", buffer, kDescriptionBuffer)) description->name = buffer;
  return true;
}

CString PackFileName(const CString& name) {
  const int slash = std::max(name.ReverseFind(u'/'), name.ReverseFind(u'\\'));
  const CString file = name.Mid(slash + 1);
  if (file.IsEmpty() || file == u"." || file == u".." || file.Find(u':') >= 0) return CString();
  for (int i = 0; i < file.GetLength(); ++i)
    if (file[i] < 0x20) return CString();
  return file;
}
