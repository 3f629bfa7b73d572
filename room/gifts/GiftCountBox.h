// The gift count boxes of the room (gift panel, greeting gift, group gift): a drop-down combo
// with an edit field, skinned with the arrow strip and chat colour 14, 105 pixels wide when
// dropped, offering the lucky counts with their phrases, the first ("1") selected.
#pragma once

#include "platform/base/CString.h"
#include "ui/CComBoxEx.h"

constexpr int kGiftCountDropWidth = 105;
// Pixels a dropped row adds to its line of text, half above and half below.
constexpr int kCountRowPadding = 4;
// The style the boxes are created with: an edit field, items drawn by CComBoxEx.
constexpr DWORD kGiftCountBoxStyle =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;

// Skins a created box with `arrow` (the arrow strip's path) and fills the presets.
void SetUpGiftCountBox(CComBoxEx& box, const CString& arrow);
// Gives a created (already skinned) box the selection height 14, the dropped width and the
// presets, and selects "1".
void FillCountBox(CComBoxEx& box);
