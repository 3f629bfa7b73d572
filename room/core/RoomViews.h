// The room's chat views: the page header every view starts from, which views a notice line
// goes to, and the time stamps of chat lines.
#pragma once

#include <cstdint>

#include "platform/base/CString.h"

// The first write of every cleared view (and of the banner): the page's styles, among them the
// classes gry, blue, red, red1, rgb and rgb1 of the line templates.
extern const char16_t kRoomPageHeader[];

// The AppendHtml indexes a WM_ROOM_NOTICE_TEXT line goes to, as bits (1 << index): wParam 0
// public unless blocked, 1 private unless blocked, 2 broadcast, 3 public, 4 side pane, 5 public
// and private (each unless blocked); any other wParam none.
unsigned NoticeViewsOf(uintptr_t wparam, bool publicBlocked, bool privateBlocked);

// `seconds` since 1970 as local time through a strftime `format` ("(%H:%M:%S)"); empty when
// the time cannot be converted or the text would not fit 128 characters.
CString FormatChatTime(int64_t seconds, const char* format);

// The stamp formats of chat lines: the clock alone, and month, day and minute of site notices.
inline constexpr char kClockTimeFormat[] = "(%H:%M:%S)";
inline constexpr char kShortTimeFormat[] = "(%m.%d %H:%M)";

// The group a gift or world prop was given to (target type 4, 8, 16 or 32); empty otherwise.
CString GroupText(int64_t type);
