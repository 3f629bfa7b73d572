// The quick-phrase menu of the chat input strip and of the horn dialog: one item per phrase
// (its index is the command id), a separator when there are phrases, and "自定义编辑语句"
// (string 10364) that opens the phrase editor. UI thread only.
#pragma once

#include "platform/base/CString.h"
#include "platform/wnd/CWnd.h"
#include "room/chat/PhraseFile.h"

constexpr UINT kPhraseSeparatorId = 0xFFFE;
constexpr UINT kPhraseEditorId = 0xFFFF;

// A phrase as the menu shows it: whole up to 13 characters, else its first 13 and "...".
CString PhraseMenuLabel(const CString& text);
// Tracks the menu at the cursor for `owner` and returns the chosen command (0 when
// dismissed). Phrases whose index cannot be a command of their own (0 or less, or one of the
// two fixed ids and above) are left out.
UINT TrackPhraseMenu(const PhraseMap& phrases, CWnd* owner);
