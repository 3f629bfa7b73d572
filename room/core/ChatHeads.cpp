/*
 * Turns the facts about one chat line into its HTML head by walking a table of conditions from the
 * top. BuildChatHead takes the table for the kind, stops at the first row whose five conditions
 * hold, turns that row's argument codes into values and formats them into its template. Row order
 * is therefore part of the logic: narrower rows must stand before the broader ones that would also
 * match. Nothing is kept between calls.
 */
#include "room/core/ChatHeads.h"

#include <vector>

#include "client/CheckedFormat.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"

namespace {

using A = ChatHeadArg;
constexpr int8_t kAny = -1;

// Takes no arguments, so its row has a count of 0.
constexpr WCHAR kGuestToEveryone[] =
    u"<font style=\"font-size:13px\" color=\"#0000FF\">神秘嘉宾 对 所有人 说：</font>";
// The placeholders take id, nickname, id in that order. The row passes kEmpty for the nickname
// because the input carries only the sender's, and this addressee was not found.
constexpr WCHAR kGuestWhispersTo[] =
    u"<font style=\"font-size:13px\" color=\"#DE00FF\">神秘嘉宾 对 <a "
    u"href=?userid=%d&nick=%s& class=\"rgb\">%d</a> 悄悄的说：</font>";
constexpr WCHAR kGuestSaysTo[] =
    u"<font style=\"font-size:13px\" color=\"#0090FF\">神秘嘉宾 对 %s 说：</font>";

//                  S     T     own   dst0  ownT  string
constexpr ChatHeadRow kPublicRows[] = {
    {0, kAny, 0, kAny, kAny, 0, nullptr, {}, 0},  // dropped
    {0, 0, 1, 1, kAny, 10298, nullptr, {}, 0},
    {0, 0, 1, 0, kAny, 10300, nullptr, {A::kDst, A::kEmpty, A::kDst}, 3},
    {0, 1, 1, kAny, 1, 10304, nullptr, {}, 0},
    {0, 1, 1, kAny, kAny, 10302, nullptr, {A::kTargetLink}, 1},
    {1, 0, 1, 1, kAny, 10298, nullptr, {}, 0},
    {1, 0, kAny, 1, kAny, 10305, nullptr, {A::kSenderLink}, 1},
    {1, 0, 1, 0, kAny, 10307, nullptr, {A::kDst, A::kEmpty, A::kDst}, 3},
    {1, 0, kAny, 0, kAny, 10306, nullptr, {A::kSenderLink, A::kDst, A::kEmpty, A::kDst}, 4},
    {1, 1, 1, kAny, 1, 10304, nullptr, {}, 0},
    {1, 1, kAny, kAny, 1, 10309, nullptr, {A::kSenderLink}, 1},
    {1, 1, 1, kAny, kAny, 10302, nullptr, {A::kTargetLink}, 1},
    {1, 1, kAny, kAny, kAny, 10308, nullptr, {A::kSenderLink, A::kTargetLink}, 2},
};

// Unlike the public table, this one has no dropping row: a sender who is not found and is not the
// own user gets one of the literals or a template filled from the record. The rows cover every
// combination of the conditions, so a whisper always finds a match; keep that when editing.
constexpr ChatHeadRow kWhisperRows[] = {
    {0, 0, 1, 1, kAny, 10298, nullptr, {}, 0},
    {0, 0, kAny, 1, kAny, 0, kGuestToEveryone, {}, 0},
    {0, 0, 1, 0, kAny, 10311, nullptr, {A::kDst, A::kEmpty, A::kDst}, 3},
    {0, 0, kAny, 0, kAny, 0, kGuestWhispersTo, {A::kDst, A::kEmpty, A::kDst}, 3},
    {0, 1, 1, kAny, 1, 10313, nullptr, {}, 0},
    {0, 1, kAny, kAny, 1, 10314, nullptr, {A::kSrc, A::kNickLink, A::kNickText, A::kSrc}, 4},
    {0, 1, 1, kAny, kAny, 10302, nullptr, {A::kTargetLink}, 1},
    {0, 1, kAny, kAny, kAny, 0, kGuestSaysTo, {A::kTargetLink}, 1},
    {1, 0, 1, 1, kAny, 10298, nullptr, {}, 0},
    {1, 0, kAny, 1, kAny, 10297, nullptr, {A::kSrc, A::kNickLink, A::kNickText, A::kSrc}, 4},
    {1, 0, 1, 0, kAny, 10311, nullptr, {A::kDst, A::kEmpty, A::kDst}, 3},
    {1,
     0,
     kAny,
     0,
     kAny,
     10310,
     nullptr,
     {A::kSrc, A::kNickLink, A::kNickText, A::kSrc, A::kDst, A::kEmpty, A::kDst},
     7},
    {1, 1, 1, kAny, 1, 10313, nullptr, {}, 0},
    {1, 1, kAny, kAny, 1, 10312, nullptr, {A::kSenderRed}, 1},
    {1, 1, 1, kAny, kAny, 10315, nullptr, {A::kTargetRed}, 1},
    {1, 1, kAny, kAny, kAny, 10308, nullptr, {A::kSenderLink, A::kTargetLink}, 2},
};

// The inner comparison makes 0 demand false: wanted 0 with actual false compares false to false
// and holds.
bool Holds(int8_t wanted, bool actual) { return wanted == kAny || (wanted == 1) == actual; }

bool Matches(const ChatHeadRow& row, const ChatHeadInput& in) {
  return Holds(row.senderFound, in.senderFound) && Holds(row.targetFound, in.targetFound) &&
         Holds(row.own, in.ownIsSender) && Holds(row.dstZero, in.dst == 0) &&
         Holds(row.ownIsTarget, in.ownIsTarget);
}

FormatArg ArgOf(ChatHeadArg arg, const ChatHeadInput& in) {
  switch (arg) {
    case A::kSrc:
      return FormatArg(in.src);
    case A::kDst:
      return FormatArg(in.dst);
    case A::kNickLink:
      return FormatArg(HtmlLinkValue(in.nick));
    case A::kNickText:
      // The same nickname as above, but escaped for visible text; swapping the two codes in a row
      // would apply the wrong escaping.
      return FormatArg(HtmlEscape(in.nick));
    case A::kEmpty:
      return FormatArg(CString());
    case A::kSenderLink:
      return FormatArg(in.senderLink);
    case A::kTargetLink:
      return FormatArg(in.targetLink);
    case A::kSenderRed:
      return FormatArg(in.senderRedLink);
    case A::kTargetRed:
      return FormatArg(in.targetRedLink);
  }
  return FormatArg(CString());
}

// FormatChecked takes a fixed list; the rows have up to seven arguments.
CString Fill(const CString& pattern, const std::vector<FormatArg>& a) {
  // The tables use 0 to 4 or 7 arguments. The default case reads a[0] to a[6], so a row with five
  // or six needs its own case first.
  switch (a.size()) {
    case 0:
      return FormatChecked(pattern, {});
    case 1:
      return FormatChecked(pattern, {a[0]});
    case 2:
      return FormatChecked(pattern, {a[0], a[1]});
    case 3:
      return FormatChecked(pattern, {a[0], a[1], a[2]});
    case 4:
      return FormatChecked(pattern, {a[0], a[1], a[2], a[3]});
    default:
      return FormatChecked(pattern, {a[0], a[1], a[2], a[3], a[4], a[5], a[6]});
  }
}

}  // namespace

std::span<const ChatHeadRow> ChatHeadRows(int kind) {
  if (kind == 0) return kPublicRows;
  if (kind == 1) return kWhisperRows;
  // An empty span makes the walk in BuildChatHead end at once, leaving row at -1 and shown false.
  return {};
}

ChatHead BuildChatHead(int kind, const ChatHeadInput& input) {
  ChatHead head;
  const std::span<const ChatHeadRow> rows = ChatHeadRows(kind);
  for (size_t i = 0; i < rows.size(); ++i) {
    const ChatHeadRow& row = rows[i];
    if (!Matches(row, input)) continue;
    // Set before the drop test, so a dropped line reports its row while an unknown kind keeps -1.
    head.row = static_cast<int>(i);
    if (row.stringId == 0 && row.literal == nullptr) return head;  // dropped
    const CString pattern = row.stringId != 0 ? LoadResString(row.stringId) : CString(row.literal);
    std::vector<FormatArg> args;
    for (uint8_t a = 0; a < row.argCount; ++a) args.push_back(ArgOf(row.args[a], input));
    head.html = Fill(pattern, args);
    head.shown = true;
    // Read from the row, not the input. A public line with both users found, sent by another to
    // the own user, passes row 9 (own must be 1) and matches row 10, giving true; a row with kAny
    // here gives false even when the input says the own user is the target.
    head.ownAddressed = row.ownIsTarget == 1;
    return head;
  }
  return head;
}
