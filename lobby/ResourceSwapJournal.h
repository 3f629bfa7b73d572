// The journal of a resource-pack swap: the plan of folder moves, written into the install folder
// before the first move and removed after the last, so that a start after a kill can put the old
// folders back.
//
// Anyone who can write the install folder can change the journal, so reading it accepts only
// what an install writes: the install's own staging and set-aside folder names (their prefix
// and mkdtemp's six letters or digits), and per moved folder the spellings of one pack folder
// (kPackFolders, letter case aside) with the identity (device and inode) of the folder the
// install unpacked. Anything else refuses the whole journal.
//
// Threads: the functions touch only the files named; run them where the install runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SwapJournal {
  struct Folder {
    std::string old;      // the folder's spelling in the install folder before the swap ("" none)
    std::string fresh;    // the package's spelling in the staging folder ("" none)
    std::string spelled;  // the name the package's folder takes in the install folder
    uint64_t device = 0;  // the package's folder, while `fresh` is set
    uint64_t inode = 0;
  };
  std::string staging;  // the staging folder's name inside the install folder
  std::string aside;    // the folder the old folders are set aside in
  std::vector<Folder> folders;
};

inline constexpr char kStagingPrefix[] = ".res-staging-";
inline constexpr char kAsidePrefix[] = ".res-old-";
inline constexpr char kJournalName[] = ".res-swap";
inline constexpr char kJournalTemp[] = ".res-swap.new";

// Whether `name` is one an install gives its staging (set-aside) folder: the prefix followed by
// the six letters or digits mkdtemp puts in.
bool IsStagingName(const std::string& name);
bool IsAsideName(const std::string& name);

// Writes the journal into `folder` (through a temporary name, flushed); false when it could not.
bool WriteSwapJournal(const std::string& folder, const SwapJournal& journal);
// Reads the journal of `folder`; false when there is none or it is not one an install wrote.
bool ReadSwapJournal(const std::string& folder, SwapJournal* journal);
// Whether `folder` holds a journal (whatever it says).
bool HasSwapJournal(const std::string& folder);
void RemoveSwapJournal(const std::string& folder);
