// The heads of public chat (kind 0) and whisper (kind 1) lines: which of the string-table
// templates a line starts with, chosen by whether the sender and the addressed user are in the
// room, whether the own user sent it or is addressed, and whether it has a target. The two
// tables are data (ChatHeadRows); one walker picks the first matching row and fills the
// template, escaping each argument for where it goes: a nickname inside a link command through
// HtmlLinkValue, in text through HtmlEscape; ids are whole 64-bit numbers. Stateless.
#pragma once

#include <cstdint>
#include <span>

#include "platform/base/CString.h"
#include "platform/base/win_types.h"

// What a head is chosen by and filled with. The links are user links made by the room
// (BuildUserLinkHtml), already escaped.
struct ChatHeadInput {
  bool senderFound = false;
  bool targetFound = false;
  bool ownIsSender = false;
  bool ownIsTarget = false;
  int64_t src = 0;
  int64_t dst = 0;
  CString nick;  // the record's sender nickname, raw
  CString senderLink;
  CString targetLink;
  CString senderRedLink;
  CString targetRedLink;
};

enum class ChatHeadArg : uint8_t {
  kSrc,         // the sender's id
  kDst,         // the addressed id
  kNickLink,    // the nickname inside a link command
  kNickText,    // the nickname as text
  kEmpty,       // an empty text
  kSenderLink,  // link(S)
  kTargetLink,  // link(T)
  kSenderRed,   // red link(S)
  kTargetRed,   // red link(T)
};

// -1 any, 0 must not hold, 1 must hold.
struct ChatHeadRow {
  int8_t senderFound;
  int8_t targetFound;
  int8_t own;
  int8_t dstZero;
  int8_t ownIsTarget;
  UINT stringId;         // 0: `literal` (or no line when that is null too)
  const WCHAR* literal;  // a template that has no string-table entry
  ChatHeadArg args[7];
  uint8_t argCount;
};

struct ChatHead {
  bool shown = false;         // false: the line is dropped
  bool ownAddressed = false;  // the row is one where the own user is addressed
  int row = -1;               // the row of the table that matched
  CString html;
};

std::span<const ChatHeadRow> ChatHeadRows(int kind);
// The head of a kind 0 or 1 line; not shown for other kinds or when no row matches.
ChatHead BuildChatHead(int kind, const ChatHeadInput& input);
