#include "shell/FaceFileCache.h"

#include "platform/base/file.h"
#include "platform/base/tick_clock.h"

namespace {

std::u16string FoldedName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return folded;
}

}  // namespace

bool FaceFileCache::Exists(const CString& path) {
  const std::u16string_view text = path.view();
  const size_t cut = text.find_last_of(u"\\/");
  const std::u16string_view name = cut == text.npos ? text : text.substr(cut + 1);
  if (name.empty()) return false;  // a folder's path, or none
  // A name right after the first separator is in the root folder, not in the current one.
  const std::u16string_view folder =
      cut == text.npos ? std::u16string_view() : text.substr(0, cut == 0 ? 1 : cut);
  return Listing(folder).files.count(FoldedName(name)) != 0;
}

FaceFileCache::Folder& FaceFileCache::Listing(std::u16string_view folder) {
  const uint64_t now = GetTickCount64();
  auto found = folders_.find(std::u16string(folder));
  if (found != folders_.end() && now - found->second.listed_at < kRelistMs) return found->second;
  if (found == folders_.end()) {
    if (folders_.size() >= kMostFolders) folders_.clear();
    found = folders_.emplace(std::u16string(folder), Folder{}).first;
  }
  Folder& listing = found->second;
  listing.files.clear();
  listing.listed_at = now;
  ++listings_;
  // "\*" of the folder as written ("." when the path had none; "\" alone is the root).
  const std::u16string pattern =
      (folder.empty() ? std::u16string(u".") : std::u16string(folder)) + u"\\*";
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return listing;  // no such folder, or nothing in it
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      listing.files.insert(FoldedName(entry.cFileName));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return listing;
}
