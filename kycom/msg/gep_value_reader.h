// Private to kycom/msg: reads the fields of one value from the bytes after an element header.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kycom/msg/gep_codec_base.h"
#include "kycom/msg/gep_value_sizer.h"

namespace gep_codec_detail {

// Defined in gep_element_codec.h: a value may hold a run of whole elements.
template <class K>
int32_t read_element(const uint8_t* p, int64_t n, typename K::type& out);

// Reads fields from p with n bytes left. Each field is bounded by the bytes left in the body, not
// by the element's length: the caller compares what was used with that length afterwards. The
// first error stops every later field.
class ValueReader {
 public:
  ValueReader(const uint8_t* p, int64_t n) : p_(p), n_(n) {}
  bool ok() const { return err_ == 0; }
  int err() const { return err_; }
  int64_t used() const { return used_; }

  void u8(uint8_t& v) {
    if (!ok()) return;
    if (left() < 1) return fail(kShort);
    v = p_[used_];
    used_ += 1;
  }
  // The integer readers are inlined here: a 1,000-user list reads tens of thousands of them.
  void u16(uint16_t& v) {
    if (!ok()) return;
    if (left() < 2) return fail(kShort);
    const uint8_t* q = cur();
    v = static_cast<uint16_t>((q[0] << 8) | q[1]);
    used_ += 2;
  }
  void u32(uint32_t& v) {
    if (!ok()) return;
    if (left() < 4) return fail(kShort);
    v = be32(cur());
    used_ += 4;
  }
  void i32(int32_t& v) {
    uint32_t u = 0;
    u32(u);
    if (ok()) v = static_cast<int32_t>(u);
  }
  void i64(int64_t& v) {
    if (!ok()) return;
    if (left() < 8) return fail(kShort);
    const uint8_t* q = cur();
    v = static_cast<int64_t>((uint64_t{be32(q)} << 32) | be32(q + 4));
    used_ += 8;
  }
  void fixed16(gep_bytes& v, const char*, Fixed16) {
    if (!ok()) return;
    if (left() < 16) return fail(kShort);
    v.assign(cur(), cur() + 16);
    used_ += 16;
  }
  // limit 0: no limit. The text is stored before the limit is tested.
  void str(gep_text& s, int limit, const char* name) {
    if (!ok()) return;
    int r = gep_codec_read_string(left(), cur(), &s);
    if (r < 0) return fail(r);
    used_ += r;
    if (limit > 0 && s.size() > static_cast<size_t>(limit)) {
      print_limit(name, static_cast<int64_t>(s.size()), limit);
      fail(kInvalid);
    }
  }
  void bytes(gep_bytes& b, int limit, const char* name) {
    if (!ok()) return;
    int32_t len = 0;
    int r = gep_codec_read_length(cur(), left(), &len);
    if (r < 0) return fail(r);
    if (len > left() - r) return fail(kShort);
    if (limit > 0 && len > limit) {
      print_limit(name, len, limit);
      return fail(kInvalid);
    }
    b.assign(cur() + r, cur() + r + len);
    used_ += r + len;
  }
  // Count prefix and items; the count is checked against the bytes left (min_wire_size) before
  // the vector grows.
  template <class T>
  void list(std::vector<T>& v) {
    if (!ok()) return;
    int32_t count = 0;
    int r = gep_codec_read_count(cur(), left(), &count, min_wire_size<T>());
    if (r < 0) return fail(r);
    used_ += r;
    v.resize(static_cast<size_t>(count));
    for (T& item : v) {
      fields(*this, item);
      if (!ok()) return;
    }
  }
  // A run of whole elements of kind K inside a value, without a count: it ends at the first
  // element of another kind, or with fewer than 4 bytes left.
  template <class K>
  void element_run(std::vector<typename K::type>& v) {
    while (ok() && left() >= 4) {
      typename K::type item{};
      int32_t r = read_element<K>(cur(), left(), item);
      if (r == 0) return;
      if (r < 0) return fail(r);
      v.push_back(std::move(item));
      used_ += r;
    }
  }

 private:
  const uint8_t* cur() const { return p_ + used_; }
  int64_t left() const { return n_ - used_; }
  void fail(int e) { err_ = e; }
  static uint32_t be32(const uint8_t* q) {
    return (uint32_t{q[0]} << 24) | (uint32_t{q[1]} << 16) | (uint32_t{q[2]} << 8) | q[3];
  }

  const uint8_t* p_;
  int64_t n_;
  int64_t used_ = 0;
  int err_ = 0;
};

}  // namespace gep_codec_detail
