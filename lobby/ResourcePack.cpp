#include "lobby/ResourcePack.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "lobby/ResourceSwapJournal.h"
#include "platform/base/file.h"
#include "platform/base/file_lock.h"
#include "platform/base/path.h"
#include "platform/base/worker_threads.h"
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
  std::string named;  // as a refusal names it: its number and its name as the log shows it
  std::vector<std::string> parts;
  bool folder = false;
  uint64_t size = 0;
  bool has_crc = false;
  uint32_t crc = 0;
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

// An entry's name as the log shows it: bytes that are not printable ASCII as "\xNN", cut at
// 200 bytes (a hostile name may hold anything and be long).
std::string LoggedName(const char* name) {
  std::string shown;
  for (const char* at = name; *at != 0; ++at) {
    if (shown.size() >= 200) {
      shown += "...";
      break;
    }
    const auto byte = static_cast<unsigned char>(*at);
    if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
      shown += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    }
  }
  return shown;
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// `package_bytes`: the package file's size, for the expansion rule. False with `why` naming
// the entry and the rule it broke.
bool CheckEntries(zip_t* archive, const PackLimits& limits, uint64_t package_bytes,
                  std::vector<CheckedEntry>* entries, std::string* why) {
  const zip_int64_t count = Zip().get_num_entries(archive, 0);
  if (count < 0) {
    *why = "its list of entries cannot be read";
    return false;
  }
  if (static_cast<uint64_t>(count) > limits.max_entries) {
    *why = "it holds " + std::to_string(count) + " entries, more than the " +
           std::to_string(limits.max_entries) + " allowed";
    return false;
  }
  const uint64_t expansion_limit =
      std::max(limits.expansion_floor, package_bytes * limits.max_expansion);
  // Each name and each folder on its way, lower-cased, with the spelling that came first.
  std::unordered_map<std::string, std::string> spellings;
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    Zip().stat_init(&stat);
    const std::string number = "entry " + std::to_string(i + 1);
    if (Zip().stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_NAME) == 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
      *why = number + " cannot be read";
      return false;
    }
    const std::string named = number + " \"" + LoggedName(stat.name) + "\"";
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
      *why = named + " is encrypted";
      return false;
    }
    CheckedEntry entry;
    entry.named = named;
    if (!SplitPackEntryName(stat.name, &entry.parts, &entry.folder)) {
      *why = named +
             " has a name that could lead outside the folder (an absolute path, a \"..\""
             " or empty part, a backslash, a colon or a control character)";
      return false;
    }
    if (!PlainEntryType(archive, static_cast<zip_uint64_t>(i), entry.folder)) {
      *why = named + " is a link or another special file, not a plain file or folder";
      return false;
    }
    entry.size = entry.folder ? 0 : stat.size;
    if (entry.size > limits.max_entry_size) {
      *why = named + " unpacks to " + std::to_string(entry.size) + " bytes, more than the " +
             std::to_string(limits.max_entry_size) + " allowed for one file";
      return false;
    }
    std::string path;
    for (size_t part = 0; part < entry.parts.size(); ++part) {
      path += (part == 0 ? "" : "/") + entry.parts[part];
      const bool whole = part + 1 == entry.parts.size();
      const auto [known, added] = spellings.emplace(LowerAscii(path), path);
      if (added) continue;
      if (known->second != path) {
        *why = named + ": \"" + LoggedName(path.c_str()) + "\" and \"" +
               LoggedName(known->second.c_str()) +
               "\" differ only by letter case, and the readers take them for one";
        return false;
      }
      if (whole && !entry.folder) {
        *why = named + " names a file the package holds already";
        return false;
      }
    }
    entry.has_crc = !entry.folder && (stat.valid & ZIP_STAT_CRC) != 0;
    entry.crc = entry.has_crc ? stat.crc : 0;
    total += entry.size;
    if (total > limits.max_total_size) {
      *why = named + " takes what the package unpacks to past the " +
             std::to_string(limits.max_total_size) + " bytes allowed";
      return false;
    }
    if (total > expansion_limit) {
      *why = named + " takes what the package unpacks to past " +
             std::to_string(limits.max_expansion) + " times its own " +
             std::to_string(package_bytes) + " bytes";
      return false;
    }
    entries->push_back(std::move(entry));
  }
  return true;
}

// Opens (making it when missing) the folder `name` inside `parent`, never through a link.
Fd OpenChildFolder(int parent, const std::string& name) {
  if (mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return Fd();
  return Fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// An install gives up at the program's end: between entries and between blocks of one, and
// between the deletions of folders it set aside (the next start deletes the rest).
bool Ending() { return platform::WorkerThreadsEnding(); }
constexpr char kEndingWhy[] = "the program is ending";

ResourceUnpackProbe g_unpack_probe = nullptr;

// False with `why` saying what the entry's data broke, or that the unpack stopped (`stop_at_end`
// and the program's end).
bool CopyEntryData(zip_t* archive, zip_uint64_t index, int out, uint64_t size, bool stop_at_end,
                   std::string* why) {
  std::unique_ptr<zip_file_t, EntryFileCloser> in(Zip().fopen_index(archive, index, 0));
  if (!in) {
    *why = "cannot be opened for reading";
    return false;
  }
  std::vector<char> block(kBlockSize);
  uint64_t written = 0;
  for (;;) {
    if (stop_at_end && Ending()) {
      *why = kEndingWhy;
      return false;
    }
    const zip_int64_t got = Zip().fread(in.get(), block.data(), block.size());
    if (got < 0) {
      *why = "has damaged data or a wrong checksum";
      return false;
    }
    if (got == 0) break;
    written += static_cast<uint64_t>(got);
    if (written > size) {
      *why = "unpacks to more than the " + std::to_string(size) + " bytes it declares";
      return false;
    }
    for (zip_int64_t done = 0; done < got;) {
      const ssize_t n = write(out, block.data() + done, static_cast<size_t>(got - done));
      if (n <= 0) {
        *why = "could not be written to the disk";
        return false;
      }
      done += n;
    }
  }
  if (written != size) {
    *why = "unpacks to " + std::to_string(written) + " bytes, fewer than the " +
           std::to_string(size) + " it declares";
    return false;
  }
  return true;
}

// False with `why` naming the entry and what failed. A file that did not unpack whole is removed.
bool ExtractEntry(zip_t* archive, zip_uint64_t index, int root, const CheckedEntry& entry,
                  bool stop_at_end, std::string* why) {
  Fd folder(dup(root));
  if (!folder.valid()) {
    *why = "the folder to unpack into cannot be opened";
    return false;
  }
  const size_t folders = entry.folder ? entry.parts.size() : entry.parts.size() - 1;
  for (size_t i = 0; i < folders; ++i) {
    folder = OpenChildFolder(folder.get(), entry.parts[i]);
    if (!folder.valid()) {
      *why = entry.named + ": its folder \"" + entry.parts[i] + "\" cannot be made";
      return false;
    }
  }
  if (entry.folder) return true;
  const std::string& name = entry.parts.back();
  Fd out(openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0644));
  if (!out.valid()) {
    *why = entry.named + " cannot be made in its folder";
    return false;
  }
  std::string broke;
  if (!CopyEntryData(archive, index, out.get(), entry.size, stop_at_end, &broke)) {
    out.Reset();
    unlinkat(folder.get(), name.c_str(), 0);
    *why = entry.named + " " + broke;
    return false;
  }
  return true;
}

// `staged`: the folder was made for this unpack (an install's staging folder), so it is taken
// as it is and never through a link, and the unpack stops (kPartial) at the program's end.
// A refusal's reason, or what failed, goes to `why`.
UnzipResult UnzipNative(const std::string& zip, const std::string& folder, const PackLimits& limits,
                        std::string* why, bool staged = false) {
  struct stat info;
  if (stat(zip.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return UnzipResult::kMissing;
  // Without libzip nothing is written; the loader has said why.
  if (platform::Zip() == nullptr) {
    *why = "the ZIP library is missing";
    return UnzipResult::kRefused;
  }
  int error = 0;
  Archive archive(Zip().open(zip.c_str(), ZIP_RDONLY, &error));
  if (!archive) {
    *why = "it is not a ZIP archive that can be read";
    return UnzipResult::kRefused;
  }
  std::vector<CheckedEntry> entries;
  if (!CheckEntries(archive.get(), limits, static_cast<uint64_t>(info.st_size), &entries, why))
    return UnzipResult::kRefused;
  std::error_code ignored;
  if (!staged) std::filesystem::create_directories(folder, ignored);
  Fd root(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (staged ? O_NOFOLLOW : 0)));
  if (!root.valid()) {
    *why = "the folder to unpack into cannot be opened";
    return UnzipResult::kPartial;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (staged && g_unpack_probe != nullptr) g_unpack_probe(i);
    if (staged && Ending()) {
      *why = kEndingWhy;
      return UnzipResult::kPartial;
    }
    if (!ExtractEntry(archive.get(), i, root.get(), entries[i], staged, why))
      return UnzipResult::kPartial;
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

std::string BaseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Written after every swap, rollback and shadow removal: "GENERATION DIGEST", the generation
// counting up at each change of the folders and the digest naming the package in place.
constexpr char kStampName[] = ".res-installed";
// The list of what the install in place put there (see PlacedPackIsWhole).
constexpr char kPlacedName[] = ".res-entries";
constexpr size_t kMaxStampBytes = 512;
// Held by an install or a recovery for its folder; FileLock names the file ".res-install.lock".
constexpr char kLockBase[] = "res-install";
constexpr int kLockSliceMs = 200;

ResourceSwapProbe g_probe = nullptr;
int g_probe_step = 0;

void Probe() {
  if (g_probe != nullptr) g_probe(++g_probe_step);
}

void SyncFolder(const std::string& folder) {
  Fd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) fsync(fd.get());
}

Fd OpenFolder(const std::string& folder) {
  return Fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Our own folder `name` inside `dir`; never a link.
Fd OpenOwnFolder(int dir, const std::string& name) {
  return Fd(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The entry itself (a link is not followed).
bool EntryStat(int dir, const std::string& name, struct stat* info) {
  return fstatat(dir, name.c_str(), info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsRealFolder(int dir, const std::string& name) {
  struct stat info;
  return EntryStat(dir, name, &info) && S_ISDIR(info.st_mode);
}

// The names in the folder `dir` ("." and ".." aside); the descriptor stays the caller's.
std::vector<std::string> EntryNames(int dir) {
  std::vector<std::string> names;
  const int copy = dup(dir);
  if (copy < 0) return names;
  DIR* listing = fdopendir(copy);
  if (listing == nullptr) {
    close(copy);
    return names;
  }
  rewinddir(listing);
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  return names;
}

// The install's marks. Every package folder carries kUnpackedMark from its unpack until the
// swap stands: a folder in place without it is not one the install unpacked, whatever a journal
// says (nobody who cannot write inside a folder can put the mark there), so a recovery never
// moves it out. kDoneMark goes into the set-aside folder once every new folder is in place: the
// old folders in it are then the install's to delete. A set-aside folder without it holds
// folders that were in place before, and a recovery keeps them, under a name of their own.
constexpr char kUnpackedMark[] = ".res-unpacked";
constexpr char kDoneMark[] = ".res-done";
constexpr char kKeptPrefix[] = ".res-kept-";

bool HasMark(int dir, const std::string& name, const char* mark) {
  Fd folder = OpenOwnFolder(dir, name);
  struct stat info;
  return folder.valid() && EntryStat(folder.get(), mark, &info) && S_ISREG(info.st_mode);
}

bool PutMark(int folder) {
  Fd mark(
      openat(folder, kUnpackedMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  return mark.valid();
}

// Moves an entry without ever replacing one.
bool MoveEntry(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;
  // A file system without the flag: the same, with the check done just before.
  struct stat info;
  if (EntryStat(to_dir, to, &info)) return false;
  return renameat(from_dir, from.c_str(), to_dir, to.c_str()) == 0;
}

// Deletes the entry `name` of `dir`, a real folder with everything in it first; a link is
// removed, never followed. Every deletion is a step of the install. False when something could
// not go (what could is gone), or at the program's end, where it stops.
bool DeleteEntry(int dir, const std::string& name) {
  if (Ending()) return false;
  struct stat info;
  if (!EntryStat(dir, name, &info)) return errno == ENOENT;
  if (S_ISDIR(info.st_mode)) {
    Fd inside = OpenOwnFolder(dir, name);
    if (!inside.valid()) return false;
    bool all = true;
    for (const std::string& entry : EntryNames(inside.get()))
      all &= DeleteEntry(inside.get(), entry);
    if (!all || unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) return false;
  } else if (unlinkat(dir, name.c_str(), 0) != 0) {
    return false;
  }
  Probe();
  return true;
}

// Marks the set-aside folder `aside` as holding only folders the install is to delete; false
// when the mark could not be made to last.
bool PutDoneMark(int aside) {
  Fd done(openat(aside, kDoneMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (done.valid() && fsync(done.get()) == 0) return true;
  if (done.valid()) unlinkat(aside, kDoneMark, 0);
  return false;
}

// Deletes the set-aside folder `name` marked done, its mark last: whatever moment a kill comes,
// what is left still carries the mark (or is empty), so the next start goes on deleting it and
// never takes the rest for folders that were in place.
void SweepDoneAside(int dir, const std::string& name) {
  Fd aside = OpenOwnFolder(dir, name);
  if (!aside.valid()) return;
  bool all = true;
  for (const std::string& entry : EntryNames(aside.get()))
    if (entry != kDoneMark) all &= DeleteEntry(aside.get(), entry);
  if (!all) {
    std::fprintf(stderr, "resources: the set-aside folder %s %s; it goes at the next start\n",
                 name.c_str(), Ending() ? "is left at the end" : "could not be emptied");
    return;
  }
  if (unlinkat(aside.get(), kDoneMark, 0) == 0) Probe();
  if (unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0) Probe();
}

// Empties the set-aside folder `name` of `folder` without deleting anything that was in place:
// marked done, it goes whole (SweepDoneAside); otherwise every entry in it moves into a folder
// of its own (".res-kept-XXXXXX", never swept) and the program says so. A set-aside name that
// is a link or a file is only a name: it goes, and nothing it leads to.
void ClearAside(int dir, const std::string& folder, const std::string& name) {
  struct stat info;
  if (!EntryStat(dir, name, &info)) return;
  if (!S_ISDIR(info.st_mode)) {
    unlinkat(dir, name.c_str(), 0);
    return;
  }
  Fd aside = OpenOwnFolder(dir, name);
  if (!aside.valid()) return;  // a folder we cannot look into is not emptied blind
  if (EntryStat(aside.get(), kDoneMark, &info) && S_ISREG(info.st_mode)) {
    SweepDoneAside(dir, name);
    return;
  }
  std::string kept;
  Fd kept_dir;
  bool all_kept = true;
  bool any_kept = false;
  for (const std::string& entry : EntryNames(aside.get())) {
    if (!kept_dir.valid()) {
      kept = MakeTempName(folder, kKeptPrefix);
      if (!kept.empty()) kept_dir = OpenOwnFolder(dir, BaseName(kept));
    }
    if (!kept_dir.valid() || !MoveEntry(aside.get(), entry, kept_dir.get(), entry)) {
      all_kept = false;
      continue;
    }
    any_kept = true;
    std::fprintf(stderr, "resources: \"%s\" could not go back; it is kept as %s/%s\n",
                 entry.c_str(), BaseName(kept).c_str(), entry.c_str());
  }
  // The kept folder is made before the first move: one that took nothing would be left
  // empty, one more at every start that finds the same set-aside folder.
  if (!any_kept && !kept.empty()) unlinkat(dir, BaseName(kept).c_str(), AT_REMOVEDIR);
  if (all_kept) {
    unlinkat(dir, name.c_str(), AT_REMOVEDIR);
  } else {
    std::fprintf(stderr, "resources: the set-aside folder %s is left as it is\n", name.c_str());
  }
}

struct Stamp {
  uint64_t generation = 0;
  std::string digest;
};

// A digest goes into the stamp only as the letters and digits a digest is written in.
std::string StampableDigest(const CString& digest) {
  std::string out;
  for (int i = 0; i < digest.GetLength(); ++i) {
    const char16_t c = digest[i];
    const bool plain =
        (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    if (!plain || out.size() >= 128) return std::string();
    out += static_cast<char>(c);
  }
  return out;
}

std::string ReadStampText(const std::string& folder) {
  std::string text;
  if (platform::ReadRegularFile(folder + "/" + kStampName, kMaxStampBytes, text,
                                platform::FinalLink::kRefuse) != platform::RegularFileRead::kOk)
    return std::string();
  return text;
}

Stamp ReadStamp(const std::string& folder) {
  Stamp stamp;
  const std::string text = ReadStampText(folder);
  const size_t space = text.find(' ');
  if (space == std::string::npos) return stamp;
  stamp.generation = std::strtoull(text.substr(0, space).c_str(), nullptr, 10);
  stamp.digest = text.substr(space + 1);
  while (!stamp.digest.empty() && stamp.digest.back() == '\n') stamp.digest.pop_back();
  return stamp;
}

// The stamp's digest while no install vouches for the package the folders hold.
const std::string kNoDigest;

// Tells readers of `folder` that its folders changed; `digest` null keeps the one stamped.
void BumpStamp(const std::string& folder, const std::string* digest) {
  Stamp stamp = ReadStamp(folder);
  ++stamp.generation;
  if (digest != nullptr) stamp.digest = *digest;
  platform::WriteFileAtomic(folder + "/" + kStampName,
                            std::to_string(stamp.generation) + " " + stamp.digest + "\n");
}

// The install lock of `folder`, waiting at most `wait_ms` and only while `keep_waiting` says so;
// null when it could not be had (`busy` then tells whether another holder was the reason).
std::unique_ptr<platform::FileLock> LockFolder(const std::string& folder, int wait_ms,
                                               const std::function<bool()>& keep_waiting,
                                               bool* busy = nullptr) {
  if (busy != nullptr) *busy = false;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const int slice = static_cast<int>(std::clamp<int64_t>(left.count(), 0, kLockSliceMs));
    auto lock = std::make_unique<platform::FileLock>(folder + "/" + kLockBase, slice);
    if (lock->locked()) return lock;
    if (GetLastError() != ERROR_LOCK_VIOLATION) return nullptr;  // not a folder we may lock
    if (Clock::now() >= deadline || (keep_waiting && !keep_waiting()) || Ending()) {
      if (busy != nullptr) *busy = true;
      return nullptr;
    }
  }
}

// Puts the old folders back, whichever moves had happened. Every step goes through the install
// folder's own staging and set-aside folders, opened without following links; a folder in
// place goes back into the staging folder only when it is the very folder the install unpacked
// (its identity and the unpack's mark), and only when the old one can take its place; an old
// folder goes back only as a real folder (never a link) and only when no spelling of it is in
// place. Nothing is removed or replaced here: what cannot move stays in the set-aside folder,
// which ClearAside then keeps.
void RollBack(const std::string& folder, const SwapJournal& journal) {
  Fd dir = OpenFolder(folder);
  if (!dir.valid()) return;
  Fd staging = OpenOwnFolder(dir.get(), journal.staging);
  Fd aside = OpenOwnFolder(dir.get(), journal.aside);
  if (!staging.valid() || !aside.valid()) {
    std::fprintf(stderr, "resources: the install's own folders are missing; nothing is put back\n");
    return;
  }
  for (auto it = journal.folders.rbegin(); it != journal.folders.rend(); ++it) {
    struct stat info;
    const bool old_aside = !it->old.empty() && IsRealFolder(aside.get(), it->old);
    const bool fresh_in = !it->fresh.empty() && !EntryStat(staging.get(), it->fresh, &info) &&
                          EntryStat(dir.get(), it->spelled, &info) && S_ISDIR(info.st_mode) &&
                          info.st_dev == it->device && info.st_ino == it->inode &&
                          HasMark(dir.get(), it->spelled, kUnpackedMark) &&
                          (it->old.empty() || old_aside);
    if (fresh_in && !MoveEntry(dir.get(), it->spelled, staging.get(), it->fresh)) continue;
    // A second spelling beside the one in place would leave readers two folders to choose from.
    if (old_aside && FindNoCase(folder, it->old.c_str()).empty())
      MoveEntry(aside.get(), it->old, dir.get(), it->old);
  }
  SyncFolder(folder);
}

// The unpack's marks go from the pack folders in place once the swap stands.
void RemoveUnpackedMarks(int dir, const std::string& folder) {
  for (const char* pack_folder : kPackFolders) {
    const std::string name = FindNoCase(folder, pack_folder);
    if (name.empty() || !HasMark(dir, name, kUnpackedMark)) continue;
    Fd in_place = OpenOwnFolder(dir, name);
    if (in_place.valid() && unlinkat(in_place.get(), kUnpackedMark, 0) == 0) Probe();
  }
}

// Clears what an install cut short leaves, by the exact names an install gives: its staging
// folders and an unfinished journal go, its set-aside folders are emptied by ClearAside, and
// the unpack's marks go from the folders in place.
void RemoveLeftovers(const std::string& folder) {
  Fd dir = OpenFolder(folder);
  if (!dir.valid()) return;
  for (const std::string& name : EntryNames(dir.get())) {
    if (IsStagingName(name) || name == kJournalTemp) {
      RemoveTree(folder + "/" + name);
    } else if (IsAsideName(name)) {
      if (HasMark(dir.get(), name, kDoneMark))
        std::fprintf(stderr, "resources: the old folders an install set aside are deleted\n");
      ClearAside(dir.get(), folder, name);
    }
  }
  RemoveUnpackedMarks(dir.get(), folder);
}

// REQUIRES: the folder's install lock.
void RecoverInFolder(const std::string& folder) {
  SwapJournal journal;
  if (ReadSwapJournal(folder, &journal)) {
    Fd dir = OpenFolder(folder);
    if (dir.valid() && IsAsideName(journal.aside) && HasMark(dir.get(), journal.aside, kDoneMark)) {
      std::fprintf(stderr, "resources: an install was cut short after its swap; it stands\n");
    } else {
      std::fprintf(stderr, "resources: an install was cut short; the old folders are put back\n");
      RollBack(folder, journal);
    }
    // Which package the folders now hold is not known for sure: the next install unpacks.
    BumpStamp(folder, &kNoDigest);
  } else if (HasSwapJournal(folder)) {
    std::fprintf(stderr, "resources: the install journal is not one an install wrote; ignored\n");
  }
  if (HasSwapJournal(folder)) RemoveSwapJournal(folder);
  RemoveLeftovers(folder);
}

// The pack folders of `folder` go, so that an older pack there cannot hide a new one elsewhere.
// The folders are set aside under the done mark first, so a kill leaves them to the next
// start's sweep; the stamp stops naming a package before they go.
void RemoveShadow(const std::string& other, const PackInstall& install) {
  const auto lock = LockFolder(other, install.lock_wait_ms, install.keep_waiting);
  if (!lock) return;
  RemoveLeftovers(other);
  std::vector<std::string> in_place;
  for (const char* pack_folder : kPackFolders) {
    const std::string existing = FindNoCase(other, pack_folder);
    if (!existing.empty()) in_place.push_back(existing);
  }
  if (in_place.empty()) return;
  const std::string aside_path = MakeTempName(other, kAsidePrefix);
  if (aside_path.empty()) return;
  const std::string aside = BaseName(aside_path);
  Fd dir = OpenFolder(other);
  Fd aside_dir = dir.valid() ? OpenOwnFolder(dir.get(), aside) : Fd();
  if (!aside_dir.valid() || !PutDoneMark(aside_dir.get())) {
    RemoveTree(aside_path);
    return;
  }
  BumpStamp(other, &kNoDigest);
  Probe();
  unlinkat(dir.get(), kPlacedName, 0);
  for (const std::string& name : in_place) {
    if (MoveEntry(dir.get(), name, aside_dir.get(), name)) Probe();
  }
  BumpStamp(other, &kNoDigest);
  Probe();
  aside_dir.Reset();
  SweepDoneAside(dir.get(), aside);
}

// ---- What an install put in place --------------------------------------------------------
//
// Beside the stamp, an install that ran through writes the list of what it moved in
// (kPlacedName): the package's digest on the first line, then one line a folder ("D <path>")
// and one a file ("F <size> <seconds> <nanoseconds> <crc> <path>"): the size and checksum the
// package gives, the time of change the unpacked file had, the path under the install folder
// with the spelling the folder took there. A pack is whole in place while every line holds:
// one stat a file; only a file whose time of change moved is read, to compare its checksum.
constexpr size_t kMaxPlacedBytes = 8u << 20;

uint32_t Crc32(uint32_t crc, const unsigned char* data, size_t size) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// The checksum of the regular file `path` (never through a final link); false when it cannot
// be read whole.
bool FileCrc32(const std::string& path, uint32_t* crc) {
  Fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat info;
  if (!fd.valid() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::vector<unsigned char> block(kBlockSize);
  uint32_t sum = 0;
  for (;;) {
    const ssize_t n = read(fd.get(), block.data(), block.size());
    if (n < 0) return false;
    if (n == 0) break;
    sum = Crc32(sum, block.data(), static_cast<size_t>(n));
  }
  *crc = sum;
  return true;
}

// The package's entries; false, with `why`, when it cannot be read or breaks the entry rules.
bool ReadPackageEntries(const std::string& zip, const PackLimits& limits,
                        std::vector<CheckedEntry>* entries, std::string* why) {
  if (platform::Zip() == nullptr) {
    *why = "the ZIP library is missing";
    return false;
  }
  struct stat info;
  int error = 0;
  Archive archive(stat(zip.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                      ? Zip().open(zip.c_str(), ZIP_RDONLY, &error)
                      : nullptr);
  if (!archive) {
    *why = "it is not a ZIP archive that can be read";
    return false;
  }
  return CheckEntries(archive.get(), limits, static_cast<uint64_t>(info.st_size), entries, why);
}

// The pack folder (its name in kPackFolders) an entry lies in, or null.
const char* PackFolderOf(const CheckedEntry& entry) {
  if (!entry.folder && entry.parts.size() < 2) return nullptr;  // a file beside the folders
  for (const char* pack_folder : kPackFolders)
    if (strcasecmp(entry.parts[0].c_str(), pack_folder) == 0) return pack_folder;
  return nullptr;
}

// Writes the list of what the swap put in place. `spelled`: the name each pack folder took.
// REQUIRES: the folder's install lock; the swap stood.
bool WritePlacedList(const std::string& folder, const std::string& digest,
                     const std::vector<CheckedEntry>& entries,
                     const std::vector<std::pair<std::string, std::string>>& spelled) {
  std::string text = digest + "\n";
  for (const CheckedEntry& entry : entries) {
    const char* pack_folder = PackFolderOf(entry);
    if (pack_folder == nullptr) continue;
    std::string path;
    for (const auto& [name, in_place] : spelled)
      if (name == pack_folder) path = in_place;
    if (path.empty()) return false;
    for (size_t i = 1; i < entry.parts.size(); ++i) path += "/" + entry.parts[i];
    if (entry.folder) {
      text += "D " + path + "\n";
      continue;
    }
    struct stat info;
    if (lstat((folder + "/" + path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    char line[96];
    std::snprintf(line, sizeof line, "F %llu %lld %ld %08x ",
                  static_cast<unsigned long long>(entry.size),
                  static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec,
                  entry.has_crc ? entry.crc : 0u);
    text += line + path + "\n";
  }
  return platform::WriteFileAtomic(folder + "/" + kPlacedName, text);
}

// Whether the pack the list in `folder` names is `digest` and every line of it holds; when not,
// `why` says what is not in place.
bool PlacedPackIsWhole(const std::string& folder, const std::string& digest, std::string* why) {
  std::string text;
  if (platform::ReadRegularFile(folder + "/" + kPlacedName, kMaxPlacedBytes, text,
                                platform::FinalLink::kRefuse) != platform::RegularFileRead::kOk) {
    *why = "the pack in place has no list of its files";
    return false;
  }
  size_t at = text.find('\n');
  if (digest.empty() || at == std::string::npos || text.compare(0, at, digest) != 0) {
    *why = "the pack in place is not the one described";
    return false;
  }
  Fd dir = OpenFolder(folder);
  if (!dir.valid()) {
    *why = "the install folder cannot be opened";
    return false;
  }
  std::vector<std::string> checked_tops;
  for (++at; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    unsigned long long size = 0;
    long long seconds = 0;
    long nanoseconds = 0;
    unsigned crc = 0;
    int used = 0;
    std::string path;
    const bool folder_line = line.rfind("D ", 0) == 0;
    if (folder_line) {
      path = line.substr(2);
    } else if (std::sscanf(line.c_str(), "F %llu %lld %ld %x %n", &size, &seconds, &nanoseconds,
                           &crc, &used) == 4 &&
               used > 0) {
      path = line.substr(static_cast<size_t>(used));
    }
    if (path.empty()) {
      *why = "the list of the pack's files is damaged";
      return false;
    }
    // The pack folder itself must be a real folder, never a link to one elsewhere.
    const std::string top = path.substr(0, path.find('/'));
    if (std::find(checked_tops.begin(), checked_tops.end(), top) == checked_tops.end()) {
      if (!IsRealFolder(dir.get(), top)) {
        *why = "the pack in place lacks its folder \"" + top + "\"";
        return false;
      }
      checked_tops.push_back(top);
    }
    struct stat info;
    if (fstatat(dir.get(), path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        (folder_line ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))) {
      *why = "the pack in place lacks \"" + path + "\"";
      return false;
    }
    if (folder_line) continue;
    if (static_cast<unsigned long long>(info.st_size) != size) {
      *why = "the pack in place holds \"" + path + "\" with " + std::to_string(info.st_size) +
             " bytes, not " + std::to_string(size);
      return false;
    }
    if (info.st_mtim.tv_sec == seconds && info.st_mtim.tv_nsec == nanoseconds) continue;
    uint32_t sum = 0;
    if (!FileCrc32(folder + "/" + path, &sum) || sum != crc) {
      *why = "the pack in place holds \"" + path + "\" changed since it was installed";
      return false;
    }
  }
  return true;
}

// Unpacks and swaps the folders in. REQUIRES: the folder's install lock.
bool SwapIn(const std::string& folder, const PackInstall& install) {
  std::vector<CheckedEntry> entries;
  std::string why;
  if (!ReadPackageEntries(platform::NativePath(install.zip), install.limits, &entries, &why)) {
    std::fprintf(stderr, "resources: the package is refused, nothing is installed: %s\n",
                 why.c_str());
    return false;
  }
  const std::string staging = MakeTempName(folder, kStagingPrefix);
  if (staging.empty()) return false;
  why.clear();
  const UnzipResult unpacked =
      UnzipNative(platform::NativePath(install.zip), staging, install.limits, &why, true);
  if (unpacked != UnzipResult::kComplete) {
    RemoveTree(staging);
    if (unpacked == UnzipResult::kPartial && Ending())
      std::fprintf(stderr,
                   "resources: the program is ending; the install stopped, nothing is "
                   "installed\n");
    else if (unpacked == UnzipResult::kRefused)
      std::fprintf(stderr, "resources: the package is refused, nothing is installed: %s\n",
                   why.c_str());
    else
      std::fprintf(stderr, "resources: the package did not unpack, nothing is installed: %s\n",
                   why.c_str());
    return false;
  }
  const std::string aside = MakeTempName(folder, kAsidePrefix);
  Fd dir = OpenFolder(folder);
  Fd staging_dir = OpenOwnFolder(dir.get(), std::filesystem::path(staging).filename().string());
  Fd aside_dir = aside.empty()
                     ? Fd()
                     : OpenOwnFolder(dir.get(), std::filesystem::path(aside).filename().string());
  if (!dir.valid() || !staging_dir.valid() || !aside_dir.valid()) {
    RemoveTree(staging);
    if (!aside.empty()) RemoveTree(aside);
    return false;
  }

  // The plan: each folder's present spelling (moved aside), the package's spelling in the
  // staging folder with its identity, and the name it takes (the old spelling, so readers that
  // ignore letter case cannot find two folders).
  SwapJournal journal;
  journal.staging = std::filesystem::path(staging).filename().string();
  journal.aside = std::filesystem::path(aside).filename().string();
  std::vector<std::pair<std::string, std::string>> spelled;
  for (const char* pack_folder : kPackFolders) {
    SwapJournal::Folder f;
    f.old = FindNoCase(folder, pack_folder);
    f.fresh = FindNoCase(staging, pack_folder);
    f.spelled = f.old.empty() ? std::string(pack_folder) : f.old;
    struct stat info;
    if (!f.fresh.empty()) {
      if (!EntryStat(staging_dir.get(), f.fresh, &info) || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "resources: the package holds a file where a folder belongs\n");
        RemoveTree(staging);
        RemoveTree(aside);
        return false;
      }
      f.device = info.st_dev;
      f.inode = info.st_ino;
      Fd fresh_dir = OpenOwnFolder(staging_dir.get(), f.fresh);
      if (!fresh_dir.valid() || !PutMark(fresh_dir.get())) {
        std::fprintf(stderr, "resources: the package holds a name the install keeps for itself\n");
        RemoveTree(staging);
        RemoveTree(aside);
        return false;
      }
    }
    if (!f.fresh.empty()) spelled.emplace_back(pack_folder, f.spelled);
    if (!f.old.empty() || !f.fresh.empty()) journal.folders.push_back(f);
  }
  bool swapped = WriteSwapJournal(folder, journal);
  Probe();  // the journal is down
  for (const SwapJournal::Folder& f : journal.folders) {
    if (!swapped) break;
    if (!f.old.empty()) {
      swapped = MoveEntry(dir.get(), f.old, aside_dir.get(), f.old);
      Probe();
    }
    if (swapped && !f.fresh.empty()) {
      swapped = MoveEntry(staging_dir.get(), f.fresh, dir.get(), f.spelled);
      Probe();
    }
  }
  if (swapped) {
    // Every new folder is in place: the old ones set aside are the install's to delete.
    swapped = PutDoneMark(aside_dir.get());
    Probe();
  }
  if (!swapped) RollBack(folder, journal);
  const std::string digest = StampableDigest(install.digest);
  // Listed before the stamp names the package: a list that names it always describes the
  // folders this swap put in place.
  if (swapped && digest.empty()) unlinkat(dir.get(), kPlacedName, 0);
  if (swapped && !digest.empty() && !WritePlacedList(folder, digest, entries, spelled))
    std::fprintf(stderr, "resources: the list of the pack's files could not be written\n");
  // Stamped while the journal still stands: a kill before its removal leaves a start that
  // clears the digest, one after it a stamp that names what is in place.
  BumpStamp(folder, swapped ? &digest : &kNoDigest);
  Probe();
  RemoveSwapJournal(folder);  // from here on the swap stands
  Probe();
  RemoveUnpackedMarks(dir.get(), folder);
  // Marked done, the set-aside folder goes whole; after a rollback it keeps what could not go
  // back.
  aside_dir.Reset();
  ClearAside(dir.get(), folder, journal.aside);
  staging_dir.Reset();
  DeleteEntry(dir.get(), journal.staging);
  if (!swapped) std::fprintf(stderr, "resources: the unpacked folders could not be moved in\n");
  return swapped;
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
  std::string why;
  const UnzipResult result =
      UnzipNative(platform::NativePath(zip), platform::NativePath(folder), limits, &why);
  if (result == UnzipResult::kRefused)
    std::fprintf(stderr, "resources: the package is refused, nothing is unpacked: %s\n",
                 why.c_str());
  else if (result == UnzipResult::kPartial)
    std::fprintf(stderr, "resources: the package did not unpack whole: %s\n", why.c_str());
  return result;
}

int UnzipPackage(const CString& zip, const CString& folder) {
  return UnzipPackageChecked(zip, folder) == UnzipResult::kMissing ? 0 : 1;
}

bool PackIsWholeInPlace(const CString& target, const CString& digest, std::string* why) {
  return PlacedPackIsWhole(platform::NativePath(target), StampableDigest(digest), why);
}

PackInstallResult InstallResourcePack(const PackInstall& install) {
  if (install.zip.IsEmpty() || install.target.IsEmpty()) return PackInstallResult::kFailed;
  g_probe_step = 0;
  const std::string folder = platform::NativePath(install.target);
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  PackInstallResult result = PackInstallResult::kFailed;
  {
    bool busy = false;
    const auto lock = LockFolder(folder, install.lock_wait_ms, install.keep_waiting, &busy);
    if (!lock && busy) {
      std::fprintf(stderr, "resources: another install holds the folder; not installed now\n");
      return PackInstallResult::kBusy;
    }
    if (!lock) {
      std::fprintf(stderr, "resources: the install folder cannot be locked\n");
      return PackInstallResult::kFailed;
    }
    RecoverInFolder(folder);
    // Another copy may have installed this very package while this one waited; the stamp counts
    // only with every folder of the package in place.
    const std::string digest = StampableDigest(install.digest);
    if (!digest.empty() && ReadStamp(folder).digest == digest) {
      std::string why;
      if (PlacedPackIsWhole(folder, digest, &why)) {
        result = PackInstallResult::kAlreadyInstalled;
      } else {
        std::fprintf(stderr, "resources: %s; it is installed again\n", why.c_str());
        if (SwapIn(folder, install)) result = PackInstallResult::kRepaired;
      }
    } else if (SwapIn(folder, install)) {
      result = PackInstallResult::kInstalled;
    }
  }
  if (result != PackInstallResult::kFailed && !install.shadow.IsEmpty())
    RemoveShadow(platform::NativePath(install.shadow), install);
  return result;
}

bool RecoverResourceInstall(const CString& target, const CString& shadow) {
  if (!target.IsEmpty()) {
    const std::string folder = platform::NativePath(target);
    // A running install recovers first itself; this call never waits for one.
    const auto lock = LockFolder(folder, 0, nullptr);
    if (!lock) return false;
    RecoverInFolder(folder);
  }
  if (!shadow.IsEmpty()) {
    const std::string other = platform::NativePath(shadow);
    const auto lock = LockFolder(other, 0, nullptr);
    if (lock) RemoveLeftovers(other);
  }
  return true;
}

std::string ResourceInstallStamp(const CString& folder) {
  return folder.IsEmpty() ? std::string() : ReadStampText(platform::NativePath(folder));
}

void SetResourceSwapProbe(ResourceSwapProbe probe) { g_probe = probe; }

void SetResourceUnpackProbe(ResourceUnpackProbe probe) { g_unpack_probe = probe; }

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
