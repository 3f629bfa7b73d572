// ServerEntry: one candidate server of a connection (lobby or room): where to connect and how
// the last attempt went. A plain value; a heap copy travels in the room hand-over message and
// is owned by whoever the message reaches last.
#pragma once

#include <cstdint>

#include "platform/base/CString.h"

struct ServerEntry {
  uint8_t status = 0;  // 0 usable, 255 the last connection attempt failed
  uint8_t id = 0;      // the server's line (network) number
  uint16_t port = 0;
  CString host;  // host name or dotted IPv4 address
};
