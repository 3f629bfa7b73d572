// Body codec: round trip of every message type's record, sizes and element counts, hand-made
// bodies for the irregular records, and the error results and diagnostics of bad bodies.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kycom/msg/gep_body_codec.h"
#include "kycom/msg/gep_msg_bodies.h"
#include "kycom/msg/gep_msg_type_table.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace gep_codec_detail;

// ---- Sample records: every field filled with distinct, realistic values ----------------------

class Filler {
 public:
  // Visitor that fills a record as the codec's field walk passes over it. A counter feeds the
  // values, so two fields swapped by the codec come back different; `items` sets the length of
  // lists nested in a record.
  explicit Filler(int items = 2) : items_(items) {}
  // The top bit is set in the unsigned values so that a sign extension or a lost high byte would
  // show. The first draw gives 0x81 here, 0x8101 as u16 and 0x80010001 as u32; the last two also
  // change when their bytes are reversed.
  void u8(uint8_t& v) { v = static_cast<uint8_t>(next() | 0x80); }
  void u16(uint16_t& v) { v = static_cast<uint16_t>(next() * 257 + 0x8000); }
  void u32(uint32_t& v) { v = 0x80000000u + next() * 65537u; }
  void i32(int32_t& v) { v = -static_cast<int32_t>(next()); }
  // The counter goes into the upper half and 12345 into the lower, so a codec that kept only 32
  // bits would fail.
  void i64(int64_t& v) { v = -(static_cast<int64_t>(next()) << 40) - 12345; }
  void fixed16(gep_bytes& v, const char*, Fixed16) { v = bytes(16); }
  void str(gep_text& s, int limit, const char*) {
    // Five UTF-16 units but ten UTF-8 bytes (3 + 3 + 1 + 1 + 2), so a codec that mixed up units
    // and bytes would write a wrong length. A limit below five cuts the text to fit.
    s = u"用户-" + std::u16string(1, static_cast<char16_t>(u'a' + next() % 26)) + u"ñ";
    if (limit > 0 && static_cast<int>(s.size()) > limit) s.resize(static_cast<size_t>(limit));
  }
  // A limit of 16 is used up in full; other byte strings get five bytes, whatever their limit.
  void bytes(gep_bytes& b, int limit, const char*) { b = bytes(limit == 16 ? 16 : 5); }
  template <class T>
  void list(std::vector<T>& v) {
    v.resize(static_cast<size_t>(items_));
    for (T& item : v) fields(*this, item);
  }
  template <class K>
  void element_run(std::vector<typename K::type>& v) {
    v.resize(2);
    for (auto& item : v) K::value(*this, item);
  }
  // Body level.
  template <class K>
  void single(typename K::type& x) {
    K::value(*this, x);
  }
  template <class K>
  void repeated(std::vector<typename K::type>& v) {
    v.resize(2);
    for (auto& item : v) K::value(*this, item);
  }
  template <class K>
  void at_most_one(std::vector<typename K::type>& v, const char*) {
    // One item is the most the codec accepts here; two would make the encoder refuse the sample.
    v.resize(1);
    K::value(*this, v[0]);
  }
  void byte_run(gep_bytes& v, int, const char*) { v = bytes(3); }

 private:
  uint32_t next() { return ++n_; }
  gep_bytes bytes(int count) {
    gep_bytes b;
    // 37 is odd, so 256 successive counter values give 256 different low bytes, and a shifted or
    // swapped byte shows.
    for (int i = 0; i < count; ++i) b.push_back(static_cast<uint8_t>(next() * 37));
    return b;
  }
  uint32_t n_ = 0;
  int items_;
};

// The record starts zeroed and `body` calls the Filler for its fields in turn, so a field that the
// walk leaves out stays at its default.
template <class R>
R sample() {
  R r{};
  Filler f;
  body(f, r);
  return r;
}

// Encodes into a buffer of exactly the computed size and expects it to be filled, so each use also
// checks `gep_body_size` against the encoder. It captures no output, unlike `encode_into`.
template <class R>
Bytes encode(const R& r) {
  int32_t size = gep_body_size(r);
  EXPECT_GE(size, 0);
  Bytes out(static_cast<size_t>(size));
  int32_t written = gep_body_encode(size, out.data(), r);
  EXPECT_EQ(written, size);
  return out;
}

// Top-level elements of a body, by walking tag and length.
int count_elements(const Bytes& b) {
  size_t pos = 0;
  int n = 0;
  // Six bytes are the smallest element: a two-byte tag and a four-byte big-endian length. For a
  // lone result the length is 4, so one step goes from 0 to 10, the end of the body.
  while (pos + 6 <= b.size()) {
    uint32_t len = (uint32_t(b[pos + 2]) << 24) | (uint32_t(b[pos + 3]) << 16) |
                   (uint32_t(b[pos + 4]) << 8) | b[pos + 5];
    pos += 6 + len;
    ++n;
  }
  // Fails when a length points past the end or when fewer than six bytes are left over.
  EXPECT_EQ(pos, b.size());
  return n;
}

// Records whose two same-kind runs are one run on the wire: the decoded form.
template <class R>
R as_decoded(R r) {
  return r;
}
// The specialisations have to stand before the first use that would instantiate the general
// template for the same record, here through `round_trip`.
template <>
gep_msg_326 as_decoded(gep_msg_326 r) {
  // The order matters: the encoder writes `relays` before `relays2`, and the decoder appends both
  // to the first field, leaving the second empty.
  r.relays.insert(r.relays.end(), r.relays2.begin(), r.relays2.end());
  r.relays2.clear();
  return r;
}
template <>
gep_msg_286 as_decoded(gep_msg_286 r) {
  r.byte_values.insert(r.byte_values.end(), r.ie_reserve.begin(), r.ie_reserve.end());
  r.ie_reserve.clear();
  return r;
}

// Fills, encodes and decodes one record type. The element count is checked against the bytes
// themselves through `count_elements`, not only against the codec, and the decoder must report the
// whole body as consumed.
template <class R>
void round_trip(uint16_t type) {
  SCOPED_TRACE("type " + std::to_string(type));
  R r = sample<R>();
  Bytes wire = encode(r);
  EXPECT_EQ(count_elements(wire), gep_body_ie_count(r));
  R back{};
  EXPECT_EQ(gep_body_decode(static_cast<int32_t>(wire.size()), wire.data(), back),
            static_cast<int32_t>(wire.size()));
  EXPECT_TRUE(back == as_decoded(r));
}

// Whether a record's single fields (the only ones present in an empty record) hold a 16-byte
// field.
struct has_fixed16 {
  bool found = false;
  void u8(uint8_t&) {}
  void u16(uint16_t&) {}
  void u32(uint32_t&) {}
  void i32(int32_t&) {}
  void i64(int64_t&) {}
  // The only method that records anything. `single` passes the visitor on into its field, while
  // the vector methods do nothing because an empty record has no items to visit.
  void fixed16(gep_bytes&, const char*, Fixed16) { found = true; }
  void str(gep_text&, int, const char*) {}
  void bytes(gep_bytes&, int, const char*) {}
  template <class T>
  void list(std::vector<T>&) {}
  template <class K>
  void element_run(std::vector<typename K::type>&) {}
  template <class K>
  void single(typename K::type& x) {
    K::value(*this, x);
  }
  template <class K>
  void repeated(std::vector<typename K::type>&) {}
  template <class K>
  void at_most_one(std::vector<typename K::type>&, const char*) {}
  void byte_run(gep_bytes&, int, const char*) {}
};

// The empty record (integers 0, texts and vectors empty) round-trips too, except where a single
// field holds a 16-byte field, which an empty value cannot fill: its encoder refuses it.
template <class R>
void empty_round_trip(uint16_t type) {
  SCOPED_TRACE("empty record of type " + std::to_string(type));
  const R empty{};
  const int32_t size = gep_body_size(empty);
  ASSERT_GE(size, 0);
  Bytes wire(static_cast<size_t>(size));
  const int32_t written = gep_body_encode(size, wire.data(), empty);
  // A refusal is accepted only if the probe finds a 16-byte field in the record; for other types
  // it makes the test fail.
  if (written == GEP_CODEC_E_INVALID) {
    has_fixed16 probe;
    // `body` takes its record by non-const reference. The cast is sound because no method of
    // `has_fixed16` writes to a field; a visitor that did would modify a const object.
    body(probe, const_cast<R&>(empty));
    EXPECT_TRUE(probe.found);
    return;
  }
  ASSERT_EQ(written, size);
  R back{};
  EXPECT_EQ(gep_body_decode(size, wire.data(), back), size);
  EXPECT_TRUE(back == empty);
}

struct TypeCase {
  uint16_t type;
  std::function<void(uint16_t)> run;
};

// Turns each row of the type table into a case with the type number and the matching `round_trip`
// instance, so a row added to the table is covered without a change here, apart from the count of
// 127 below.
#define GEP_TYPE_CASE(N, R, IN, OUT, C) {N, round_trip<gep_msg_##R>},
const TypeCase kTypeCases[] = {GEP_MSG_TYPES(GEP_TYPE_CASE)};
#undef GEP_TYPE_CASE
#define GEP_TYPE_CASE(N, R, IN, OUT, C) {N, empty_round_trip<gep_msg_##R>},
const TypeCase kEmptyCases[] = {GEP_MSG_TYPES(GEP_TYPE_CASE)};
#undef GEP_TYPE_CASE

TEST(GepBodyCodec, EveryTypeRoundTripsWithItsSizeAndElementCount) {
  ASSERT_EQ(sizeof(kTypeCases) / sizeof(kTypeCases[0]), 127u);
  testing::internal::CaptureStdout();
  for (const TypeCase& c : kTypeCases) c.run(c.type);
  // The codec prints its diagnostics to standard output, so well-formed records must leave it
  // empty.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(GepBodyCodec, EveryEmptyRecordRoundTripsUnlessItMustCarryASixteenByteField) {
  testing::internal::CaptureStdout();
  for (const TypeCase& c : kEmptyCases) c.run(c.type);
  const std::string printed = testing::internal::GetCapturedStdout();
  // Only the 16-byte texts may have been printed, by the records that refuse.
  EXPECT_EQ(printed.find("> 254"), std::string::npos);
  EXPECT_EQ(printed.find("not exists"), std::string::npos);
}

// A type can be known and still go in one direction only, and a number that is not in the table
// gives null, which a caller must check before using the entry.
TEST(GepBodyCodec, TypeTableLooksUpTypes) {
  ASSERT_NE(gep_msg_find_type(271), nullptr);
  EXPECT_TRUE(gep_msg_find_type(271)->sendable);
  EXPECT_FALSE(gep_msg_find_type(271)->receivable);
  EXPECT_EQ(gep_msg_find_type(16)->compress, GEP_MSG_COMPRESS_BZIP2);
  EXPECT_EQ(gep_msg_find_type(1283), nullptr);
  EXPECT_EQ(gep_msg_find_type(65535), nullptr);
}

// ---- Hand-made bodies ------------------------------------------------------------------------

Bytes be16(uint16_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
Bytes be64(uint64_t v) {
  Bytes b = be32(uint32_t(v >> 32));
  Bytes lo = be32(uint32_t(v));
  b.insert(b.end(), lo.begin(), lo.end());
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Builds a string the way the codec writes it: one length byte up to 254, otherwise 0xFF and a
// four-byte length. 255 needs the long form too, as 0xFF is the marker. 300 bytes start with FF 00
// 00 01 2C.
Bytes str8(const std::string& s) {
  Bytes b;
  if (s.size() < 255) {
    b.push_back(uint8_t(s.size()));
  } else {
    b.push_back(0xFF);
    b = cat({b, be32(uint32_t(s.size()))});
  }
  b.insert(b.end(), s.begin(), s.end());
  return b;
}
// One element: tag, length of the value without the six-byte head, then the value. Tests that need
// a wrong length put the parts together by hand instead.
Bytes el(uint16_t tag, const Bytes& value) { return cat({be16(tag), be32(uint32_t(value.size())), value}); }
Bytes result_el(int32_t r) { return el(0x0010, be32(uint32_t(r))); }
// Four fixed bytes and the address string, so an empty address takes five bytes.
Bytes addr_value(uint8_t status, uint8_t id, uint16_t port, const std::string& addr) {
  return cat({{status, id}, be16(port), str8(addr)});
}
Bytes name_value_el(const std::string& n, const std::string& v) { return el(0x0106, cat({str8(n), str8(v)})); }

// Decodes while capturing standard output, so a test can compare the diagnostic's exact text.
// GoogleTest allows one capture at a time, so this must not be called while another is open.
template <class R>
int32_t decode(const Bytes& b, R& r, std::string* printed = nullptr) {
  testing::internal::CaptureStdout();
  int32_t rc = gep_body_decode(static_cast<int32_t>(b.size()), b.data(), r);
  std::string out = testing::internal::GetCapturedStdout();
  if (printed) *printed = out;
  return rc;
}

template <class R>
int32_t encode_into(const R& r, Bytes& out, std::string* printed = nullptr) {
  // The 0xEE fill shows afterwards which bytes the encoder has written. `std::max` keeps a
  // negative size from turning into a huge unsigned one.
  out.assign(static_cast<size_t>(std::max(gep_body_size(r), 0)), 0xEE);
  testing::internal::CaptureStdout();
  int32_t rc = gep_body_encode(static_cast<int32_t>(out.size()), out.data(), r);
  std::string text = testing::internal::GetCapturedStdout();
  if (printed) *printed = text;
  return rc;
}

TEST(GepBodyCodec, ResultAnswerHasTheTenFixedBytes) {
  gep_msg_result r;
  EXPECT_EQ(encode(r), (Bytes{0x00, 0x10, 0, 0, 0, 4, 0, 0, 0, 0}));
  r.result = -1;
  EXPECT_EQ(encode(r), (Bytes{0x00, 0x10, 0, 0, 0, 4, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(gep_body_ie_count(r), 1);
}

TEST(GepBodyCodec, FixedBodySizes) {
  gep_msg_264 kick;
  kick.reason = u"abc";
  // Two eight-byte elements of 14 bytes, a four-byte one of 10, and the reason with 6 + 1 + 3 = 10
  // bytes.
  EXPECT_EQ(gep_body_size(kick), 48);
  EXPECT_EQ(gep_body_size(gep_msg_256{}), 14);
  EXPECT_EQ(gep_body_size(gep_msg_258{}), 14);
  EXPECT_EQ(gep_body_size(gep_msg_266{}), 48);
  EXPECT_EQ(gep_body_size(gep_msg_280{}), 28);
  EXPECT_EQ(gep_body_size(gep_msg_290{}), 38);
  EXPECT_EQ(gep_body_size(gep_msg_300{}), 24);
  EXPECT_EQ(gep_body_size(gep_msg_328{}), 14);
  EXPECT_EQ(gep_body_size(gep_msg_38{}), 10);
  EXPECT_EQ(gep_body_size(gep_msg_1284{}), 10);
  EXPECT_EQ(gep_body_size(gep_msg_340{}), 0);
  EXPECT_EQ(gep_body_size(gep_msg_empty{}), 0);
  gep_msg_284 lookup;
  lookup.room_ids = {1, 2, 3};
  // Each id is an element of its own: 3 × (6 + 8) = 42.
  EXPECT_EQ(gep_body_size(lookup), 42);
  EXPECT_EQ(gep_body_ie_count(lookup), 3);
  // Only-repeated bodies with nothing in them are empty with count 0.
  EXPECT_EQ(gep_body_size(gep_msg_24{}), 0);
  EXPECT_EQ(gep_body_ie_count(gep_msg_1290{}), 0);
}

TEST(GepBodyCodec, StringPrefixGrowsFrom255Utf8Bytes) {
  gep_msg_20 r;
  r.text = std::u16string(254, u'a');
  // 6 bytes of head, 1 length byte and 254 of text. One more byte of text costs five, because the
  // prefix grows as well: 6 + 5 + 255 = 266.
  EXPECT_EQ(gep_body_size(r), 261);
  r.text = std::u16string(84, u'中') + u"abc";  // 255 UTF-8 bytes, 87 units
  EXPECT_EQ(gep_body_size(r), 266);
  Bytes wire = encode(r);
  EXPECT_EQ(Bytes(wire.begin() + 6, wire.begin() + 11), (Bytes{0xFF, 0, 0, 0, 255}));
  // The limit counts UTF-16 units while the prefix counts UTF-8 bytes: 100 units pass the limit of
  // 254 even though their 300 bytes need the long prefix.
  r.text = std::u16string(100, u'中');  // 300 bytes under a 254-unit limit
  EXPECT_EQ(gep_body_size(r), 311);
  EXPECT_EQ(encode(r).size(), 311u);
}

TEST(GepBodyCodec, String254LimitCountsUtf16UnitsOnBothSides) {
  gep_msg_20 r;
  r.text = std::u16string(254, u'x');
  Bytes ok = encode(r);
  gep_msg_20 back;
  EXPECT_EQ(decode(ok, back), 261);
  EXPECT_EQ(back.text, r.text);

  r.text.push_back(u'x');
  Bytes out;
  std::string printed;
  EXPECT_EQ(encode_into(r, out, &printed), GEP_CODEC_E_INVALID);
  EXPECT_EQ(printed, "member val size 255 > 254\n");
  // Built by hand because the encoder refuses to write such a text; the decoder has to apply the
  // limit on its own.
  Bytes long_body = el(0x0018, str8(std::string(255, 'x')));
  EXPECT_EQ(decode(long_body, back, &printed), GEP_CODEC_E_INVALID);
  EXPECT_EQ(printed, "member val size 255 > 254\n");
}

TEST(GepBodyCodec, HelloAnswerRunsAndAtMostOne) {
  Bytes body = cat({result_el(0), el(0x0104, addr_value(0, 1, 8000, "a.example")),
                    el(0x0104, addr_value(0, 2, 8001, "b.example")), name_value_el("reg", "1"),
                    name_value_el("userdata", "u"), name_value_el("randstr", "r")});
  gep_msg_17 r;
  EXPECT_EQ(decode(body, r), static_cast<int32_t>(body.size()));
  ASSERT_EQ(r.servers.size(), 2u);
  EXPECT_EQ(r.servers[1].port, 8001);
  EXPECT_EQ(r.servers[1].addr, u"b.example");
  // A missing at-most-one element is no error; its vector just stays empty.
  EXPECT_TRUE(r.ie_nego_res.empty());
  ASSERT_EQ(r.extensions.size(), 3u);
  EXPECT_EQ(r.extensions[2].name, u"randstr");

  // The fixed part takes 2 + 2 + 2 + 16 + 16 + 1 + 16 = 55 bytes; an empty address and the text
  // follow.
  Bytes hello = cat({{1, 4}, be16(0), be16(11), Bytes(16, 1), Bytes(16, 2), {7}, Bytes(16, 3),
                     addr_value(0, 0, 0, ""), str8("http://u")});
  Bytes two = cat({result_el(0), el(0x0101, hello), el(0x0101, hello)});
  gep_msg_17 r2;
  std::string printed;
  EXPECT_EQ(decode(two, r2, &printed), GEP_CODEC_E_INVALID);
  EXPECT_EQ(printed, "member ie_nego_res size 2 > 1\n");

  // A hello element whose length is shorter than the 55 bytes before its address.
  Bytes shortlen = cat({be16(0x0101), be32(50), hello});
  gep_msg_17 r3;
  EXPECT_EQ(decode(cat({result_el(0), shortlen}), r3), GEP_CODEC_E_INVALID);
}

// The decoder reads fields in a fixed order and returns the bytes it used, without an error or a
// message when it stops early. A result below the body's size is therefore the caller's only hint
// that something was left unread.
TEST(GepBodyCodec, ReadingStopsAtTheFirstElementOutOfPlace) {
  const Bytes result = result_el(0);
  const Bytes addr = el(0x0104, addr_value(0, 1, 1, "a"));
  const Bytes reg = name_value_el("reg", "1");
  const Bytes unknown = el(0x7777, {1, 2, 3});
  struct Case {
    const char* what;
    Bytes body;
    int32_t consumed;
    size_t servers, extensions;
  };
  // With 10 bytes for the result and 12 each for the address and the parameter, the expected
  // results are 22, 34, 10 and 22.
  const Case cases[] = {
      // Parameters before addresses: the parameters are read, the addresses are not.
      {"order broken", cat({result, reg, addr}), int32_t(result.size() + reg.size()), 0, 1},
      // A newer peer's element of the record's own kind after its last field.
      {"own kind after the last field", cat({result, addr, reg, addr}),
       int32_t(result.size() + addr.size() + reg.size()), 1, 1},
      // An unknown kind between two fields ends the body there.
      {"unknown kind between fields", cat({result, unknown, addr}), int32_t(result.size()), 0, 0},
      {"unknown kind after the last field", cat({result, addr, unknown}),
       int32_t(result.size() + addr.size()), 1, 0},
  };
  for (const Case& c : cases) {
    gep_msg_17 r;
    std::string printed;
    EXPECT_EQ(decode(c.body, r, &printed), c.consumed) << c.what;
    EXPECT_EQ(printed, "") << c.what;
    EXPECT_EQ(r.servers.size(), c.servers) << c.what;
    EXPECT_EQ(r.extensions.size(), c.extensions) << c.what;
  }
  // A single field after the stop is still missing.
  gep_msg_29 counts;
  std::string printed;
  // Here the unknown element hides a field that must be present. The number after it is not
  // searched for, so the silent stop turns into an error.
  EXPECT_EQ(decode(cat({result_el(0), el(0x010c, {}), el(0x0016, be32(1))}), counts, &printed),
            GEP_CODEC_E_INVALID);
  EXPECT_EQ(printed, "IE member IE_ULONG not exists\n");
}

TEST(GepBodyCodec, ResultElementLengthRules) {
  gep_msg_result r;
  Bytes longer = cat({be16(0x0010), be32(8), be32(7), be32(0)});
  // A longer element is allowed: the value comes from its first four bytes, the other four are
  // skipped, and 6 + 8 = 14 bytes are used. A length below four cannot hold the value and is
  // refused.
  EXPECT_EQ(decode(longer, r), 14);
  EXPECT_EQ(r.result, 7);
  Bytes shorter = cat({be16(0x0010), be32(2), be32(7)});
  gep_msg_result r2;
  EXPECT_EQ(decode(shorter, r2), GEP_CODEC_E_INVALID);
  // Another element first: the missing kind is printed.
  gep_msg_result r3;
  std::string printed;
  EXPECT_EQ(decode(el(0x0016, be32(1)), r3, &printed), GEP_CODEC_E_INVALID);
  EXPECT_EQ(printed, "IE member IE_RESULT not exists\n");
}

TEST(GepBodyCodec, EmptyBodies) {
  gep_msg_270 relay;
  EXPECT_EQ(decode(Bytes{}, relay), 0);
  gep_msg_1290 ids;
  EXPECT_EQ(decode(Bytes{}, ids), 0);
  gep_msg_272 chat;
  std::string printed;
  // An empty body gives SHORT without a message, whereas a body that has elements but lacks the
  // required one gives INVALID and names the kind. Records made only of repeated fields accept an
  // empty body.
  EXPECT_EQ(decode(Bytes{}, chat, &printed), GEP_CODEC_E_SHORT);
  EXPECT_EQ(printed, "");
}

// One to three bytes cannot form a six-byte element head, so reading ends before them: 10 for the
// result and 14 for the id make 24, whatever follows.
TEST(GepBodyCodec, StrayBytesAfterARunAreIgnored) {
  for (int stray = 1; stray <= 3; ++stray) {
    Bytes body = cat({result_el(0), el(0x0017, be64(5)), Bytes(size_t(stray), 0xAB)});
    gep_msg_273 r;
    EXPECT_EQ(decode(body, r), 24) << stray;
    EXPECT_EQ(r.ids, (std::vector<int64_t>{5}));
  }
}

TEST(GepBodyCodec, MissingSingleFieldsNameTheirKind) {
  struct Case {
    Bytes body;
    // Each case decodes into a different record type, so the typed call is wrapped in a function
    // to fit one table.
    std::function<int32_t(const Bytes&, std::string*)> decode;
    std::string text;
  };
  const Case cases[] = {
      {result_el(0), [](const Bytes& b, std::string* p) { gep_msg_29 r; return decode(b, r, p); },
       "IE member IE_ULONG not exists\n"},
      {cat({el(0x0017, be64(1)), el(0x0017, be64(2)), el(0x0016, be32(0))}),
       [](const Bytes& b, std::string* p) { gep_msg_264 r; return decode(b, r, p); },
       "IE member IE_STRING254 not exists\n"},
      {cat({el(0x0017, be64(1)), el(0x0017, be64(2)), el(0x0018, str8("x"))}),
       [](const Bytes& b, std::string* p) { gep_msg_264 r; return decode(b, r, p); },
       "IE member IE_ULONG not exists\n"},
      {cat({el(0x0016, be32(3)), el(0x0017, be64(2))}),
       [](const Bytes& b, std::string* p) { gep_msg_278 r; return decode(b, r, p); },
       "IE member IE_KTV_WINDOW not exists\n"},
      {el(0x0018, str8("x")),
       [](const Bytes& b, std::string* p) { gep_msg_274 r; return decode(b, r, p); },
       "IE member IE_KTV_PROP not exists\n"},
      {el(0x0017, be64(1)),
       [](const Bytes& b, std::string* p) { gep_msg_280 r; return decode(b, r, p); },
       "IE member IE_LONGLONG not exists\n"},
      {el(0x0016, be32(1)),
       [](const Bytes& b, std::string* p) { gep_msg_32 r; return decode(b, r, p); },
       "IE member IE_UALOGIN not exists\n"},
  };
  for (const Case& c : cases) {
    std::string printed;
    EXPECT_EQ(c.decode(c.body, &printed), GEP_CODEC_E_INVALID) << c.text;
    EXPECT_EQ(printed, c.text);
  }
}

// Fields are stored as they are read and not rolled back, so a caller can still find the peer's
// result code in an answer that fails to decode.
TEST(GepBodyCodec, AnswerKeepsTheFieldsReadBeforeAFailure) {
  gep_msg_29 r;
  EXPECT_EQ(decode(result_el(-7), r), GEP_CODEC_E_INVALID);
  EXPECT_EQ(r.result, -7);
}

// The repeated element is refused even though both copies hold the same value; two record types
// are tried because each has this field. Without the element the body is valid.
TEST(GepBodyCodec, HeartTimeAtMostOnce) {
  Bytes body = cat({result_el(0), el(0x0014, be16(30)), el(0x0014, be16(30))});
  std::string printed;
  gep_msg_19 r;
  EXPECT_EQ(decode(body, r, &printed), GEP_CODEC_E_INVALID);
  EXPECT_EQ(printed, "member ie_heart_time size 2 > 1\n");
  gep_msg_1281 p;
  EXPECT_EQ(decode(body, p, &printed), GEP_CODEC_E_INVALID);
  EXPECT_EQ(printed, "member ie_heart_time size 2 > 1\n");
  gep_msg_19 alone;
  EXPECT_EQ(decode(result_el(0), alone), 10);
  EXPECT_TRUE(alone.users.empty());
  EXPECT_TRUE(alone.ie_heart_time.empty());
}

TEST(GepBodyCodec, ReserveByteRunLimit) {
  gep_msg_16 hello;
  hello.ie_reserve.assign(1024, 0x5A);
  Bytes out;
  EXPECT_EQ(encode_into(hello, out), gep_body_size(hello));
  // One client record and 1024 reserve elements. Each reserve byte travels as its own element, so
  // it costs seven bytes on the wire and counts once.
  EXPECT_EQ(gep_body_ie_count(hello), 1025);
  EXPECT_EQ(out.size(), 6 + 13 + 1024u * 7);  // client record with empty texts
  EXPECT_EQ(Bytes(out.end() - 7, out.end()), (Bytes{0, 0x12, 0, 0, 0, 1, 0x5A}));
  hello.ie_reserve.push_back(1);
  std::string printed;
  EXPECT_EQ(encode_into(hello, out, &printed), GEP_CODEC_E_INVALID);
  EXPECT_EQ(printed, "member ie_reserve size 1025 > 1024\n");
  // A media slot request with both byte vectors empty is its address element alone.
  gep_msg_286 media;
  media.server = {0, 0, 10010, u"0.0.0.0"};
  EXPECT_EQ(encode(media), el(0x0104, addr_value(0, 0, 10010, "0.0.0.0")));
}

// The encoder checks a vector's size when it reaches that field, not up front. After a failure the
// buffer may thus be untouched or partly written, and only the return value tells whether its
// content is usable.
TEST(GepBodyCodec, ProfileUpdateAtMostOneFailsBeforeOrAfterTheBasicElement) {
  gep_user_profile basic;
  basic.sid.assign(16, 1);
  gep_msg_24 two_basic;
  two_basic.ie_basic = {basic, basic};
  Bytes out;
  std::string printed;
  EXPECT_EQ(encode_into(two_basic, out, &printed), GEP_CODEC_E_INVALID);
  EXPECT_EQ(printed, "member ie_basic size 2 > 1\n");
  EXPECT_EQ(out[0], 0xEE);  // nothing written

  gep_msg_24 two_detail;
  two_detail.ie_basic = {basic};
  // Two details pass unnoticed until the basic element, which comes first in the body, is already
  // in the buffer.
  two_detail.ie_detail.resize(2);
  EXPECT_EQ(encode_into(two_detail, out, &printed), GEP_CODEC_E_INVALID);
  EXPECT_EQ(printed, "member ie_detail size 2 > 1\n");
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 2), be16(0x0109));  // the basic element was written
}

TEST(GepBodyCodec, SixteenByteFieldsAndLimitsOfSubRecords) {
  struct Case {
    std::function<void(gep_msg_24&)> change;
    std::string text;
  };
  gep_msg_24 base;
  base.ie_basic.resize(1);
  base.ie_basic[0].sid.assign(16, 9);
  // Each case breaks one field of a copy of the valid `base`, so the message can come only from
  // that field. `sid` must have exactly 16 bytes; the texts have an upper limit.
  const Case cases[] = {
      {[](gep_msg_24& r) { r.ie_basic[0].sid.resize(15); }, "member sid size 15 != 16\n"},
      {[](gep_msg_24& r) { r.ie_basic[0].nick = std::u16string(65, u'n'); },
       "member nick size 65 > 64\n"},
      {[](gep_msg_24& r) { r.ie_basic[0].sign = std::u16string(255, u's'); },
       "member sign size 255 > 254\n"},
      {[](gep_msg_24& r) { r.ie_detail.resize(1); r.ie_detail[0].mobile = std::u16string(33, u'1'); },
       "member mobile size 33 > 32\n"},
  };
  for (const Case& c : cases) {
    gep_msg_24 r = base;
    c.change(r);
    Bytes out;
    std::string printed;
    EXPECT_EQ(encode_into(r, out, &printed), GEP_CODEC_E_INVALID) << c.text;
    EXPECT_EQ(printed, c.text);
  }
  gep_msg_24 chinese = base;
  // 64 units are 192 UTF-8 bytes, which pass because the limit of 64 counts units.
  chinese.ie_basic[0].nick = std::u16string(64, u'中');
  Bytes out;
  EXPECT_GT(encode_into(chinese, out), 0);

  gep_msg_260 login;
  login.credentials.sessionid.assign(16, 1);
  login.credentials.srvsessionid.assign(16, 2);
  // The other two 16-byte fields were filled above, so the refusal is down to `rpasswd`. One byte
  // less and one byte more are both wrong.
  for (size_t size : {15u, 17u}) {
    login.credentials.rpasswd.assign(size, 3);
    std::string printed;
    EXPECT_EQ(encode_into(login, out, &printed), GEP_CODEC_E_INVALID);
    EXPECT_EQ(printed, "member rpasswd size " + std::to_string(size) + " != 16\n");
  }
  login.credentials.rpasswd.assign(16, 3);
  login.credentials.server.addr = u"10.0.0.1";
  // Element head, 76 bytes of the credentials with an empty server address, and the eight
  // characters of the address.
  EXPECT_EQ(gep_body_size(login), 6 + 76 + 8);

  gep_msg_270 relay;
  relay.relays.resize(1);
  // Unlike `sid`, the guid carries a length byte and has only an upper limit, which is why the
  // message reads > 16 and not != 16.
  relay.relays[0].guid.assign(17, 0);
  std::string printed;
  EXPECT_EQ(encode_into(relay, out, &printed), GEP_CODEC_E_INVALID);
  EXPECT_EQ(printed, "member guid size 17 > 16\n");
  relay.relays[0].guid.assign(16, 0);
  Bytes wire = encode(relay);
  EXPECT_EQ(wire[6 + 4 + 5], 16);  // four bytes, the empty address, then the guid's length byte

  gep_msg_282 posts;
  posts.posts.resize(1);
  // Longer texts have limits of their own, 2048 here and 4096 for the chat message; each is tried
  // at the limit and one unit above it.
  posts.posts[0].kadmessage = std::u16string(2048, u'p');
  EXPECT_GT(encode_into(posts, out), 0);
  gep_msg_282 back;
  EXPECT_EQ(decode(out, back), static_cast<int32_t>(out.size()));
  posts.posts[0].kadmessage.push_back(u'p');
  EXPECT_EQ(encode_into(posts, out, &printed), GEP_CODEC_E_INVALID);
  EXPECT_EQ(printed, "member kadmessage size 2049 > 2048\n");

  gep_msg_272 chat;
  chat.message.message = std::u16string(4096, u'c');
  EXPECT_GT(encode_into(chat, out), 0);
  chat.message.message.push_back(u'c');
  EXPECT_EQ(encode_into(chat, out, &printed), GEP_CODEC_E_INVALID);
  EXPECT_EQ(printed, "member message size 4097 > 4096\n");
}

TEST(GepBodyCodec, LongListsUseTheFiveByteCount) {
  gep_msg_39 dirs;
  dirs.directories.resize(1);
  // A list's count uses the same prefix as a string's length: 300 entries are written as FF 00 00
  // 01 2C.
  dirs.directories[0].branches.resize(300);
  Bytes wire = encode(dirs);
  // result element, element head, entry (3 x u32, 5 empty strings, u32, address, u32)
  size_t count_at = 10 + 6 + 12 + 5 + 4 + 5 + 4;
  EXPECT_EQ(Bytes(wire.begin() + long(count_at), wire.begin() + long(count_at) + 5),
            (Bytes{0xFF, 0, 0, 0x01, 0x2C}));
  gep_msg_39 back;
  EXPECT_EQ(decode(wire, back), static_cast<int32_t>(wire.size()));
  EXPECT_EQ(back.directories[0].branches.size(), 300u);

  gep_msg_276 users;
  users.user_lists.resize(2);
  users.user_lists[1].resize(255);
  Bytes uw = encode(users);
  EXPECT_EQ(Bytes(uw.begin() + 10 + 6, uw.begin() + 10 + 7), (Bytes{0}));  // empty list
  // The first list ends at offset 17 (10 + 6 + 1), so the second one's head is at 17 and its count
  // at 23. 255 entries already need the long form.
  EXPECT_EQ(Bytes(uw.begin() + 10 + 7 + 6, uw.begin() + 10 + 7 + 11), (Bytes{0xFF, 0, 0, 0, 0xFF}));
}

TEST(GepBodyCodec, CountBeyondTheBytesLeftIsRefusedBeforeAllocating) {
  // The count claims 0x7FFFFFFF entries with no byte behind it. It has to be compared with the
  // bytes left before the vector is resized, or a few bytes could demand gigabytes.
  Bytes body = cat({el(0x0016, be32(0)), el(0x0201, Bytes{0xFF, 0x7F, 0xFF, 0xFF, 0xFF})});
  gep_msg_276 r;
  EXPECT_EQ(decode(body, r), GEP_CODEC_E_INVALID);
  EXPECT_TRUE(r.user_lists.empty());
  // The same rule for a small count: three ids are announced but only eight bytes follow, enough
  // for one.
  Bytes ids = cat({el(0x0012, {0}), el(0x0017, be64(1)), el(0x001f, Bytes{3, 0, 0, 0, 0, 0, 0, 0, 1})});
  gep_msg_298 s;
  EXPECT_EQ(decode(ids, s), GEP_CODEC_E_INVALID);
}

TEST(GepBodyCodec, UncheckedTextsAndKeyedValues) {
  // The count tree checks no string length.
  gep_msg_29 keep;
  keep.groups.resize(1);
  keep.groups[0].nodes.resize(1);
  // 10000 units, 30000 bytes in UTF-8, far above the limits of other texts, and still expected to
  // pass in both directions without loss.
  keep.groups[0].nodes[0].text1 = std::u16string(10000, u'长');
  Bytes wire = encode(keep);
  gep_msg_29 back;
  EXPECT_EQ(decode(wire, back), static_cast<int32_t>(wire.size()));
  EXPECT_TRUE(back == keep);
  // A keyed value over 254 decodes; a key over 254 does not.
  Bytes ok = cat({el(0x0018, str8("uown")), el(0x0017, be64(9)), el(0x0019, str8(std::string(300, 'v')))});
  gep_msg_296 n;
  EXPECT_EQ(decode(ok, n), static_cast<int32_t>(ok.size()));
  EXPECT_EQ(n.value.size(), 300u);
}

TEST(GepBodyCodec, RoomLoginAnswerKeepsWhatPrecedesAnElementOutOfPlace) {
  gep_room_user u;
  u.id = 42;
  u.nick = u"小明";
  u.titles.resize(1);
  u.titles[0].title = u"VIP";
  gep_msg_261 login;
  login.user_lists = {{u, u}};
  login.windows.resize(1);
  // Two users in one list and one window: nested lists have to come back complete when the
  // elements stand in their expected order.
  Bytes wire = encode(login);
  gep_msg_261 back;
  EXPECT_EQ(decode(wire, back), static_cast<int32_t>(wire.size()));
  EXPECT_TRUE(back == login);
  // Extensions before the windows: the answer and its extensions arrive, the windows do not.
  Bytes moved = cat({result_el(0), name_value_el("GMT", "8"), el(0x0204, Bytes(20, 0))});
  gep_msg_261 r;
  // The window element at the end takes 6 + 20 = 26 bytes and stays unread; the 10 bytes of the
  // result and 12 of the extension are reported as used.
  EXPECT_EQ(decode(moved, r), static_cast<int32_t>(moved.size() - 26));
  ASSERT_EQ(r.extensions.size(), 1u);
  EXPECT_EQ(r.extensions[0].value, u"8");
  EXPECT_TRUE(r.windows.empty());
  // A length past the bytes left is still refused wherever the element stands.
  Bytes overlong = cat({result_el(0), be16(0x0204), be32(21), Bytes(20, 0)});
  gep_msg_261 r2;
  EXPECT_EQ(decode(overlong, r2), GEP_CODEC_E_INVALID);
}

TEST(GepBodyCodec, MicSlotListKeepsBothRelayRuns) {
  gep_msg_326 slots;
  slots.relays.resize(1);
  slots.relays2.resize(2);
  slots.relays2[1].relay.addr = u"relay-2";
  Bytes wire = encode(slots);
  // The count covers both runs, so the 1 + 2 relays make up three of the six elements.
  EXPECT_EQ(gep_msg_326_ie_count(slots), 6);
  gep_msg_326 back;
  EXPECT_EQ(decode(wire, back), static_cast<int32_t>(wire.size()));
  ASSERT_EQ(back.relays.size(), 3u);
  // Index 2 is the former `relays2[1]`: nothing on the wire marks where the second run began, so
  // the split is lost but the order is kept.
  EXPECT_EQ(back.relays[2].relay.addr, u"relay-2");
  EXPECT_TRUE(back.relays2.empty());
}

TEST(GepBodyCodec, RoomDetailCarriesAnElementRunAndATrailer) {
  gep_room_detail d;
  // The extensions are elements with tags, nested inside the room detail without a count, and the
  // trailer after them has no tag. The decoder must therefore recognise the end of the run from
  // the bytes that follow it.
  d.extensions = {{u"a", u"1"}, {u"b", u"2"}};
  d.trailer = u"end";
  gep_msg_261 login;
  login.room_details = {d};
  Bytes wire = encode(login);
  gep_msg_261 back;
  EXPECT_EQ(decode(wire, back), static_cast<int32_t>(wire.size()));
  EXPECT_TRUE(back == login);
  // The run ends at the trailer, which starts with a byte that is no 0x0106 tag.
  ASSERT_EQ(back.room_details.size(), 1u);
  EXPECT_EQ(back.room_details[0].trailer, u"end");
}

TEST(GepBodyCodec, EncoderRefusesTooSmallBuffers) {
  gep_msg_256 r;
  uint8_t buf[13];
  // The record needs 14 bytes, so 13 are refused. A null buffer gives the same error even when the
  // stated size would be enough.
  EXPECT_EQ(gep_body_encode(13, buf, r), GEP_CODEC_E_SHORT);
  EXPECT_EQ(gep_body_encode(14, nullptr, r), GEP_CODEC_E_SHORT);
  Bytes truncated = encode(r);
  truncated.pop_back();
  gep_msg_256 back;
  EXPECT_EQ(decode(truncated, back), GEP_CODEC_E_INVALID);  // element length beyond the body
  // The element's length of 3 is right, but the string inside claims ten bytes and has two. This
  // gets a code of its own, apart from the INVALID given for an element that runs past the body.
  Bytes bad_string = el(0x0018, Bytes{10, 'a', 'b'});
  gep_msg_20 s;
  EXPECT_EQ(decode(bad_string, s), GEP_CODEC_E_STRING);
}

}  // namespace
