// GiftSendRules: what the gift dialogs accept before anything goes to the room: the count a
// user typed, the greeting's length and the line that refuses a bad count.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/base/CString.h"
#include "room/gifts/GiftCatalogue.h"

// The greeting edits announce 20 characters; the record's field would hold 47.
constexpr int kGiftGreetingLimit = 20;

// The system line shown when a count is not a number from 1 to 2^31-1.
constexpr char16_t kGiftCountRefusedLine[] =
    u"<dt><font style=\"font-size:13px\">【系统消息】: "
    u"赠送数量必须是大于0的数字！</font></dt>";

// The count in a count box's text, or 0 when it is not a count a gift record can carry: empty,
// anything but digits (surrounding blanks aside; "520abc" is no count), below 1 or above
// 2^31-1.
inline int32_t GiftCountOf(const CString& text) {
  CString trimmed = text;
  trimmed.Trim();
  if (trimmed.IsEmpty()) return 0;
  for (int i = 0; i < trimmed.GetLength(); ++i)
    if (trimmed[i] < u'0' || trimmed[i] > u'9') return 0;
  const int64_t count = GiftNumber64(trimmed);
  if (count < 1 || count > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(count);
}
