// The pictures of the room's chat tools: the font bar's buttons, the emoticon picker's page
// buttons and tabs, and the tool bar's buttons, two-state switches and background. Rows of
// the skin table refer to these.
#pragma once

#include "platform/gdi/gdi.h"

namespace skingen {

// Four-state strips of small square buttons, each with its own glyph.
void DrawFontBoldStrip(HDC dc, int width, int height);
void DrawFontItalicStrip(HDC dc, int width, int height);
void DrawFontUnderlineStrip(HDC dc, int width, int height);
void DrawFontColorStrip(HDC dc, int width, int height);
void DrawSmallCloseStrip(HDC dc, int width, int height);
void DrawToolFontStrip(HDC dc, int width, int height);
void DrawToolFaceStrip(HDC dc, int width, int height);
void DrawToolColorWordStrip(HDC dc, int width, int height);
void DrawToolHornStrip(HDC dc, int width, int height);
void DrawToolBulletinStrip(HDC dc, int width, int height);
void DrawToolOptionStrip(HDC dc, int width, int height);
void DrawToolClearStrip(HDC dc, int width, int height);
void DrawToolLuckyStrip(HDC dc, int width, int height);
void DrawToolSealStrip(HDC dc, int width, int height);
void DrawToolMessageStrip(HDC dc, int width, int height);
// The picker's page buttons ("上一页", "下一页") and its group tab.
void DrawPrevPageStrip(HDC dc, int width, int height);
void DrawNextPageStrip(HDC dc, int width, int height);
void DrawFaceTabStrip(HDC dc, int width, int height);
// Two-state switches: the left half off, the right half on.
void DrawPrivateChatSwitch(HDC dc, int width, int height);
void DrawQuickReplySwitch(HDC dc, int width, int height);
// The tool bar's background column, stretched across the bar.
void DrawToolBarBack(HDC dc, int width, int height);

}  // namespace skingen
