// MemberItem: one user as the member panel and the private-mike viewer dialog list it. A plain
// value.
#pragma once

#include "platform/base/CString.h"

struct MemberItem {
  CString idText;
  CString nick;
  int checked = 0;  // 1: selected in a list with check marks
};
