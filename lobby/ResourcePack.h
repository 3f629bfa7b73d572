// Resource packs: the site's description file ("res.xml") and the ZIP package it names, checked
// and unpacked so that nothing in a package can write outside its folder.
//
// Entry rules (a package breaking any of them is refused before anything is written): regular
// files and folders only (no links, devices or other special entries); relative names with "/"
// between parts, no empty, "." or ".." part, no backslash, colon or control character; no two
// names (or folders on their way) the same but for letter case, since readers take one of them
// whatever its case; at most PackLimits' entry count, entry size and total size, and a total no
// more than PackLimits' expansion of the package's own size. The log names the entry refused and
// the rule it broke. Files are created only inside a folder made for the unpack, relative to it,
// without following links and never over an existing file.
//
// Threads: the functions touch only the files named; run the unpack on a worker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/CString.h"

struct PackLimits {
  size_t max_entries = 20000;
  uint64_t max_entry_size = 64ull << 20;
  uint64_t max_total_size = 512ull << 20;
  // Pictures hardly compress: a package whose entries unpack to more than this many times its
  // own size, beyond the first expansion_floor bytes, is a few bytes made to fill the disk.
  uint64_t max_expansion = 20;
  uint64_t expansion_floor = 16ull << 20;
};

// The parts of an entry name, or false when the name breaks the rules. `folder` is set for a
// name ending in "/".
bool SplitPackEntryName(std::string_view name, std::vector<std::string>* parts, bool* folder);

enum class UnzipResult {
  kMissing,   // no such file
  kRefused,   // not a ZIP archive, or an entry breaks the rules: nothing written
  kPartial,   // an entry failed to extract: the entries before it are in the folder
  kComplete,  // every entry extracted
};

// Extracts every entry into `folder` (created when missing) with its stored path, in 64 KiB
// blocks, stopping at the first entry that fails.
UnzipResult UnzipPackageChecked(const CString& zip, const CString& folder,
                                const PackLimits& limits = PackLimits());
// The same with the plain result: 0 when the file does not exist, else 1 (also when an entry
// failed or the package was refused).
int UnzipPackage(const CString& zip, const CString& folder);

// The resource folders a package replaces.
inline constexpr const char* kPackFolders[] = {"gift", "face"};

// One install of a package into a folder.
struct PackInstall {
  CString zip;
  // The package's digest as its description names it. It is stamped into `target` with the
  // folders and the list of what was put in place, and an install that finds it stamped there
  // already (another copy of the program installed the same package while this one waited)
  // with the pack whole in place (PackIsWholeInPlace) unpacks nothing. Empty: always unpacks.
  CString digest;
  CString target;
  // When not empty, the pack folders are removed from it once the package is in place in
  // `target` (so that an older pack there cannot hide the new one).
  CString shadow;
  PackLimits limits;
  // How long to wait for another copy's install or recovery in the same folder, and whether to
  // go on waiting (asked about five times a second; null waits the whole time).
  int lock_wait_ms = 120000;
  std::function<bool()> keep_waiting;
};

enum class PackInstallResult {
  kInstalled,         // the package's folders are in place
  kAlreadyInstalled,  // another install had put this package in place, whole
  kRepaired,          // stamped as in place, not whole there (PackIsWholeInPlace): put back
  kBusy,              // another install held the folder the whole wait: nothing done
  kFailed,            // refused, not unpacked or not moved in: `target` is as it was
};

// Unpacks the package into a staging folder inside `target` and, only when every entry
// extracted, replaces the folders of kPackFolders in `target` with the package's (a folder the
// package lacks is removed; the new folder takes the old one's letter case); the old folders are
// deleted afterwards. Otherwise `target` is left as it was.
//
// Copies of the program may share `target` (one program folder, several users or sessions):
// the install holds an inter-process lock on the folder for its whole run, and stamps the
// folder after every change (ResourceInstallStamp), so that a copy that read the folders can
// tell later that they were replaced under it. The stamp names a package only when an install
// that ran through wrote it; a recovery or a rollback stamps none.
//
// A kill at any moment leaves either the old folders or the new ones: a journal in `target`
// lists the planned moves while they run, and RecoverResourceInstall (also run first by every
// install) puts the old folders back from it. The old folders of a swap that stood are set
// aside under a mark that is deleted last, so a kill while they are deleted leaves the rest to
// the next start's sweep. Runs on a worker: it may wait for the lock.
//
// At the program's end (platform/base/worker_threads.h) the install stops where it is: a wait
// for the lock gives up (kBusy); an unpack stops between entries or between blocks of one, its
// staging folder goes, and nothing is installed (kFailed: `target` is as it was); a swap under
// way runs through (a few renames), and the old folders it set aside are left marked for the
// next start's sweep.
//
// Anyone who can write `target` can change the journal and the names in it, so a recovery
// takes nothing on the journal's word alone: it follows no link, moves no link into place,
// moves a folder out of place only when the unpack marked it as its own, never leaves two
// spellings of a pack folder, and deletes no folder that was in place or set aside. An old
// folder that cannot go back is kept in a folder of its own ".res-kept-XXXXXX" in `target`
// (which nothing sweeps) and a line on stderr names it.
PackInstallResult InstallResourcePack(const PackInstall& install);

// Whether the pack the install that wrote `target`'s pack folders listed is the package with
// `digest`, and is whole there: every folder and file of the package's pack folders in place,
// each file with the package's size and, when its time of change moved since the install, its
// checksum. Costs one stat a file (a changed file is read); any thread. False, with `why`
// saying what is not in place, also when no install listed the pack (one that ran before the
// list was kept, or one given no digest).
//
// A package that holds a pack folder in two spellings ("face/" and "Face/") is refused by the
// install: one of the two would be lost.
bool PackIsWholeInPlace(const CString& target, const CString& digest, std::string* why);

// Undoes an install a kill cut short in `target` and clears what such an install leaves in
// `target` and `shadow` (staging folders, an unfinished journal, set-aside folders: their
// folders are kept as above unless the install had marked them its own to delete). Never waits:
// false, with nothing done, while another install holds `target` (that install recovers first
// itself). Cheap when there is nothing to do; run it at start, before the folders are read.
bool RecoverResourceInstall(const CString& target, const CString& shadow);

// The install stamp of `folder`: a text that changes whenever an install, a recovery or a
// shadow removal changed the pack folders there; empty when none ever did.
std::string ResourceInstallStamp(const CString& folder);

// Tests stop an install between its steps: the probe is called with 1, 2, ... after each
// file-system change of the swap and what follows it (1 the journal written; 2, 3, ... each
// folder moved, the done mark, the stamp, the journal removed; then each unpack mark removed,
// each entry of the set-aside folders and the staging folder deleted, and the same for the
// shadow folder). Null (the default) calls nothing.
using ResourceSwapProbe = void (*)(int step);
void SetResourceSwapProbe(ResourceSwapProbe probe);
// The same before each entry of an install's unpack, with the entry's index (0, 1, ...).
using ResourceUnpackProbe = void (*)(size_t entry);
void SetResourceUnpackProbe(ResourceUnpackProbe probe);

// "res.xml": the root element "version" with the attributes "md5" (the package digest, compared
// as written) and "name" (the package file name), each read into 128 characters.
struct PackDescription {
  CString md5;
  CString name;
};
// False when the file is missing or not XML; a missing "version" element gives empty values.
bool ReadPackDescription(const CString& path, PackDescription* description);

// The package name reduced to a file name (the text after the last "/" or "\"); empty when
// nothing usable is left ("", ".", "..", or a colon in it).
CString PackFileName(const CString& name);
