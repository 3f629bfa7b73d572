// Private to kycom/msg: one element — a 16-bit tag, a 32-bit length and the value — read,
// written and measured for an element kind K of gep_element_kinds.h.
#pragma once

#include <cstdint>

#include "kycom/msg/gep_codec_base.h"
#include "kycom/msg/gep_value_reader.h"
#include "kycom/msg/gep_value_sizer.h"
#include "kycom/msg/gep_value_writer.h"

namespace gep_codec_detail {

// 0 when the element at p has another tag (nothing consumed, `out` untouched); otherwise 6 + its
// length, or an error. The length may not run past the n bytes left; the value's fields are
// bounded by those bytes too and may not use more than the length. Bytes of the value beyond
// its fields are skipped, so a newer peer's longer element of a known kind is accepted.
template <class K>
int32_t read_element(const uint8_t* p, int64_t n, typename K::type& out) {
  if (n < 2) return kShort;
  uint16_t tag = 0;
  gep_read_u16(p, &tag);
  if (tag != K::tag) return 0;
  uint32_t length = 0;
  if (gep_read_u32_checked(p + 2, &length, n - 2) < 0) return kShort;
  if (static_cast<int32_t>(length) < 0 || static_cast<int64_t>(length) > n - 6) return kInvalid;
  ValueReader r(p + 6, n - 6);
  K::value(r, out);
  if (!r.ok()) return r.err();
  if (r.used() > static_cast<int64_t>(length)) return kInvalid;
  return 6 + static_cast<int32_t>(length);
}

// 6 bytes of header plus the value's exact size.
template <class K>
int64_t element_size(const typename K::type& value) {
  ValueSizer s;
  K::value(s, const_cast<typename K::type&>(value));
  return 6 + s.size;
}

// 6 + the value size written, or an error: -0xffff with nothing written when the room is short,
// or the value's first error (what was written so far stays).
template <class K>
int32_t write_element(uint8_t* out, int64_t cap, const typename K::type& value) {
  int64_t size = element_size<K>(value) - 6;
  if (out == nullptr || cap < 2 || cap < 6 + size) return kShort;
  if (size > 0x7fffffff - 6) return kInvalid;
  gep_write_u16(K::tag, out);
  gep_write_u32(static_cast<uint32_t>(size), out + 2);
  ValueWriter w(out + 6, size);
  K::value(w, const_cast<typename K::type&>(value));
  if (!w.ok()) return w.err();
  return 6 + static_cast<int32_t>(size);
}

}  // namespace gep_codec_detail
