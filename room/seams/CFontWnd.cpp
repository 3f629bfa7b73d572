/*
 * Turns layout and font changes into log entries; of the font, only lfHeight is recorded.
 */
#include "room/seams/CFontWnd.h"

#include <string>

CFontWnd::CFontWnd() = default;
CFontWnd::~CFontWnd() = default;

void CFontWnd::SetLayout(int layout) { LogCall("SetLayout " + std::to_string(layout)); }
void CFontWnd::SetFontInfo(const LOGFONTW& font) {
  LogCall("SetFontInfo " + std::to_string(font.lfHeight));
}
