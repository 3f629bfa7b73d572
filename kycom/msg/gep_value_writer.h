// Private to kycom/msg: writes the fields of one value after an element header.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kycom/msg/gep_codec_base.h"

namespace gep_codec_detail {

// Defined in gep_element_codec.h: a value may hold a run of whole elements.
template <class K>
int32_t write_element(uint8_t* out, int64_t cap, const typename K::type& value);

// Writes fields into exactly the room the sizer measured; limits are tested just before a field
// is written, and a failure leaves what was written so far. The first error stops every later
// field.
class ValueWriter {
 public:
  ValueWriter(uint8_t* p, int64_t cap) : p_(p), cap_(cap) {}
  bool ok() const { return err_ == 0; }
  int err() const { return err_; }
  int64_t pos() const { return pos_; }

  void u8(const uint8_t& v) {
    if (!room(1)) return;
    p_[pos_++] = v;
  }
  void u16(const uint16_t& v) {
    if (room(2)) pos_ += gep_write_u16(v, p_ + pos_);
  }
  void u32(const uint32_t& v) {
    if (room(4)) pos_ += gep_write_u32(v, p_ + pos_);
  }
  void i32(const int32_t& v) { u32(static_cast<uint32_t>(v)); }
  void i64(const int64_t& v) {
    if (room(8)) pos_ += gep_write_u64(static_cast<uint64_t>(v), p_ + pos_);
  }
  // Exactly 16 bytes, without prefix; any other size prints the field's text.
  void fixed16(const gep_bytes& v, const char* name, Fixed16 check) {
    if (!ok()) return;
    int size = static_cast<int>(v.size());
    if (size != 16) {
      print_fixed16(name, size, check);
      return fail(kInvalid);
    }
    if (!room(16)) return;
    std::copy(v.begin(), v.end(), p_ + pos_);
    pos_ += 16;
  }
  // limit 0: no limit; a limit counts UTF-16 units.
  void str(const gep_text& s, int limit, const char* name) {
    if (!ok()) return;
    if (limit > 0 && s.size() > static_cast<size_t>(limit)) {
      print_limit(name, static_cast<int64_t>(s.size()), limit);
      return fail(kInvalid);
    }
    int r = gep_codec_write_string(p_ + pos_, s, cap_ - pos_);
    if (r < 0) return fail(r);
    pos_ += r;
  }
  void bytes(const gep_bytes& b, int limit, const char* name) {
    if (!ok()) return;
    if (limit > 0 && b.size() > static_cast<size_t>(limit)) {
      print_limit(name, static_cast<int64_t>(b.size()), limit);
      return fail(kInvalid);
    }
    int r = gep_codec_write_length(static_cast<int64_t>(b.size()), p_ + pos_, cap_ - pos_);
    if (r < 0) return fail(r);
    pos_ += r;
    if (!room(static_cast<int64_t>(b.size()))) return;
    std::copy(b.begin(), b.end(), p_ + pos_);
    pos_ += static_cast<int64_t>(b.size());
  }
  template <class T>
  void list(const std::vector<T>& v) {
    if (!ok()) return;
    int r = gep_codec_write_length(static_cast<int64_t>(v.size()), p_ + pos_, cap_ - pos_);
    if (r < 0) return fail(r);
    pos_ += r;
    for (const T& item : v) {
      fields(*this, const_cast<T&>(item));
      if (!ok()) return;
    }
  }
  template <class K>
  void element_run(const std::vector<typename K::type>& v) {
    for (const auto& item : v) {
      if (!ok()) return;
      int32_t r = write_element<K>(p_ + pos_, cap_ - pos_, item);
      if (r < 0) return fail(r);
      pos_ += r;
    }
  }

 private:
  bool room(int64_t need) {
    if (!ok()) return false;
    if (cap_ - pos_ < need) {
      fail(kShort);
      return false;
    }
    return true;
  }
  void fail(int e) { err_ = e; }

  uint8_t* p_;
  int64_t cap_;
  int64_t pos_ = 0;
  int err_ = 0;
};

}  // namespace gep_codec_detail
