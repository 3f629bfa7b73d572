// FaceFileCache: whether the face pictures chat lines name exist, answered from a listing of
// each picture's folder instead of a look at the disk for every face of every line.
//
// A flood of long lines may name hundreds of faces a line, each number different from line to
// line; a look at the disk for a picture that is not there reads its whole folder (names are
// matched without regard to letter case), so answering per path would still cost a folder read
// per new number. A folder is read once and kept for kRelistMs of the tick clock: a picture
// that appears later (a resource pack unpacked, the face catalogue replaced) is found by the
// first line formatted after its folder's listing has aged that long, and one that went is
// named by lines for at most as long. Answers are FileExists's: a file, not a folder, named
// without regard to ASCII letter case. At most kMostFolders folders are kept; past them the
// listings are dropped and read again when asked for.
//
// UI thread of its owner only (no lock): each room keeps its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/CString.h"

class FaceFileCache {
 public:
  static constexpr uint64_t kRelistMs = 2000;
  static constexpr size_t kMostFolders = 32;

  // FileExists(path), as of the listing of its folder.
  bool Exists(const CString& path);

  // Folders read since construction (for tests and benches).
  size_t listings() const { return listings_; }

 private:
  struct Folder {
    uint64_t listed_at = 0;
    std::unordered_set<std::u16string> files;  // names with ASCII letters folded to lower case
  };
  Folder& Listing(std::u16string_view folder);

  std::unordered_map<std::u16string, Folder> folders_;  // keyed by the folder as written
  size_t listings_ = 0;
};
