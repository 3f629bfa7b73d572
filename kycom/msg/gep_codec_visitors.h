// Private to kycom/msg: the one generic implementation of the element and body codec.
//
// Every structured value has one field description, `fields(V&, T&)`, walked by three value
// visitors (reader, writer, sizer); every element kind is a small traits struct (tag, printed
// name, value type, value description); every payload record has one body description,
// `body(B&, R&)`, walked by four body visitors (decoder, encoder, sizer, element counter) and a
// kind collector. Include this only from the few .cc files that instantiate the bodies.
//
// Results follow the codec convention of gep_codec.h. Diagnostics of limits and missing elements
// go to the standard output, as the protocol's tools expect. No state; any thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kycom/gep/gep_codec.h"
#include "kycom/msg/gep_msg_records.h"

namespace gep_codec_detail {

// Converts records to body bytes and back by letting interchangeable visitors walk a single
// description of each record and value. When decoding, BodyDecoder has read_element check tag and
// length and a ValueReader take the content; decode_body then uses BodyKinds to judge what is left
// over. When encoding, write_element first measures a value with ValueSizer and then fills exactly
// that room through ValueWriter. The size and count paths walk the same description without
// touching bytes. The first error sticks in its visitor and turns the later field calls into
// no-ops, so descriptions need no checks of their own. Reordering a description changes the wire
// format for both directions at once.
constexpr int kShort = GEP_CODEC_E_SHORT;
constexpr int kInvalid = GEP_CODEC_E_INVALID;

// How a 16-byte field is checked when written. Two families of texts exist in the protocol's
// tools: "!= 16" and the pair "> 16" / "< 16".
enum class Fixed16 { kExact, kSplit };

// Forward declarations: value readers may hold whole elements (the IE_0106 run of IE_020C).
template <class K>
int32_t read_element(const uint8_t* p, int64_t n, typename K::type& out);
template <class K>
int32_t write_element(uint8_t* out, int64_t cap, const typename K::type& value);
template <class K>
int64_t element_size(const typename K::type& value);

// Declared ahead because ValueReader::list names it with an explicit template argument, while its
// body needs ValueSizer and the field descriptions further down.
template <class T>
int min_wire_size();

// ---- Value visitors -------------------------------------------------------------------------

// Reads fields from p with n bytes left. Each field is bounded by the bytes left in the body,
// the element's own length is checked by the caller afterwards.
class ValueReader {
 public:
  // `n` counts the bytes to the end of the body, not to the end of the element, so a value can
  // read past its element's stated length; read_element detects that from used().
  ValueReader(const uint8_t* p, int64_t n) : p_(p), n_(n) {}
  bool ok() const { return err_ == 0; }
  int err() const { return err_; }
  int64_t used() const { return used_; }

  // Every field method follows this pattern: do nothing after an error, test the bytes left, then
  // store and advance. On a short read the target keeps its old value and used_ stays put.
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
    // Big-endian: the bytes 01 90 give 1 * 256 + 144 = 400.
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
    // Reads into a temporary so that v stays unchanged when the read fails; the bits are then
    // reinterpreted, so ff ff ff ff becomes -1.
    uint32_t u = 0;
    u32(u);
    if (ok()) v = static_cast<int32_t>(u);
  }
  void i64(int64_t& v) {
    if (!ok()) return;
    if (left() < 8) return fail(kShort);
    const uint8_t* q = cur();
    // The high half is widened to 64 bits before the shift, otherwise its bits would be lost. The
    // bytes 00 00 00 01 00 00 00 02 give 4294967298.
    v = static_cast<int64_t>((uint64_t{be32(q)} << 32) | be32(q + 4));
    used_ += 8;
  }
  // There is no length prefix on the wire, so exactly 16 bytes are taken and no size diagnostic
  // can arise here; the name and check style matter only to the writer.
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
    // On a violation the record already holds the overlong text and used_ has moved past it, but
    // the error still ends the decode.
    if (limit > 0 && s.size() > static_cast<size_t>(limit)) {
      std::printf("member %s size %d > %d\n", name, static_cast<int>(s.size()), limit);
      fail(kInvalid);
    }
  }
  void bytes(gep_bytes& b, int limit, const char* name) {
    if (!ok()) return;
    int32_t len = 0;
    int r = gep_codec_read_length(cur(), left(), &len);
    if (r < 0) return fail(r);
    // This test comes before the limit: with limit 16, a length of 20 and only 10 bytes left, the
    // result is kShort and nothing is printed. Unlike str, a value over its limit is not stored.
    if (len > left() - r) return fail(kShort);
    if (limit > 0 && len > limit) {
      std::printf("member %s size %d > %d\n", name, len, limit);
      return fail(kInvalid);
    }
    b.assign(cur() + r, cur() + r + len);
    used_ += r + len;
  }
  // Count prefix and items; the count is checked against the bytes left before the vector grows.
  template <class T>
  void list(std::vector<T>& v) {
    if (!ok()) return;
    int32_t count = 0;
    // The smallest item size lets the prefix be judged before any allocation. For int64_t items it
    // is 8, so 40 bytes after the prefix can hold at most 5 items.
    int r = gep_codec_read_count(cur(), left(), &count, min_wire_size<T>());
    if (r < 0) return fail(r);
    used_ += r;
    // The vector gets its full length up front, so a failure in the middle leaves the remaining
    // items in place without their wire values.
    v.resize(static_cast<size_t>(count));
    for (T& item : v) {
      // `fields` is found through the visitor's namespace when the template is instantiated, which
      // is why descriptions declared further down, and the one for plain int64_t, can be used
      // here.
      fields(*this, item);
      if (!ok()) return;
    }
  }
  // A run of whole elements of kind K inside a value, without a count.
  template <class K>
  void element_run(std::vector<typename K::type>& v) {
    // With no count to go by, the run ends at the first element with another tag or when fewer
    // than 4 bytes remain. Items are appended to whatever v already holds, so a record should
    // start out empty.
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
    // The upper bytes are made unsigned before shifting; as plain int, a first byte of 0x80 or
    // more would be shifted into the sign bit.
    return (uint32_t{q[0]} << 24) | (uint32_t{q[1]} << 16) | (uint32_t{q[2]} << 8) | q[3];
  }
  void step(int r) {
    if (!ok()) return;
    if (r < 0) return fail(r);
    used_ += r;
  }

  const uint8_t* p_;
  int64_t n_;
  int64_t used_ = 0;
  int err_ = 0;
};

// Writes fields into exactly the room the sizer measured; limits are tested just before a field
// is written, and a failure leaves what was written so far.
class ValueWriter {
 public:
  // `cap` is the size write_element measured for this value, so the room checks hold as long as
  // ValueSizer and this class agree on every field. A field method changed in one must be changed
  // in the other.
  ValueWriter(uint8_t* p, int64_t cap) : p_(p), cap_(cap) {}
  bool ok() const { return err_ == 0; }
  int err() const { return err_; }
  int64_t pos() const { return pos_; }

  void u8(const uint8_t& v) {
    if (!room(1)) return;
    p_[pos_++] = v;
  }
  void u16(const uint16_t& v) {
    // The return value of the write call is taken as the number of bytes written and moves the
    // position on.
    if (room(2)) pos_ += gep_write_u16(v, p_ + pos_);
  }
  void u32(const uint32_t& v) {
    if (room(4)) pos_ += gep_write_u32(v, p_ + pos_);
  }
  void i32(const int32_t& v) { u32(static_cast<uint32_t>(v)); }
  void i64(const int64_t& v) {
    if (room(8)) pos_ += gep_write_u64(static_cast<uint64_t>(v), p_ + pos_);
  }
  void fixed16(const gep_bytes& v, const char* name, Fixed16 check) {
    if (!ok()) return;
    int size = static_cast<int>(v.size());
    // Unlike the length-prefixed byte strings, this field has no valid empty form: an unset value
    // has size 0 and fails the encode. The check style selects only the printed text: for 15
    // bytes, kExact prints "size 15 != 16" and kSplit prints "size 15 < 16".
    if (size != 16) {
      if (check == Fixed16::kExact)
        std::printf("member %s size %d != 16\n", name, size);
      else
        std::printf("member %s size %d %s 16\n", name, size, size > 16 ? ">" : "<");
      return fail(kInvalid);
    }
    if (!room(16)) return;
    std::copy(v.begin(), v.end(), p_ + pos_);
    pos_ += 16;
  }
  void str(const gep_text& s, int limit, const char* name) {
    if (!ok()) return;
    // A text of exactly `limit` units passes, and limit 0 switches the test off. Nothing of this
    // field is written when it fails, though earlier fields stay in the buffer.
    if (limit > 0 && s.size() > static_cast<size_t>(limit)) {
      std::printf("member %s size %d > %d\n", name, static_cast<int>(s.size()), limit);
      return fail(kInvalid);
    }
    int r = gep_codec_write_string(p_ + pos_, s, cap_ - pos_);
    if (r < 0) return fail(r);
    pos_ += r;
  }
  void bytes(const gep_bytes& b, int limit, const char* name) {
    if (!ok()) return;
    if (limit > 0 && b.size() > static_cast<size_t>(limit)) {
      std::printf("member %s size %d > %d\n", name, static_cast<int>(b.size()), limit);
      return fail(kInvalid);
    }
    int r = gep_codec_write_length(static_cast<int64_t>(b.size()), p_ + pos_, cap_ - pos_);
    if (r < 0) return fail(r);
    pos_ += r;
    // The prefix is already written at this point; the content needs its own room check because
    // the call above dealt only with the prefix.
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
      // Descriptions take non-const references so that the reader can share them. The cast is
      // harmless because the writer's own methods take their arguments as const.
      fields(*this, const_cast<T&>(item));
      if (!ok()) return;
    }
  }
  template <class K>
  void element_run(const std::vector<typename K::type>& v) {
    // Each item is written as a complete element with its own tag and length and no count in
    // front, matching what the reader's element_run expects.
    for (const auto& item : v) {
      if (!ok()) return;
      int32_t r = write_element<K>(p_ + pos_, cap_ - pos_, item);
      if (r < 0) return fail(r);
      pos_ += r;
    }
  }

 private:
  // The gate for every fixed-size write: it refuses after an earlier error and turns missing room
  // into kShort before any byte is touched.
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

// Measures the exact wire size of a value; checks no limit.
class ValueSizer {
 public:
  // Grows with each field visited. Since no limit is tested, an overlong text still gets a size
  // here and is refused only when it is written.
  int64_t size = 0;
  void u8(const uint8_t&) { size += 1; }
  void u16(const uint16_t&) { size += 2; }
  void u32(const uint32_t&) { size += 4; }
  void i32(const int32_t&) { size += 4; }
  void i64(const int64_t&) { size += 8; }
  // Counts 16 whatever the vector holds. A field of the wrong size therefore still measures
  // normally, and the writer is the one to reject it.
  void fixed16(const gep_bytes&, const char*, Fixed16) { size += 16; }
  void str(const gep_text& s, int, const char*) { size += gep_codec_string_size(s); }
  void bytes(const gep_bytes& b, int, const char*) {
    // The prefix is measured from the length it will carry, then the content is added; the writer
    // emits the same two parts in the same order.
    size += gep_codec_length_size(static_cast<int64_t>(b.size())) +
            static_cast<int64_t>(b.size());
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

// ---- Field descriptions ---------------------------------------------------------------------
// Wire order. str(x, limit, name): limit 0 means none; the name is the one the texts print.

template <class V>
void fields(V& v, int64_t& x) {
  // Lets a plain vector of int64_t, as in IE_001F, go through the same list code as vectors of
  // structured items.
  v.i64(x);
}

// Always 1 + 1 + 2 + 2 = 6 bytes. It is embedded in other values without a tag or length, so
// adding a field here shifts everything that follows in them.
template <class V>
void fields(V& v, gep_version& r) {
  v.u8(r.major);
  v.u8(r.minor);
  v.u16(r.revision);
  v.u16(r.build);
}

template <class V>
void fields(V& v, gep_addr_record& r) {
  v.u8(r.status);
  v.u8(r.id);
  v.u16(r.port);
  v.str(r.addr, 64, "addr");
}

template <class V>
void fields(V& v, gep_client_info& r) {
  v.str(r.my_userid, 64, "my_userid");
  v.str(r.machine_id, 64, "machine_id");
  fields(v, r.version);
  fields(v, r.address);
}

// All three 16-byte fields use the split diagnostics, and each must be filled before encoding,
// even if only with zeros.
template <class V>
void fields(V& v, gep_server_hello& r) {
  fields(v, r.version);
  v.fixed16(r.server_id, "server_id", Fixed16::kSplit);
  v.fixed16(r.server_session_id, "server_session_id", Fixed16::kSplit);
  v.u8(r.value1);
  v.fixed16(r.encrypt_seed, "encrypt_seed", Fixed16::kSplit);
  fields(v, r.address);
  v.str(r.ie_update_url, 254, "ie_update_url");
}

// Shared by IE_0103 and IE_0109, so a change here alters both elements. The numbers and the
// 16-byte sid take 67 bytes, and eight length-limited texts are interleaved with them.
template <class V>
void fields(V& v, gep_user_profile& r) {
  v.i64(r.user_id);
  v.fixed16(r.sid, "sid", Fixed16::kExact);
  v.str(r.userid, 64, "userid");
  v.str(r.nick, 64, "nick");
  v.u32(r.level_value);
  v.u16(r.value1);
  v.u16(r.value2);
  v.u8(r.value3);
  v.u16(r.value4);
  v.u8(r.value5);
  v.u8(r.value6);
  v.u8(r.value7);
  v.u8(r.value8);
  v.u16(r.value9);
  v.u8(r.value10);
  v.u8(r.value11);
  v.i64(r.value12);
  v.str(r.state, 64, "state");
  v.str(r.province, 64, "province");
  v.str(r.city, 64, "city");
  v.i64(r.value13);
  v.i64(r.value14);
  v.str(r.sign, 254, "sign");
  v.str(r.memo, 254, "memo");
  v.str(r.randstr, 254, "randstr");
}

template <class V>
void fields(V& v, gep_user_detail& r) {
  v.u8(r.value1);
  v.str(r.mobile, 32, "mobile");
  v.str(r.email, 254, "email");
  v.u8(r.value2);
  v.u8(r.value3);
  v.u8(r.value4);
  v.u8(r.value5);
  v.str(r.career, 64, "career");
  v.str(r.school, 64, "school");
  v.str(r.homepage, 254, "homepage");
  v.str(r.describe, 254, "describe");
  v.str(r.reservstr, 254, "reservstr");
}

// Both texts are unlimited here, and the 16-byte fields use the split wording, whereas the sid of
// a user profile uses "!= 16".
template <class V>
void fields(V& v, gep_login_info& r) {
  v.i64(r.value1);
  v.fixed16(r.sid, "sid", Fixed16::kSplit);
  v.fixed16(r.serverid, "serverid", Fixed16::kSplit);
  v.str(r.text1, 0, "text1");
  v.i64(r.value2);
  v.i64(r.value3);
  v.i64(r.value4);
  v.str(r.text2, 0, "text2");
}

template <class V>
void fields(V& v, gep_lookup_item& r) {
  v.i64(r.value1);
  v.str(r.text1, 0, "text1");
  v.str(r.text2, 0, "text2");
  v.u32(r.value2);
  v.u8(r.value3);
}

template <class V>
void fields(V& v, gep_post_item& r) {
  v.u32(r.type);
  v.i64(r.user_id);
  v.u32(r.value1);
  v.i64(r.value2);
  v.i64(r.value3);
  v.u32(r.value4);
  v.str(r.kadmessage, 2048, "kadmessage");
}

// The common front part of gep_room_record and gep_room_detail: 45 bytes of numbers plus two
// texts. A field added here appears in the middle of both larger values.
template <class V>
void fields(V& v, gep_room_head& r) {
  v.i64(r.room_id);
  v.str(r.text, 0, "text");
  v.u32(r.value1);
  v.i64(r.value2);
  v.i64(r.value3);
  v.i64(r.value4);
  v.u8(r.value5);
  v.str(r.rpasswd, 64, "rpasswd");
  v.u32(r.value6);
  v.u32(r.value7);
}

template <class V>
void fields(V& v, gep_room_record& r) {
  // The cast selects the overload for the base type. Passing r itself would pick this very
  // function again and recurse without end.
  fields(v, static_cast<gep_room_head&>(r));
  v.list(r.posts);
}

template <class V>
void fields(V& v, gep_name_value& r) {
  v.str(r.name, 254, "name");
  v.str(r.value, 8192, "value");
}

// The name alone is enough here, as it serves only as a template argument; GEP_KIND completes the
// type before any instantiation uses its tag.
struct IE_0106;

template <class V>
void fields(V& v, gep_room_detail& r) {
  fields(v, static_cast<gep_room_head&>(r));
  v.u8(r.value8);
  v.u8(r.value9);
  v.str(r.text2, 0, "text2");
  v.list(r.posts);
  // This run has no count, so the reader stops when the next two bytes are not the tag 0x0106 and
  // takes what follows as the trailer. `template` is required because the type of v depends on the
  // parameter.
  v.template element_run<IE_0106>(r.extensions);
  v.str(r.trailer, 0, "trailer");
}

// The innermost of three nested levels: a group lists nodes, a node lists leaves, and a leaf lists
// rooms. Each list has its own count prefix, checked against the bytes left at that point.
template <class V>
void fields(V& v, gep_count_leaf& r) {
  v.u32(r.id);
  v.str(r.text1, 0, "text1");
  v.str(r.text2, 0, "text2");
  v.str(r.text3, 0, "text3");
  v.u32(r.value1);
  v.u32(r.value2);
  fields(v, r.address);
  v.list(r.rooms);
}

template <class V>
void fields(V& v, gep_count_node& r) {
  v.u32(r.id);
  v.str(r.text1, 0, "text1");
  v.str(r.text2, 0, "text2");
  v.str(r.text3, 0, "text3");
  v.u32(r.count);
  v.u32(r.value1);
  v.list(r.leaves);
}

template <class V>
void fields(V& v, gep_count_group& r) {
  v.str(r.text1, 0, "text1");
  v.str(r.text2, 0, "text2");
  v.str(r.text3, 0, "text3");
  v.u32(r.value1);
  v.list(r.nodes);
}

template <class V>
void fields(V& v, gep_dir_entry& r) {
  v.u32(r.id);
  v.u32(r.value1);
  v.u32(r.value2);
  v.str(r.name, 254, "name");
  v.str(r.desc, 254, "desc");
  v.str(r.url, 254, "url");
  v.str(r.icon, 254, "icon");
  v.str(r.text, 0, "text");
  v.u32(r.value3);
  fields(v, r.address);
  v.u32(r.value4);
}

// The parent's entry comes before the counted list beneath it, and gep_dir_tree follows the same
// pattern one level up.
template <class V>
void fields(V& v, gep_dir_branch& r) {
  fields(v, r.entry);
  v.list(r.children);
}

template <class V>
void fields(V& v, gep_dir_tree& r) {
  fields(v, r.entry);
  v.list(r.branches);
}

template <class V>
void fields(V& v, gep_name_id& r) {
  v.str(r.name, 254, "name");
  v.i64(r.id);
}

template <class V>
void fields(V& v, gep_site_item& r) {
  v.u32(r.key);
  v.str(r.value, 0, "value");
}

template <class V>
void fields(V& v, gep_site_record& r) {
  v.str(r.text1, 0, "text1");
  v.str(r.text2, 0, "text2");
  v.list(r.items);
}

template <class V>
void fields(V& v, gep_relay_record& r) {
  v.u8(r.value1);
  v.u8(r.value2);
  v.u8(r.value3);
  v.u8(r.value4);
  fields(v, r.relay);
  // Unlike the fixed 16-byte fields, this one carries a length prefix and may hold 0 to 16 bytes;
  // 17 fail in both directions.
  v.bytes(r.guid, 16, "guid");
}

template <class V>
void fields(V& v, gep_platform_relay& r) {
  fields(v, static_cast<gep_relay_record&>(r));
  // The extra number comes after the complete relay record, behind its guid, so its offset depends
  // on the lengths of the relay address and the guid.
  v.i64(r.value5);
}

// Six numbers, always 24 bytes. IE_0107 and IE_0108 both carry this layout, and only the tag tells
// them apart.
template <class V>
void fields(V& v, gep_format_record& r) {
  v.u32(r.value1);
  v.u32(r.value2);
  v.u32(r.value3);
  v.u32(r.value4);
  v.u32(r.value5);
  v.u32(r.value6);
}

template <class V>
void fields(V& v, gep_entry_record& r) {
  v.u32(r.value1);
  v.str(r.type, 64, "type");
  v.str(r.id, 64, "id");
  v.str(r.name, 64, "name");
  v.str(r.url, 254, "url");
  v.str(r.desc, 254, "desc");
}

// Used on its own as IE_010A and as the leading part of gep_room_user, so its order is fixed by
// both.
template <class V>
void fields(V& v, gep_user_spec& r) {
  v.i64(r.id);
  v.str(r.nick, 64, "nick");
  v.u32(r.level_value);
  v.i64(r.value1);
  v.i64(r.value2);
  v.u32(r.value3);
  v.str(r.ipaddr, 64, "ipaddr");
  v.u16(r.value4);
  v.u8(r.value5);
  v.u8(r.value6);
  v.u32(r.value7);
}

template <class V>
void fields(V& v, gep_user_extra& r) {
  v.u32(r.value1);
  v.str(r.text1, 0, "text1");
  v.u32(r.value2);
  v.str(r.text2, 0, "text2");
  v.u32(r.value3);
  v.u8(r.value4);
}

template <class V>
void fields(V& v, gep_user_title& r) {
  v.i64(r.value1);
  v.str(r.title, 254, "title");
  v.u32(r.value2);
  v.u32(r.value3);
}

// The user spec comes first, then 18 bytes of numbers, then two counted lists. Both lists are
// present even when empty, each then as a bare count prefix.
template <class V>
void fields(V& v, gep_room_user& r) {
  fields(v, static_cast<gep_user_spec&>(r));
  v.u32(r.role_value);
  v.u32(r.flags);
  v.u8(r.value8);
  v.u8(r.value9);
  v.i64(r.value10);
  v.list(r.extras);
  v.list(r.titles);
}

template <class V>
void fields(V& v, gep_room_credentials& r) {
  v.i64(r.user_id);
  v.i64(r.room_id);
  v.fixed16(r.sessionid, "sessionid", Fixed16::kExact);
  v.fixed16(r.srvsessionid, "srvsessionid", Fixed16::kExact);
  // A fixed 16-byte value here, while the field of the same name in gep_room_head is a text of up
  // to 64 units; the two cannot be copied across unchanged.
  v.fixed16(r.rpasswd, "rpasswd", Fixed16::kExact);
  v.u8(r.value1);
  v.u8(r.value2);
  v.u8(r.value3);
  v.u32(r.value4);
  fields(v, r.server);
}

template <class V>
void fields(V& v, gep_update_user& r) {
  v.i64(r.user_id);
  v.i64(r.value1);
  v.str(r.nick, 64, "nick");
  v.u32(r.value2);
  v.u32(r.value3);
}

// A fixed 20 bytes, so the whole element takes 26 with its 6-byte header.
template <class V>
void fields(V& v, gep_window_record& r) {
  v.i64(r.user_id);
  v.u32(r.value1);
  v.u32(r.value2);
  v.u32(r.flags);
}

// A fixed 24 bytes: 8 + 4 + 4 + 2 + 1 + 1 + 4. The narrow fields are packed without padding, so
// the struct's layout in memory plays no part.
template <class V>
void fields(V& v, gep_slot_record& r) {
  v.i64(r.user_id);
  v.u32(r.value1);
  v.u32(r.mic_type);
  v.u16(r.value2);
  v.u8(r.value3);
  v.u8(r.value4);
  v.u32(r.value5);
}

template <class V>
void fields(V& v, gep_slot_link& r) {
  v.i64(r.value1);
  v.u32(r.value2);
  v.i64(r.value3);
}

template <class V>
void fields(V& v, gep_force_enter& r) {
  v.i64(r.value1);
  v.i64(r.value2);
  v.i64(r.value3);
  v.i64(r.value4);
  v.str(r.text, 0, "text");
}

template <class V>
void fields(V& v, gep_song_record& r) {
  v.i64(r.value1);
  v.str(r.songname, 64, "songname");
  v.str(r.text, 0, "text");
}

template <class V>
void fields(V& v, gep_netstatus& r) {
  v.i64(r.user_id);
  v.u32(r.value1);
  v.u32(r.value2);
  v.u32(r.value3);
  v.u32(r.value4);
  v.str(r.up_mss_srv, 64, "up_mss_srv");
  v.str(r.down_mss_srv, 64, "down_mss_srv");
}

template <class V>
void fields(V& v, gep_game_record& r) {
  v.i64(r.value1);
  v.i64(r.value2);
  v.str(r.gameid, 64, "gameid");
  v.u32(r.value3);
}

template <class V>
void fields(V& v, gep_platform_room& r) {
  v.i64(r.value1);
  v.u32(r.value2);
  v.u32(r.value3);
  v.u32(r.value4);
  v.u32(r.value5);
  v.i64(r.value6);
  v.str(r.text, 0, "text");
  v.u32(r.value7);
  v.u32(r.value8);
}

// The message may hold 4096 units, twice what gep_prop_record allows for its own; both sides of
// the codec enforce the limit.
template <class V>
void fields(V& v, gep_chat_message& r) {
  v.i64(r.user_id);
  v.i64(r.target_id);
  v.u32(r.value1);
  v.u32(r.mode);
  v.str(r.srcnick, 64, "srcnick");
  v.str(r.message, 4096, "message");
}

template <class V>
void fields(V& v, gep_chat_item& r) {
  v.i64(r.value1);
  v.str(r.text, 0, "text");
  v.i64(r.value2);
}

// The numbers take 56 bytes ahead of the two texts. Several neighbours share a width, so swapping
// two of them would still decode but put values in the wrong fields.
template <class V>
void fields(V& v, gep_prop_record& r) {
  v.u32(r.value1);
  v.i64(r.user_id);
  v.i64(r.target_id);
  v.u32(r.prop_id);
  v.u32(r.serial);
  v.u32(r.count);
  v.u32(r.total);
  v.i64(r.value2);
  v.i64(r.value3);
  v.u32(r.value4);
  v.str(r.send_nick, 64, "send_nick");
  v.str(r.message, 2048, "message");
}

template <class V>
void fields(V& v, gep_setroom_record& r) {
  v.str(r.text, 0, "text");
  v.str(r.rpasswd, 64, "rpasswd");
  v.u32(r.value1);
}

// Begins with the same three fields as gep_setroom_record and adds two bytes. The layouts are
// described separately, so a change to one does not reach the other.
template <class V>
void fields(V& v, gep_room_option& r) {
  v.str(r.text, 0, "text");
  v.str(r.rpasswd, 64, "rpasswd");
  v.u32(r.value1);
  v.u8(r.value2);
  v.u8(r.value3);
}

template <class V>
void fields(V& v, gep_record_020f& r) {
  v.i64(r.value1);
  v.u32(r.value2);
  v.u32(r.value3);
}

template <class V>
void fields(V& v, gep_record_0213& r) {
  v.str(r.text1, 0, "text1");
  v.str(r.text2, 0, "text2");
  v.str(r.text3, 0, "text3");
  v.u32(r.value1);
  v.u32(r.value2);
  v.u32(r.value3);
  v.str(r.text4, 0, "text4");
  v.str(r.text5, 0, "text5");
}

// Smallest wire size of a list item: what an empty item takes. Bounds a count prefix against
// the bytes left before anything is allocated for it.
template <class T>
int min_wire_size() {
  // Measured once per type, on first use; initialisation of a function-local static is
  // thread-safe. Lists inside the empty item contribute only their prefix, and 16-byte fields
  // still count in full.
  static const int size = [] {
    ValueSizer s;
    T item{};
    fields(s, item);
    return static_cast<int>(s.size);
  }();
  return size;
}

// ---- Element kinds --------------------------------------------------------------------------

#define GEP_KIND(Kind, Tag, Type, Value)                  \
  struct Kind {                                           \
    static constexpr uint16_t tag = Tag;                  \
    static constexpr const char* name = #Kind;            \
    using type = Type;                                    \
    template <class V>                                    \
    static void value(V& v, type& x) {                    \
      Value;                                              \
    }                                                     \
  };

// Several kinds share a value type, such as IE_0015 and IE_ULONG, so code must choose by kind and
// not by type. Where the type is a vector, the whole list is the value of one element and adds 1
// to the header's count, however many items it holds.
GEP_KIND(IE_RESULT, 0x0010, int32_t, v.i32(x))
GEP_KIND(IE_UCHAR, 0x0012, uint8_t, v.u8(x))
GEP_KIND(IE_0014, 0x0014, uint16_t, v.u16(x))
GEP_KIND(IE_0015, 0x0015, uint32_t, v.u32(x))
GEP_KIND(IE_ULONG, 0x0016, uint32_t, v.u32(x))
GEP_KIND(IE_LONGLONG, 0x0017, int64_t, v.i64(x))
GEP_KIND(IE_STRING254, 0x0018, gep_text, v.str(x, 254, "val"))
GEP_KIND(IE_STRING, 0x0019, gep_text, v.str(x, 0, "val"))
GEP_KIND(IE_001A, 0x001a, gep_bytes, v.bytes(x, 0, "bytes"))
GEP_KIND(IE_UALOGIN, 0x001c, gep_login_info, fields(v, x))
GEP_KIND(IE_001D, 0x001d, gep_entry_record, fields(v, x))
GEP_KIND(IE_001E, 0x001e, std::vector<gep_lookup_item>, v.list(x))
GEP_KIND(IE_001F, 0x001f, std::vector<int64_t>, v.list(x))
GEP_KIND(IE_0080, 0x0080, gep_site_record, fields(v, x))
GEP_KIND(IE_0100, 0x0100, gep_client_info, fields(v, x))
GEP_KIND(IE_0101, 0x0101, gep_server_hello, fields(v, x))
GEP_KIND(IE_0103, 0x0103, gep_user_profile, fields(v, x))
GEP_KIND(IE_0104, 0x0104, gep_addr_record, fields(v, x))
GEP_KIND(IE_0105, 0x0105, gep_relay_record, fields(v, x))
GEP_KIND(IE_0106, 0x0106, gep_name_value, fields(v, x))
GEP_KIND(IE_0107, 0x0107, gep_format_record, fields(v, x))
GEP_KIND(IE_0108, 0x0108, gep_format_record, fields(v, x))
GEP_KIND(IE_0109, 0x0109, gep_user_profile, fields(v, x))
GEP_KIND(IE_010A, 0x010a, gep_user_spec, fields(v, x))
GEP_KIND(IE_010B, 0x010b, gep_user_detail, fields(v, x))
GEP_KIND(IE_010C, 0x010c, gep_count_group, fields(v, x))
GEP_KIND(IE_010D, 0x010d, gep_chat_item, fields(v, x))
GEP_KIND(IE_010E, 0x010e, gep_dir_tree, fields(v, x))
GEP_KIND(IE_010F, 0x010f, gep_name_id, fields(v, x))
GEP_KIND(IE_0201, 0x0201, std::vector<gep_room_user>, v.list(x))
GEP_KIND(IE_0202, 0x0202, gep_room_credentials, fields(v, x))
GEP_KIND(IE_KTV_UPDATEUSER, 0x0203, gep_update_user, fields(v, x))
GEP_KIND(IE_KTV_WINDOW, 0x0204, gep_window_record, fields(v, x))
GEP_KIND(IE_KTV_MESSAGE, 0x0205, gep_chat_message, fields(v, x))
GEP_KIND(IE_KTV_PROP, 0x0206, gep_prop_record, fields(v, x))
GEP_KIND(IE_0207, 0x0207, gep_room_record, fields(v, x))
GEP_KIND(IE_KTV_POST, 0x0208, std::vector<gep_post_item>, v.list(x))
GEP_KIND(IE_KTV_SETROOM, 0x0209, gep_setroom_record, fields(v, x))
GEP_KIND(IE_020A, 0x020a, gep_slot_record, fields(v, x))
GEP_KIND(IE_020B, 0x020b, gep_room_option, fields(v, x))
GEP_KIND(IE_020C, 0x020c, gep_room_detail, fields(v, x))
GEP_KIND(IE_KTV_FORCEENTERROOM, 0x020d, gep_force_enter, fields(v, x))
GEP_KIND(IE_020E, 0x020e, gep_song_record, fields(v, x))
GEP_KIND(IE_020F, 0x020f, gep_record_020f, fields(v, x))
GEP_KIND(IE_0210, 0x0210, gep_slot_link, fields(v, x))
GEP_KIND(IE_KTV_NETSTATUS, 0x0211, gep_netstatus, fields(v, x))
GEP_KIND(IE_KTV_KTV_GAME, 0x0212, gep_game_record, fields(v, x))
GEP_KIND(IE_0213, 0x0213, gep_record_0213, fields(v, x))
GEP_KIND(IE_0500, 0x0500, gep_platform_room, fields(v, x))
GEP_KIND(IE_0501, 0x0501, gep_platform_relay, fields(v, x))

#undef GEP_KIND

// ---- Elements -------------------------------------------------------------------------------

// 0 when the element at p has another tag; 6 + its length when read; or an error.
template <class K>
int32_t read_element(const uint8_t* p, int64_t n, typename K::type& out) {
  if (n < 2) return kShort;
  uint16_t tag = 0;
  gep_read_u16(p, &tag);
  // A different tag is no error at this level: 0 tells the caller that nothing was consumed, and
  // the caller decides whether a run has ended or a required field is missing.
  if (tag != K::tag) return 0;
  uint32_t length = 0;
  if (gep_read_u32_checked(p + 2, &length, n - 2) < 0) return kShort;
  // Lengths above 0x7fffffff are refused through the sign test, and the rest must fit behind the
  // 6-byte header. This also keeps the sum returned below within 32 bits.
  if (static_cast<int32_t>(length) < 0 || static_cast<int64_t>(length) > n - 6) return kInvalid;
  ValueReader r(p + 6, n - 6);
  K::value(r, out);
  if (!r.ok()) return r.err();
  // The reader was bounded only by the body, so a value that ran beyond its stated length is
  // caught here, after `out` has been filled.
  if (r.used() > static_cast<int64_t>(length)) return kInvalid;
  // The stated length counts, not the bytes used: with a length of 10 and a value that used 8, the
  // result is 16 and the 2 extra bytes are skipped.
  return 6 + static_cast<int32_t>(length);
}

template <class K>
int64_t element_size(const typename K::type& value) {
  // The 6 are the header: 2 bytes of tag and 4 of length. An IE_RESULT therefore measures 6 + 4 =
  // 10.
  ValueSizer s;
  K::value(s, const_cast<typename K::type&>(value));
  return 6 + s.size;
}

template <class K>
int32_t write_element(uint8_t* out, int64_t cap, const typename K::type& value) {
  int64_t size = element_size<K>(value) - 6;
  // The whole element must fit before its first byte is written, so a lack of room leaves the
  // output untouched at this position.
  if (out == nullptr || cap < 2 || cap < 6 + size) return kShort;
  if (size > 0x7fffffff - 6) return kInvalid;
  gep_write_u16(K::tag, out);
  gep_write_u32(static_cast<uint32_t>(size), out + 2);
  // The length is already in the header, so the value gets exactly that much room. A limit failure
  // here leaves the header and the earlier fields in the buffer, but the caller does not advance
  // its position.
  ValueWriter w(out + 6, size);
  K::value(w, const_cast<typename K::type&>(value));
  if (!w.ok()) return w.err();
  return 6 + static_cast<int32_t>(size);
}

// ---- Body visitors --------------------------------------------------------------------------
// A body description calls, per field in order:
//   single<K>(x)                one element that must be present
//   repeated<K>(vec)            a run of zero or more elements
//   at_most_one<K>(vec, name)   a run limited to one element
//   byte_run(vec, limit, name)  one IE_UCHAR element per byte

class BodyDecoder {
 public:
  BodyDecoder(const uint8_t* p, int64_t n) : p_(p), n_(n) {}
  int err = 0;
  int64_t pos = 0;

  template <class K>
  void single(typename K::type& x) {
    if (err) return;
    // A body that ends before a later single field lacks that element; an empty body is short.
    int32_t r = (pos > 0 && pos == n_) ? 0 : read_element<K>(p_ + pos, n_ - pos, x);
    if (r < 0) {
      err = r;
    } else if (r == 0) {
      std::printf("IE member %s not exists\n", K::name);
      err = kInvalid;
    } else {
      pos += r;
    }
  }
  template <class K>
  void repeated(std::vector<typename K::type>& v) {
    // With fewer than 4 bytes left the run ends quietly. Otherwise a foreign tag ends it without
    // error, and an element of this kind that is damaged fails the whole body.
    while (!err && n_ - pos >= 4) {
      typename K::type item{};
      int32_t r = read_element<K>(p_ + pos, n_ - pos, item);
      if (r == 0) return;
      if (r < 0) {
        err = r;
        return;
      }
      v.push_back(std::move(item));
      pos += r;
    }
  }
  template <class K>
  void at_most_one(std::vector<typename K::type>& v, const char* name) {
    // The whole run is read before it is judged, so on failure the vector still holds every item
    // found.
    repeated<K>(v);
    if (!err && v.size() > 1) {
      std::printf("member %s size %d > 1\n", name, static_cast<int>(v.size()));
      err = kInvalid;
    }
  }
  void byte_run(gep_bytes& v, int limit, const char* name) {
    // Each byte travels as an element of its own, 7 bytes on the wire, so a run of 16 takes 112.
    // The limit applies to the number of bytes gathered, and 0 means none.
    repeated<IE_UCHAR>(v);
    if (!err && limit > 0 && v.size() > static_cast<size_t>(limit)) {
      std::printf("member %s size %d > %d\n", name, static_cast<int>(v.size()), limit);
      err = kInvalid;
    }
  }

 private:
  const uint8_t* p_;
  int64_t n_;
};

class BodyEncoder {
 public:
  BodyEncoder(uint8_t* out, int64_t cap) : out_(out), cap_(cap) {}
  int err = 0;
  int64_t pos = 0;

  template <class K>
  void single(const typename K::type& x) {
    if (err) return;
    // A null output stays null instead of having an offset added to it, and write_element answers
    // it with kShort.
    int32_t r = write_element<K>(out_ ? out_ + pos : nullptr, cap_ - pos, x);
    if (r < 0)
      err = r;
    else
      pos += r;
  }
  template <class K>
  void repeated(const std::vector<typename K::type>& v) {
    for (const auto& item : v) {
      single<K>(item);
      if (err) return;
    }
  }
  template <class K>
  void at_most_one(const std::vector<typename K::type>& v, const char* name) {
    if (err) return;
    // Checked before writing, so an oversized field adds nothing to the output; an empty vector
    // writes nothing and is valid.
    if (v.size() > 1) {
      std::printf("member %s size %d > 1\n", name, static_cast<int>(v.size()));
      err = kInvalid;
      return;
    }
    repeated<K>(v);
  }
  void byte_run(const gep_bytes& v, int limit, const char* name) {
    if (err) return;
    if (limit > 0 && v.size() > static_cast<size_t>(limit)) {
      std::printf("member %s size %d > %d\n", name, static_cast<int>(v.size()), limit);
      err = kInvalid;
      return;
    }
    repeated<IE_UCHAR>(v);
  }

 private:
  uint8_t* out_;
  int64_t cap_;
};

class BodySizer {
 public:
  int64_t size = 0;
  template <class K>
  void single(const typename K::type& x) {
    size += element_size<K>(x);
  }
  template <class K>
  void repeated(const std::vector<typename K::type>& v) {
    for (const auto& item : v) size += element_size<K>(item);
  }
  template <class K>
  void at_most_one(const std::vector<typename K::type>& v, const char*) {
    repeated<K>(v);
  }
  // Shortcut for one IE_UCHAR element per byte: 2 bytes of tag, 4 of length and 1 of value. It
  // must stay in step with that kind's layout.
  void byte_run(const gep_bytes& v, int, const char*) { size += 7 * static_cast<int64_t>(v.size()); }
};

// Top-level elements a body holds: one per single field, one per item of the others.
class BodyCounter {
 public:
  uint32_t count = 0;
  template <class K>
  void single(const typename K::type&) {
    count += 1;
  }
  template <class K>
  void repeated(const std::vector<typename K::type>& v) {
    // Counts the elements in the run and not what is inside them, so a list kind still adds 1 per
    // element.
    count += static_cast<uint32_t>(v.size());
  }
  template <class K>
  void at_most_one(const std::vector<typename K::type>& v, const char*) {
    count += static_cast<uint32_t>(v.size());
  }
  void byte_run(const gep_bytes& v, int, const char*) { count += static_cast<uint32_t>(v.size()); }
};

// The element kinds a record's body holds.
class BodyKinds {
 public:
  // Holds each tag once, for up to 16 different kinds. The visits use only the static types of the
  // fields, so a run that is empty in the record still registers its kind.
  uint16_t tags[16] = {};
  int count = 0;
  bool has(uint16_t tag) const {
    for (int i = 0; i < count; ++i)
      if (tags[i] == tag) return true;
    return false;
  }
  template <class K>
  void single(const typename K::type&) {
    add(K::tag);
  }
  template <class K>
  void repeated(const std::vector<typename K::type>&) {
    add(K::tag);
  }
  template <class K>
  void at_most_one(const std::vector<typename K::type>&, const char*) {
    add(K::tag);
  }
  void byte_run(const gep_bytes&, int, const char*) { add(IE_UCHAR::tag); }

 private:
  void add(uint16_t tag) {
    // The duplicate test keeps two fields of the same kind from using two slots.
    if (!has(tag) && count < 16) tags[count++] = tag;
  }
};

// After the last field: elements that follow are ignored when they are of kinds the record does
// not have (a newer peer's additions), but an element of one of the record's own kinds means the
// body was out of order, and the record would be delivered with fields silently missing.
// Returns the kind's tag found out of order, or 0.
uint16_t find_out_of_order(const uint8_t* p, int64_t n, const BodyKinds& kinds);

}  // namespace gep_codec_detail

// Defines the three body operations and the element count of one record R (body(B&, R&) must be
// declared before). Used once per record in the instantiating .cc files.
#define GEP_DEFINE_BODY_OPS(R)                                                                 \
  int32_t gep_body_decode(int32_t length, const uint8_t* data, R& record) {                     \
    return gep_codec_detail::decode_body(length, data, record);                                 \
  }                                                                                             \
  int32_t gep_body_encode(int32_t capacity, uint8_t* out, const R& record) {                    \
    return gep_codec_detail::encode_body(capacity, out, record);                                \
  }                                                                                             \
  int32_t gep_body_size(const R& record) { return gep_codec_detail::size_body(record); }        \
  uint16_t gep_body_ie_count(const R& record) { return gep_codec_detail::count_body(record); }

namespace gep_codec_detail {

template <class R>
int32_t decode_body(int32_t length, const uint8_t* data, R& record) {
  if (length < 0) return kInvalid;
  // A null pointer is accepted only together with length 0; the body then decodes if its
  // description has no single field.
  if (length > 0 && data == nullptr) return kShort;
  BodyDecoder d(data, length);
  body(d, record);
  // Fields decoded before the error stay in the record, so a caller must not use it after a
  // failure.
  if (d.err) return d.err;
  BodyKinds kinds;
  body(kinds, record);
  // The scan starts where the last field ended. A nonzero tag refuses the body even though every
  // field was read without error, and the record is already filled by then.
  if (uint16_t tag = find_out_of_order(data + d.pos, length - d.pos, kinds)) {
    std::printf("IE member 0x%04x out of order\n", tag);
    return kInvalid;
  }
  // Counts only what the description consumed, so a result smaller than `length` means that
  // trailing elements were ignored.
  return static_cast<int32_t>(d.pos);
}

template <class R>
int32_t size_body(const R& record) {
  BodySizer s;
  body(s, const_cast<R&>(record));
  // Leaves space for a 76-byte header within a signed 32-bit total: the largest accepted body is
  // 2147483571 bytes. The sum is kept in 64 bits, so it can be compared before it is narrowed.
  if (s.size > 0x7fffffff - 76) return kInvalid;
  return static_cast<int32_t>(s.size);
}

template <class R>
int32_t encode_body(int32_t capacity, uint8_t* out, const R& record) {
  if (capacity < 0) return kShort;
  BodyEncoder e(out, capacity);
  body(e, const_cast<R&>(record));
  // Reports the first failure; bytes of the fields before it remain in `out`. A null `out` is no
  // error by itself for a record that has no elements to write.
  if (e.err) return e.err;
  return static_cast<int32_t>(e.pos);
}

template <class R>
uint16_t count_body(const R& record) {
  BodyCounter c;
  body(c, const_cast<R&>(record));
  // Only the low 16 bits are kept, so 65,535 elements are reported exactly and 65,537 come out as
  // 1.
  return static_cast<uint16_t>(c.count & 0xffff);
}

}  // namespace gep_codec_detail
