// HeadImageTable: the avatar groups of the skin's "imageheader.xml": group number -> the
// picture number texts of the group, in file order. A group that appears twice keeps its
// first list. A missing or damaged file gives an empty table.
#pragma once

#include <map>
#include <vector>

#include "platform/base/CString.h"

class HeadImageTable {
 public:
  // Replaces the table with the file's groups; false when the file cannot be read.
  bool Load(const CString& path);
  // The first picture text, in group and file order, that reads as `number`; empty when none.
  CString FindPicture(int number) const;
  const std::map<int, std::vector<CString>>& groups() const { return groups_; }

 private:
  std::map<int, std::vector<CString>> groups_;
};
