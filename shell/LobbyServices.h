// What the shell and toolkit use of the main window: the number of the logged-in user. The
// main window stores it when the host message carrying the user number arrives; the crash
// handler reads it for its report. 0 until a number is stored. UI thread writes; reads from
// any thread see a whole value.
//
// The bitmap pool's accessor is Singleton<BitmapPool>::Instance() (shell/BitmapPool.h).
#pragma once

#include <cstdint>

int64_t GetLobbyUserIdx();
void SetLobbyUserIdx(int64_t user_idx);
