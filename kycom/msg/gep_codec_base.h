// Private to kycom/msg: what every piece of the element and body codec shares — the error
// results, the one printed text of a limit violation and the two checks of a 16-byte field.
//
// The codec is split by job:
//   gep_value_sizer.h    exact wire size of a value; the smallest size of a list item
//   gep_value_reader.h   reads a value's fields, bounded by the bytes left in the body
//   gep_value_writer.h   writes a value's fields, testing limits before each one
//   gep_value_fields.h   the wire order of every structured value: `fields(V&, T&)`
//   gep_element_kinds.h  the element kinds: tag, printed name, value type, value description
//   gep_element_codec.h  one element: header, length checks, value
//   gep_body_visitors.h  the body rules: single, repeated, at-most-one fields and byte runs
//   gep_body_ops.h       the body operations of one record, from its `body(B&, R&)`
// gep_msg_bodies.h holds the body description of every payload record.
//
// Results follow the codec convention of gep_codec.h. Diagnostics of limits and missing elements
// go to the standard output, as the protocol's tools expect. No state; any thread.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kycom/gep/gep_codec.h"
#include "kycom/msg/gep_msg_records.h"

namespace gep_codec_detail {

constexpr int kShort = GEP_CODEC_E_SHORT;
constexpr int kInvalid = GEP_CODEC_E_INVALID;

// The text of a string, byte string, list or byte run over its limit; `size` is what the value
// holds (UTF-16 units for a text).
inline void print_limit(const char* name, int64_t size, int limit) {
  std::printf("member %s size %d > %d\n", name, static_cast<int>(size), limit);
}

// How a 16-byte field is checked when written. Two families of texts exist in the protocol's
// tools: "!= 16" (kExact) and the pair "> 16" / "< 16" (kSplit). Readers take 16 bytes either way.
enum class Fixed16 { kExact, kSplit };

inline void print_fixed16(const char* name, int size, Fixed16 check) {
  if (check == Fixed16::kExact)
    std::printf("member %s size %d != 16\n", name, size);
  else
    std::printf("member %s size %d %s 16\n", name, size, size > 16 ? ">" : "<");
}

}  // namespace gep_codec_detail
