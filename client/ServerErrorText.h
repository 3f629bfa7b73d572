// The text of a failed server answer, as the lobby and the room show it.
#pragma once

#include <cstdint>

#include "platform/base/CString.h"

// The result-code table's row, else string 10052 filled with the code in hexadecimal.
CString LobbyErrorText(int32_t result);
