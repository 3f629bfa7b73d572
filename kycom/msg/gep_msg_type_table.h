// The message types of the protocol: for each type its payload record, whether the library has a
// receive procedure for it (In), whether it has a send procedure (Out), and the compression its
// request poster asks for. The receive and send dispatch switches, the per-type procedure
// families and the deliverers are all generated from this one table.
//
// Roles follow the parity of the type: an even type is a request (or a notification the server
// sends as a request), its answer is type + 1 and starts with a result element. The client sends
// 63 request types and one answer, 271 (to the server's request 270).
//
// Four request types can be sent but have no receive procedure for their answer type: 0, 1282,
// 1284 and 65534. Neither their answer nor their time-out ever reaches the message callback:
// the receive dispatch refuses the answer type (the session logs the refusal) and the time-out
// is dropped the same way. Callers must not wait for an answer to these.
#pragma once

#include <cstdint>

#include "kycom/msg/gep_msg_records.h"

// Compression a request poster asks for.
constexpr uint16_t GEP_MSG_COMPRESS_AUTO = 0xFFFF;
constexpr uint16_t GEP_MSG_COMPRESS_BZIP2 = 1;

// X(type, record suffix, receivable, sendable, compression request)
#define GEP_MSG_TYPES(X)                                   \
  X(0, empty, 0, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(16, 16, 0, 1, GEP_MSG_COMPRESS_BZIP2)                   \
  X(17, 17, 1, 0, GEP_MSG_COMPRESS_AUTO)                    \
  X(18, 18, 0, 1, GEP_MSG_COMPRESS_AUTO)                    \
  X(19, 19, 1, 0, GEP_MSG_COMPRESS_AUTO)                    \
  X(20, 20, 0, 1, GEP_MSG_COMPRESS_AUTO)                    \
  X(21, 19, 1, 0, GEP_MSG_COMPRESS_AUTO)                    \
  X(22, 22, 0, 1, GEP_MSG_COMPRESS_AUTO)                    \
  X(23, result, 1, 0, GEP_MSG_COMPRESS_AUTO)                \
  X(24, 24, 0, 1, GEP_MSG_COMPRESS_AUTO)                    \
  X(25, result, 1, 0, GEP_MSG_COMPRESS_AUTO)                \
  X(26, 26, 0, 1, GEP_MSG_COMPRESS_AUTO)                    \
  X(27, result, 1, 0, GEP_MSG_COMPRESS_AUTO)                \
  X(28, empty, 0, 1, GEP_MSG_COMPRESS_AUTO)                 \
  X(29, 29, 1, 0, GEP_MSG_COMPRESS_AUTO)                    \
  X(32, 32, 1, 0, GEP_MSG_COMPRESS_AUTO)                    \
  X(34, empty, 0, 1, GEP_MSG_COMPRESS_AUTO)                 \
  X(35, 35, 1, 0, GEP_MSG_COMPRESS_AUTO)                    \
  X(36, 36, 0, 1, GEP_MSG_COMPRESS_AUTO)                    \
  X(37, 37, 1, 0, GEP_MSG_COMPRESS_AUTO)                    \
  X(38, 38, 0, 1, GEP_MSG_COMPRESS_AUTO)                    \
  X(39, 39, 1, 0, GEP_MSG_COMPRESS_AUTO)                    \
  X(40, 40, 0, 1, GEP_MSG_COMPRESS_AUTO)                    \
  X(41, 41, 1, 0, GEP_MSG_COMPRESS_AUTO)                    \
  X(42, 42, 0, 1, GEP_MSG_COMPRESS_AUTO)                    \
  X(43, result, 1, 0, GEP_MSG_COMPRESS_AUTO)                \
  X(44, empty, 0, 1, GEP_MSG_COMPRESS_AUTO)                 \
  X(45, 45, 1, 0, GEP_MSG_COMPRESS_AUTO)                    \
  X(128, 128, 0, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(129, 129, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(256, 256, 0, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(257, 257, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(258, 258, 0, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(259, 259, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(260, 260, 0, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(261, 261, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(262, 262, 0, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(263, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(264, 264, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(265, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(266, 266, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(267, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(268, 266, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(269, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(270, 270, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(271, result, 0, 1, GEP_MSG_COMPRESS_AUTO)               \
  X(272, 272, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(273, 273, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(274, 274, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(275, 273, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(276, 276, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(278, 278, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(279, 279, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(280, 280, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(281, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(282, 282, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(283, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(284, 284, 0, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(285, 285, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(286, 286, 0, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(287, 287, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(288, 266, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(289, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(290, 290, 0, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(291, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(292, 292, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(293, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(294, 266, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(295, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(296, 296, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(298, 298, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(299, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(300, 300, 0, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(301, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(302, 302, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(303, 303, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(304, 280, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(305, 305, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(306, 306, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(307, 307, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(308, 308, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(309, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(310, 310, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(311, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(312, 312, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(313, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(314, 314, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(315, 315, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(316, 316, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(317, 317, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(318, 317, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(319, 317, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(320, 316, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(321, 317, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(322, 322, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(323, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(324, 324, 0, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(325, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(326, 326, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(327, 279, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(328, 328, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(329, 329, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(330, 330, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(331, result, 1, 0, GEP_MSG_COMPRESS_AUTO)               \
  X(332, 332, 0, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(333, 45, 1, 0, GEP_MSG_COMPRESS_AUTO)                   \
  X(334, 334, 0, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(335, 335, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(336, 336, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(337, 337, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(338, 338, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(339, 339, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(340, 340, 0, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(341, 341, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(342, 342, 1, 1, GEP_MSG_COMPRESS_AUTO)                  \
  X(343, 279, 1, 0, GEP_MSG_COMPRESS_AUTO)                  \
  X(1280, 1280, 0, 1, GEP_MSG_COMPRESS_AUTO)                \
  X(1281, 1281, 1, 0, GEP_MSG_COMPRESS_AUTO)                \
  X(1282, 1282, 1, 1, GEP_MSG_COMPRESS_AUTO)                \
  X(1284, 1284, 1, 1, GEP_MSG_COMPRESS_AUTO)                \
  X(1286, 1286, 1, 1, GEP_MSG_COMPRESS_AUTO)                \
  X(1287, result, 1, 0, GEP_MSG_COMPRESS_AUTO)              \
  X(1288, 280, 1, 1, GEP_MSG_COMPRESS_AUTO)                 \
  X(1289, result, 1, 0, GEP_MSG_COMPRESS_AUTO)              \
  X(1290, 1290, 1, 1, GEP_MSG_COMPRESS_AUTO)                \
  X(1291, result, 1, 0, GEP_MSG_COMPRESS_AUTO)              \
  X(65534, empty, 0, 1, GEP_MSG_COMPRESS_AUTO)

// Compile-time facts of one type; only the types of the table have a specialisation.
template <uint16_t N>
struct gep_msg_type;

#define GEP_MSG_TYPE_TRAITS(N, R, IN, OUT, COMPRESS)    \
  template <>                                          \
  struct gep_msg_type<N> {                             \
    using record = gep_msg_##R;                        \
    static constexpr bool receivable = IN;             \
    static constexpr bool sendable = OUT;              \
    static constexpr uint16_t compress = COMPRESS;     \
  };
GEP_MSG_TYPES(GEP_MSG_TYPE_TRAITS)
#undef GEP_MSG_TYPE_TRAITS

// Run-time view of the table, for tests, logs and the server side.
struct gep_msg_type_info {
  uint16_t type;
  bool receivable;
  bool sendable;
  uint16_t compress;
  const char* record;  // "gep_msg_17"
};

namespace gep_msg_table_detail {
#define GEP_MSG_TYPE_INFO(N, R, IN, OUT, COMPRESS) {N, IN, OUT, COMPRESS, "gep_msg_" #R},
inline constexpr gep_msg_type_info kTypes[] = {GEP_MSG_TYPES(GEP_MSG_TYPE_INFO)};
#undef GEP_MSG_TYPE_INFO

constexpr int count_if(bool in, bool out, int parity) {
  int n = 0;
  for (const auto& t : kTypes)
    if ((!in || t.receivable) && (!out || t.sendable) && (parity < 0 || (t.type & 1) == parity))
      ++n;
  return n;
}

// Index of a type in the table, or -1. (Indexes, not pointers: pointer tests are not constant
// expressions under the sanitizers.)
constexpr int index_of(uint32_t type) {
  for (int i = 0; i < static_cast<int>(sizeof(kTypes) / sizeof(kTypes[0])); ++i)
    if (kTypes[i].type == type) return i;
  return -1;
}

// Every receivable answer answers a sendable request.
constexpr bool answers_have_requests() {
  for (const auto& t : kTypes) {
    if (!(t.receivable && (t.type & 1))) continue;
    const int request = index_of(t.type - 1u);
    if (request < 0 || !kTypes[request].sendable) return false;
  }
  return true;
}

// Sendable requests whose answer type has no receive procedure.
constexpr int requests_without_answer() {
  int n = 0;
  for (const auto& t : kTypes) {
    if (!t.sendable || (t.type & 1)) continue;
    const int answer = index_of(t.type + 1u);
    if (answer < 0 || !kTypes[answer].receivable) ++n;
  }
  return n;
}
}  // namespace gep_msg_table_detail

inline constexpr int GEP_MSG_TYPE_COUNT =
    static_cast<int>(sizeof(gep_msg_table_detail::kTypes) / sizeof(gep_msg_type_info));
static_assert(GEP_MSG_TYPE_COUNT == 127, "the protocol knows 127 message types");
static_assert(gep_msg_table_detail::count_if(true, false, -1) == 97, "97 receivable types");
static_assert(gep_msg_table_detail::count_if(true, false, 1) == 59, "59 receivable answers");
static_assert(gep_msg_table_detail::count_if(true, false, 0) == 38, "38 receivable even types");
static_assert(gep_msg_table_detail::count_if(false, true, -1) == 64, "64 sendable types");
static_assert(gep_msg_table_detail::count_if(false, true, 1) == 1, "271 is the only sent answer");
static_assert(gep_msg_table_detail::count_if(true, true, -1) == 34, "34 types go both ways");
static_assert(gep_msg_table_detail::answers_have_requests(), "an answer without its request");
static_assert(gep_msg_table_detail::requests_without_answer() == 4, "0, 1282, 1284, 65534");

// The table entry of a type, or nullptr for a type the protocol does not know.
inline const gep_msg_type_info* gep_msg_find_type(uint32_t type) {
  const int i = gep_msg_table_detail::index_of(type);
  return i < 0 ? nullptr : &gep_msg_table_detail::kTypes[i];
}
