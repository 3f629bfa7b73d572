/*
 * Fixes the 76-byte message header on the wire and the conversions between a header and an
 * address. Fields are checked at fixed offsets, then read back. The address tests cover which
 * session number is used and when source and destination trade places.
 */
#include "kycom/gep/gep_header.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kycom/gep/gep_codec.h"

namespace {

TEST(GepHeader, WireFormRoundTrip) {
  gep_header h;
  h.compress_flag = 3;
  h.msg_type = 0x0105;
  h.ie_count = 7;
  h.serial = 0x01020304;
  h.session = 9;
  h.dst_id = 0x1112131415161718ull;
  h.src_id = 0x2122232425262728ull;
  // The two ids and the two sids hold different values, so exchanging destination and source on
  // the wire would show. The destination comes first: its id is at 20 and its sid at 36, against
  // 28 and 52.
  for (int i = 0; i < 16; ++i) {
    h.dst_sid[i] = static_cast<uint8_t>(0x30 + i);
    h.src_sid[i] = static_cast<uint8_t>(0x50 + i);
  }
  h.body_length = 0x0A0B0C0D;
  uint8_t b[GEP_HEADER_SIZE];
  ASSERT_EQ(gep_header_write(h, b), 76);
  EXPECT_EQ(b[0], 'G');
  EXPECT_EQ(b[1], 'E');
  EXPECT_EQ(b[2], 2);
  EXPECT_EQ(b[5], 3);
  EXPECT_EQ(b[6], 0x01);
  EXPECT_EQ(b[7], 0x05);
  EXPECT_EQ(b[12], 0x01);
  EXPECT_EQ(b[20], 0x11);
  EXPECT_EQ(b[28], 0x21);
  EXPECT_EQ(b[36], 0x30);
  EXPECT_EQ(b[52], 0x50);
  EXPECT_EQ(b[68], 0x0A);
  EXPECT_EQ(b[71], 0x0D);

  gep_header r;
  ASSERT_EQ(gep_header_read(76, b, &r), 76);
  EXPECT_EQ(r.msg_type, h.msg_type);
  EXPECT_EQ(r.serial, h.serial);
  EXPECT_EQ(r.dst_id, h.dst_id);
  EXPECT_EQ(r.src_id, h.src_id);
  EXPECT_EQ(0, std::memcmp(r.src_sid, h.src_sid, 16));
  EXPECT_EQ(r.body_length, h.body_length);
  EXPECT_EQ(gep_header_read(75, b, &r), GEP_CODEC_E_SHORT);
}

TEST(GepHeader, SessionFromAddressOrOwn) {
  gep_address a;
  a.src_id = 1;
  a.dst_id = 2;
  // No session has been set in the address yet, so the passed 42 is used; once the address has its
  // own, 7 wins.
  EXPECT_EQ(gep_header_from_address(a, 42, 0, 16, 1, 0, 0).session, 42u);
  a.session = 7;
  gep_header h = gep_header_from_address(a, 42, 0, 16, 1, 0, 0);
  EXPECT_EQ(h.session, 7u);
  EXPECT_EQ(h.src_id, 1u);
  EXPECT_EQ(h.dst_id, 2u);
  EXPECT_EQ(h.magic, GEP_MAGIC);
}

TEST(GepHeader, SwapEndsTwiceIsIdentity) {
  gep_address a;
  a.src_id = 5;
  a.dst_id = 6;
  a.src_sid[0] = 1;
  a.dst_sid[15] = 2;
  a.session = 3;
  gep_address b = a;
  gep_header::swap_ends(b);
  // Ids and sids change ends together, while the session belongs to neither end and stays.
  EXPECT_EQ(b.src_id, 6u);
  EXPECT_EQ(b.dst_id, 5u);
  EXPECT_EQ(b.dst_sid[0], 1);
  EXPECT_EQ(b.src_sid[15], 2);
  EXPECT_EQ(b.session, 3u);
  gep_header::swap_ends(b);
  EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
}

TEST(GepHeader, AddressFromReceivedHeaderKeepsItsOrder) {
  gep_header h;
  h.src_id = 10;
  h.dst_id = 20;
  h.session = 99;
  h.version = 3;
  gep_address a = gep_address_from_header(h);
  EXPECT_EQ(a.src_id, 10u);
  EXPECT_EQ(a.dst_id, 20u);
  // The received session 99 is dropped, whereas the version is carried over.
  EXPECT_EQ(a.session, 0u);
  EXPECT_EQ(a.version, 3u);
}

}  // namespace
