// The site-query datagram: "QJ", datagram length, plain length, then the snappy-compressed
// inner block (random filler, payload of elements, gap, 8-byte trailer with the payload length,
// the message type and the filler count). Used by kyudp and by the test peers that answer it.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t KYUDP_E_TRAILER = static_cast<int32_t>(0x8F000000u);
constexpr int32_t KYUDP_E_SHORT = static_cast<int32_t>(0x8F000002u);
constexpr int32_t KYUDP_E_LENGTH = static_cast<int32_t>(0x8F000003u);
constexpr int32_t KYUDP_E_DECODE = static_cast<int32_t>(0x8F000006u);
constexpr int32_t KYUDP_E_TYPE = static_cast<int32_t>(0x8F000007u);
constexpr int32_t KYUDP_E_FRAME = static_cast<int32_t>(0x8F000008u);  // bad magic or lengths

constexpr uint16_t KYUDP_QUERY_PORT = 3210;
// A query is built in one 1024-byte block; the client receives up to 1500 bytes, so an answer
// may be longer than any query.
constexpr int KYUDP_DATAGRAM_MAX = 1024;
constexpr int KYUDP_RECEIVE_MAX = 1500;
constexpr int KYUDP_ANSWER_MAX = KYUDP_RECEIVE_MAX;

// Builds a datagram of `type` around `payload` with `filler` (0..8) filler bytes; empty when the
// frame could exceed `max_datagram` bytes whatever the compression achieves.
std::vector<uint8_t> kyudp_frame_build(uint16_t type, const std::vector<uint8_t>& payload,
                                       int filler, int max_datagram = KYUDP_DATAGRAM_MAX);
// Opens a received datagram: 0 with its type and payload, or a KYUDP_E_* / GEP_E_* code.
int kyudp_frame_parse(const uint8_t* data, size_t length, uint16_t* type,
                      std::vector<uint8_t>* payload);
// A filler length 0..8 from the C library's rand(), whatever RAND_MAX is.
int kyudp_random_filler();

// The query hosts: a pattern with one %d (0, 1, 2) and the UDP port. The defaults come from the
// environment (PLINOVO_SITE_QUERY_HOSTS, PLINOVO_SITE_QUERY_PORT) when set. Null keeps the
// pattern, 0 the port.
void kyudp_set_query_hosts(const char* pattern, uint16_t port);
