// Result codes of the gep layer (negative as signed 32-bit values).
#pragma once

#include <cstdint>

constexpr int32_t GEP_E_SEND_REFUSED = static_cast<int32_t>(0x81020000u);
constexpr int32_t GEP_E_ENCODE = static_cast<int32_t>(0x81020001u);
constexpr int32_t GEP_E_DECODE = static_cast<int32_t>(0x81020002u);
constexpr int32_t GEP_E_NO_CONNECTION = static_cast<int32_t>(0x81020004u);
constexpr int32_t GEP_E_NO_MEMORY = static_cast<int32_t>(0x81020008u);
constexpr int32_t GEP_E_COMPRESS_FLAG = static_cast<int32_t>(0x81020009u);
constexpr int32_t GEP_E_LENGTH_MISMATCH = static_cast<int32_t>(0x8102000Eu);
constexpr int32_t GEP_E_SHORT_BODY = static_cast<int32_t>(0x8102000Fu);
constexpr int32_t GEP_E_DECOMPRESS = static_cast<int32_t>(0x81020010u);
// The message would be over GEP_MAX_MESSAGE: refused before anything is sent, since the peer
// would drop it and the request would end only at its time-out.
constexpr int32_t GEP_E_TOO_LARGE = static_cast<int32_t>(0x81020011u);

// Compress flags of the header.
constexpr uint16_t GEP_COMPRESS_NONE = 0;
constexpr uint16_t GEP_COMPRESS_BZIP2 = 1;
constexpr uint16_t GEP_COMPRESS_PLAIN = 2;
constexpr uint16_t GEP_COMPRESS_SNAPPY = 3;
constexpr uint16_t GEP_COMPRESS_AUTO = 0xFFFF;  // a sender's request; never on the wire
// Bodies up to this size go out uncompressed under GEP_COMPRESS_AUTO.
constexpr int32_t GEP_AUTO_COMPRESS_THRESHOLD = 4096;

constexpr int GEP_ANSWER_TIMEOUT_SECONDS = 30;
constexpr uint16_t GEP_MSG_KEEPALIVE = 28;
