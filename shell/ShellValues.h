// Process-wide values of the client: the server-address flag, one global text and the fixed
// palette of the skinned windows. The flag and the text are plain values for the user-interface
// thread (not locked); the palette is a constant table.
#pragma once

#include "platform/base/CString.h"
#include "platform/base/win_types.h"

void SetServerAddrFlag(int flag);
int GetServerAddrFlag();

// A null text sets the empty string.
void SetGlobalString(const WCHAR* text);
CString GetGlobalString();

// The colour of a palette index; black for indexes outside the table.
COLORREF GetTypeColor(int index);
