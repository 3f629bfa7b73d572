// The chat kinds a flood bench can send, and what a line of each needs to reach a view as the
// site sends it: whispers and short messages are addressed to the own user (the room shows
// others' only to their two ends), horns carry the sender's room, temporary bulletins come from
// a member the room lists. Each kind's lines land in one view (an AppendHtml index), which a
// bench looks at to tell that the flood was shown. Header-only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kycom/msg/gep_msg_records.h"

namespace bench {

struct FloodKind {
  uint32_t kind;
  const char* name;
  int view;       // the AppendHtml index the kind's lines go to
  bool to_own;    // addressed to the own user
  bool has_room;  // a horn: the sender's room in items[0]
};

inline constexpr FloodKind kFloodKinds[] = {
    {0, "kind 0, public lines", 0, false, false},
    {1, "kind 1, whispers to the own user", 1, true, false},
    {2, "kind 2, small horns", 2, false, true},
    {3, "kind 3, temporary bulletins", 1, false, false},
    {4, "kind 4, horns", 2, false, true},
    {5, "kind 5, world horns", 2, false, true},
    {6, "kind 6, short messages to the own user", 3, true, false},
};
inline constexpr int kFloodKindCount = sizeof kFloodKinds / sizeof kFloodKinds[0];

// The kinds named by `text`: "all", or numbers 0-6 separated by commas ("0,2,6"). Empty when
// the text names anything else.
inline std::vector<uint32_t> ParseFloodKinds(const std::string& text) {
  std::vector<uint32_t> kinds;
  if (text == "all") {
    for (const FloodKind& k : kFloodKinds) kinds.push_back(k.kind);
    return kinds;
  }
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string part = text.substr(at, comma - at);
    if (part.size() != 1 || part[0] < '0' || part[0] >= '0' + kFloodKindCount) return {};
    kinds.push_back(static_cast<uint32_t>(part[0] - '0'));
    at = comma + 1;
  }
  return kinds;
}

// A line of `kind` with chat text `text` from member `from` (`nick`), addressed to `own` where
// the kind is.
inline gep_msg_272 FloodLine(uint32_t kind, int64_t from, const std::u16string& nick, int64_t own,
                             const std::u16string& text) {
  const FloodKind& k = kFloodKinds[kind];
  gep_msg_272 chat;
  chat.message.user_id = from;
  chat.message.mode = kind;
  chat.message.srcnick = nick;
  chat.message.message = text;
  chat.message.target_id = k.to_own ? own : 0;
  if (k.has_room) {
    gep_chat_item room;
    room.value1 = 77;
    room.text = u"欢乐大厅";
    chat.items.push_back(room);
    chat.extensions.push_back({u"roomtype", u"1"});
    chat.extensions.push_back({u"stampseal", u"0"});
    if (kind == 5) chat.extensions.push_back({u"src", u"id=1;name=本站;url=src"});
  }
  return chat;
}

}  // namespace bench
