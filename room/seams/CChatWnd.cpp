/*
 * Logs the input strip's calls as text, with the face index placed before the face name.
 */
#include "room/seams/CChatWnd.h"

#include <string>

CChatWnd::CChatWnd() = default;
CChatWnd::~CChatWnd() = default;

void CChatWnd::InsertFace(const CString& face, int index) {
  LogCall("InsertFace " + std::to_string(index) + " " + Utf8(face));
}
// Only the height is logged, so two fonts differing in face name alone give equal entries.
void CChatWnd::SetInputFont(const LOGFONTW& font) {
  LogCall("SetInputFont " + std::to_string(font.lfHeight));
}
void CChatWnd::SetInputColor(COLORREF color) { LogCall("SetInputColor " + std::to_string(color)); }
