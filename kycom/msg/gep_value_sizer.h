// Private to kycom/msg: the exact wire size of a value, and from it the smallest wire size of a
// list item. The sizer checks no limit: the encoder does.
#pragma once

#include <cstdint>
#include <vector>

#include "kycom/msg/gep_codec_base.h"

namespace gep_codec_detail {

// Defined in gep_element_codec.h: a value may hold a run of whole elements.
template <class K>
int64_t element_size(const typename K::type& value);

// Measures what ValueWriter writes for the same value: strings count their UTF-8 bytes with the
// same conversion, prefixes are 1 byte below 255 and 5 from there.
class ValueSizer {
 public:
  int64_t size = 0;
  void u8(const uint8_t&) { size += 1; }
  void u16(const uint16_t&) { size += 2; }
  void u32(const uint32_t&) { size += 4; }
  void i32(const int32_t&) { size += 4; }
  void i64(const int64_t&) { size += 8; }
  void fixed16(const gep_bytes&, const char*, Fixed16) { size += 16; }
  void str(const gep_text& s, int, const char*) { size += gep_codec_string_size(s); }
  void bytes(const gep_bytes& b, int, const char*) {
    size += gep_codec_length_size(static_cast<int64_t>(b.size())) + static_cast<int64_t>(b.size());
  }
  template <class T>
  void list(const std::vector<T>& v) {
    size += gep_codec_length_size(static_cast<int64_t>(v.size()));
    for (const T& item : v) fields(*this, const_cast<T&>(item));
  }
  template <class K>
  void element_run(const std::vector<typename K::type>& v) {
    for (const auto& item : v) size += element_size<K>(item);
  }
};

// Smallest wire size of a list item: what an empty item takes (every string empty, every inner
// list without items). A count prefix is refused when that many such items cannot fit in the
// bytes left, before anything is allocated for them.
template <class T>
int min_wire_size() {
  static const int size = [] {
    ValueSizer s;
    T item{};
    fields(s, item);
    return static_cast<int>(s.size);
  }();
  return size;
}

}  // namespace gep_codec_detail
