#include "lobby/ResourceSwapJournal.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "lobby/ResourcePack.h"
#include "platform/base/file.h"

namespace {

// One line per field: "staging NAME", "aside NAME", then "folder OLD FRESH SPELLED ID" per
// folder ("-" for a missing name, ID "DEVICE.INODE" or "-"). Every name is ours or a
// letter-case spelling of a pack folder, so none holds a space or a line break.
constexpr size_t kMaxJournalBytes = 4096;
constexpr size_t kTempLetters = 6;

bool HasOurPrefix(const std::string& name, const char* prefix) {
  const std::string head(prefix);
  if (name.size() != head.size() + kTempLetters || name.compare(0, head.size(), head) != 0)
    return false;
  for (size_t i = head.size(); i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter) return false;
  }
  return true;
}

std::string Field(const std::string& name) { return name.empty() ? "-" : name; }
std::string Unfield(const std::string& text) { return text == "-" ? std::string() : text; }

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool ParseNumber(const std::string& text, uint64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

bool ParseIdentity(const std::string& text, SwapJournal::Folder* f) {
  const size_t dot = text.find('.');
  return dot != std::string::npos && ParseNumber(text.substr(0, dot), &f->device) &&
         ParseNumber(text.substr(dot + 1), &f->inode);
}

// The pack folder `name` spells (letter case aside), or null.
const char* PackFolderOf(const std::string& name) {
  for (const char* pack_folder : kPackFolders)
    if (strcasecmp(name.c_str(), pack_folder) == 0) return pack_folder;
  return nullptr;
}

// A folder line as an install writes it: every name a spelling of the same pack folder, the
// new folder taking the old one's spelling (or the pack folder's own when there was none), and
// an identity exactly when the package brought the folder.
bool PlausibleFolder(const SwapJournal::Folder& f, const std::vector<const char*>& seen,
                     const char** pack_folder) {
  if (f.old.empty() && f.fresh.empty()) return false;
  *pack_folder = PackFolderOf(f.old.empty() ? f.fresh : f.old);
  if (*pack_folder == nullptr) return false;
  for (const char* other : seen)
    if (other == *pack_folder) return false;
  if (!f.fresh.empty() && PackFolderOf(f.fresh) != *pack_folder) return false;
  return f.spelled == (f.old.empty() ? std::string(*pack_folder) : f.old);
}

bool ParseJournal(const std::string& text, SwapJournal* journal) {
  std::istringstream lines(text);
  std::vector<const char*> seen;
  bool staging = false, aside = false;
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> w = Words(line);
    if (w.size() == 2 && w[0] == "staging" && !staging && IsStagingName(w[1])) {
      journal->staging = w[1];
      staging = true;
    } else if (w.size() == 2 && w[0] == "aside" && !aside && IsAsideName(w[1])) {
      journal->aside = w[1];
      aside = true;
    } else if (w.size() == 5 && w[0] == "folder") {
      SwapJournal::Folder f{Unfield(w[1]), Unfield(w[2]), w[3]};
      const char* pack_folder = nullptr;
      if (!PlausibleFolder(f, seen, &pack_folder)) return false;
      if (f.fresh.empty() ? w[4] != "-" : !ParseIdentity(w[4], &f)) return false;
      seen.push_back(pack_folder);
      journal->folders.push_back(f);
    } else {
      return false;
    }
  }
  return staging && aside;
}

void SyncJournalFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool IsStagingName(const std::string& name) { return HasOurPrefix(name, kStagingPrefix); }
bool IsAsideName(const std::string& name) { return HasOurPrefix(name, kAsidePrefix); }

bool WriteSwapJournal(const std::string& folder, const SwapJournal& journal) {
  std::string text = "staging " + journal.staging + "\naside " + journal.aside + "\n";
  for (const SwapJournal::Folder& f : journal.folders) {
    const std::string id =
        f.fresh.empty() ? "-" : std::to_string(f.device) + "." + std::to_string(f.inode);
    text +=
        "folder " + Field(f.old) + " " + Field(f.fresh) + " " + Field(f.spelled) + " " + id + "\n";
  }
  const std::string temp = folder + "/" + kJournalTemp;
  const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) return false;
  bool ok =
      write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(out) == 0;
  close(out);
  ok = ok && std::rename(temp.c_str(), (folder + "/" + kJournalName).c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  SyncJournalFolder(folder);
  return ok;
}

bool ReadSwapJournal(const std::string& folder, SwapJournal* journal) {
  *journal = SwapJournal();
  std::string text;
  // A link in the journal's place is not our journal, wherever it leads.
  if (platform::ReadRegularFile(folder + "/" + kJournalName, kMaxJournalBytes, text,
                                platform::FinalLink::kRefuse) != platform::RegularFileRead::kOk)
    return false;
  if (ParseJournal(text, journal)) return true;
  *journal = SwapJournal();
  return false;
}

bool HasSwapJournal(const std::string& folder) {
  struct stat info;
  return lstat((folder + "/" + kJournalName).c_str(), &info) == 0;
}

void RemoveSwapJournal(const std::string& folder) {
  unlink((folder + "/" + kJournalName).c_str());
  SyncJournalFolder(folder);
}
