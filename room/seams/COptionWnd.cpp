/*
 * Logs the strip's button and group changes; a shown group 2 reads "ShowPart 2 1".
 */
#include "room/seams/COptionWnd.h"

#include <string>

COptionWnd::COptionWnd() = default;
COptionWnd::~COptionWnd() = default;

void COptionWnd::SetMicButton(int state) { LogCall("SetMicButton " + std::to_string(state)); }
void COptionWnd::ShowPart(int group, bool show) {
  LogCall("ShowPart " + std::to_string(group) + " " + std::to_string(show ? 1 : 0));
}

// Reports failure without making a window, so HasWindow stays false.
BOOL COptionWnd::Create(CWnd*, UINT) { return FALSE; }
