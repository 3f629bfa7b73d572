// Fixed system metrics and colours of the virtual screen: every machine renders the same, so
// that pixel tests hold. The presenting layer may set the real screen size.
#pragma once

#include "platform/wnd/wnd_structs.h"
#include "platform/wnd/wnd_styles.h"

int GetSystemMetrics(int index);
BOOL SystemParametersInfoW(UINT action, UINT uparam, PVOID pparam, UINT winini);
DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);

namespace platform::wnd {
// Screen size (default 1920 x 1080) and the height of the task bar at its bottom (default
// 40), which the work area leaves out.
void SetScreenSize(int width, int height, int taskbar_height = 40);
RECT WorkArea();
}  // namespace platform::wnd
