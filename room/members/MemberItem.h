// MemberItem: one user as the member panel and the private-mike viewer dialog list it. A plain
// value: copies share the pictures (shared references into the member image cache), so a copy
// held by a dialog keeps its pictures alive after the cache is emptied, and the picture names
// and tips of the badge table (the table's own texts, never copied per item).
#pragma once

#include <cstddef>
#include <memory>

#include "client/SharedText.h"
#include "platform/base/CString.h"

class CGifImage;
struct CachedMemberBitmap;

struct MemberItem {
  CString idText;     // at most 31 characters
  CString nick;       // at most 63 characters
  int checked = 0;    // 1: ticked in a list with check marks (kept third for brace lists)
  CString extraText;  // at most 63 characters
  SharedText badgePicture;
  SharedText micPicture;
  SharedText badgeTip;
  SharedText micTip;
  SharedText headPicture;
  SharedText badgeAnimation;
  int kind = 0;
  int badgeLevel = 0;
  int level = 0;
  int spare1 = 0;
  int roleValue = 0;
  int certified = 0;
  int managerRole = 0;  // 0 none, 1 manager, 2 temporary manager, 3 deputy, 4 owner, 5 agent
  int idleBadge = 0;
  int queueNumber = 0;  // 1.. in the mike queue, 0 not numbered
  int seal = 0;
  int micState = 0;
  int title = 0;  // 0 none, 2 major, 4 madam
  // Resolved when first drawn; null until then.
  std::shared_ptr<CachedMemberBitmap> badgeBitmap;
  std::shared_ptr<CachedMemberBitmap> micBitmap;
  std::shared_ptr<CachedMemberBitmap> headBitmap;
  std::shared_ptr<CGifImage> badgeImage;

  // A big room's panel makes thousands of items at once: past the first thousand they come
  // from prefaulted chunks.
  static void* operator new(size_t bytes);
  static void operator delete(void* item, size_t bytes);

  void ClearImages() {
    badgeBitmap.reset();
    micBitmap.reset();
    headBitmap.reset();
    badgeImage.reset();
  }
};
