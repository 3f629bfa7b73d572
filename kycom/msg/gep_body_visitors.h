// Private to kycom/msg: the body rules. A record's body description (gep_msg_bodies.h) calls,
// per field in element order:
//   single<K>(x)                one element that must be present
//   repeated<K>(vec)            a run of zero or more consecutive elements of kind K
//   at_most_one<K>(vec, name)   a run limited to one element (an optional element)
//   byte_run(vec, limit, name)  one IE_UCHAR element per byte
// and the visitors below give those calls their meaning for decoding, encoding, sizing and
// counting the top-level elements.
//
// Decoding reads the fields in order and stops after the last one. A run ends at the first
// element of another kind; whatever is not read by then — an element of a kind the record does
// not expect at that point, everything after it, stray bytes at the end — is left unread, and the
// fields read so far are the record. Newer peers add elements, so such bodies are not errors; a
// later single field that is not reached still fails as missing.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kycom/msg/gep_codec_base.h"
#include "kycom/msg/gep_element_codec.h"
#include "kycom/msg/gep_element_kinds.h"

namespace gep_codec_detail {

// `pos` is the bytes consumed so far, `err` the first error (nothing is read after it).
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
  // With fewer than 4 bytes left a run simply ends: 1 to 3 stray bytes are ignored.
  template <class K>
  void repeated(std::vector<typename K::type>& v) {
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
    repeated<K>(v);
    if (!err && v.size() > 1) {
      std::printf("member %s size %d > 1\n", name, static_cast<int>(v.size()));
      err = kInvalid;
    }
  }
  void byte_run(gep_bytes& v, int limit, const char* name) {
    repeated<IE_UCHAR>(v);
    if (!err && limit > 0 && v.size() > static_cast<size_t>(limit)) {
      print_limit(name, static_cast<int64_t>(v.size()), limit);
      err = kInvalid;
    }
  }

 private:
  const uint8_t* p_;
  int64_t n_;
};

// Writes the fields in order into the capacity left; the first error ends the encode.
class BodyEncoder {
 public:
  BodyEncoder(uint8_t* out, int64_t cap) : out_(out), cap_(cap) {}
  int err = 0;
  int64_t pos = 0;

  template <class K>
  void single(const typename K::type& x) {
    if (err) return;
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
  // More than one item fails before anything of the field is written.
  template <class K>
  void at_most_one(const std::vector<typename K::type>& v, const char* name) {
    if (err) return;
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
      print_limit(name, static_cast<int64_t>(v.size()), limit);
      err = kInvalid;
      return;
    }
    repeated<IE_UCHAR>(v);
  }

 private:
  uint8_t* out_;
  int64_t cap_;
};

// The exact number of bytes BodyEncoder writes for the same record.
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
  // An IE_UCHAR element is 7 bytes.
  void byte_run(const gep_bytes& v, int, const char*) {
    size += 7 * static_cast<int64_t>(v.size());
  }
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
    count += static_cast<uint32_t>(v.size());
  }
  template <class K>
  void at_most_one(const std::vector<typename K::type>& v, const char*) {
    count += static_cast<uint32_t>(v.size());
  }
  void byte_run(const gep_bytes& v, int, const char*) { count += static_cast<uint32_t>(v.size()); }
};

}  // namespace gep_codec_detail
