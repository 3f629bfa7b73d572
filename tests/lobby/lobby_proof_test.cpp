// The login and room proofs against vectors computed outside this code (a separate MD5), the
// level table and the 64-bit id texts.
#include <gtest/gtest.h>

#include <limits>

#include "client/Md5Hex.h"
#include "client/RoomUser.h"
#include "client/UserId.h"
#include "client/UserLevel.h"
#include "lobby/LobbyProof.h"
#include "platform/base/nettle_library.h"

namespace {

// Checks fixed input and output pairs for the digest and proof functions, then table rows for
// levels, user id texts and the user records. The proof tests build on each other: a password
// becomes a hex digest, and that text goes into the login or room proof together with 16-byte ids.
// The helper here makes such ids from consecutive bytes, so a swapped or shifted id changes the
// digest. The tests share one piece of process-wide state, the loaded hashing library, which one
// test replaces and must put back.
std::vector<uint8_t> Seq(uint8_t first) {
  std::vector<uint8_t> bytes(16);
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

std::string Hex(const Md5Digest& d) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  // High half first, so byte 0x7e becomes "7e", the digit order of the expected texts.
  for (uint8_t b : d) s += {digits[b >> 4], digits[b & 15]};
  return s;
}

TEST(Md5HexTest, EmptyBufferAndNullBufferGiveTheDigestOfNoBytes) {
  // 32 digits and the closing zero.
  char hex[33];
  uint8_t digest[16];
  Md5Hex(nullptr, 0, hex, digest);
  EXPECT_STREQ(hex, "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(digest[0], 0xd4);
  EXPECT_EQ(digest[15], 0x7e);
  EXPECT_EQ(Md5HexText(""), "d41d8cd98f00b204e9800998ecf8427e");
}

// Uses EXPECT rather than ASSERT, so a failed check still reaches the reload at the end; without
// that reload, later tests in this process would hash without a library.
TEST(Md5HexTest, WithoutTheHashingLibraryTheDigestIsEmpty) {
  platform::ReloadNettleForTests("libplinovo-no-such-nettle.so.8");
  // Both outputs start with other content, so the checks below prove that a failed call clears
  // them instead of leaving old data.
  char hex[33] = "not touched";
  uint8_t digest[16] = {1, 2, 3};
  EXPECT_FALSE(Md5Hex("abc", 3, hex, digest));
  EXPECT_STREQ(hex, "");
  EXPECT_EQ(Hex(Md5Bytes("abc")), std::string(32, '0'));
  EXPECT_EQ(digest[0], 0);
  EXPECT_EQ(Md5HexText("abc"), "");
  // The failure passes through as an empty text, not as the digits of a zero digest.
  EXPECT_TRUE(PasswordHex(u"secret", "").empty());
  platform::ReloadNettleForTests("libnettle.so.8");
  EXPECT_EQ(Md5HexText("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(LobbyProofTest, PasswordDigestWithAndWithoutRandstr) {
  EXPECT_EQ(PasswordHex(u"secret", ""), "5eb65d433a752f20d1da4eb86c784c8a");
  EXPECT_EQ(PasswordHex(u"secret", "r4nd"), "119bee566772df477735051bef7f94d5");
  // Hashed in the ANSI code page, not UTF-8 or UTF-16.
  EXPECT_EQ(PasswordHex(u"密码", ""), "d2f0a637706a4ff67f6a21ed070aa25c");
}

TEST(LobbyProofTest, LoginProofBlock) {
  const std::string plain = PasswordHex(u"secret", "");
  // No negotiation record: 32 zero bytes then the password digest.
  EXPECT_EQ(LoginProof({}, {}, plain), "9b2d7507b13fbd419fdec45781f78def");
  // A wrong-sized server id counts as none.
  EXPECT_EQ(LoginProof(std::vector<uint8_t>(15, 7), {}, plain), "9b2d7507b13fbd419fdec45781f78def");
  // The two ids together run from 0 to 31 without a repeat, so exchanging them would give another
  // proof.
  EXPECT_EQ(LoginProof(Seq(0), Seq(16), PasswordHex(u"secret", "r4nd")),
            "14f938f378e4f899467a5b039fb76722");
}

TEST(LobbyProofTest, RoomProofWithAndWithoutRoomPassword) {
  const std::vector<uint8_t> key = RoomKeyFromText(u"00112233445566778899AABBCCDDEEFF");
  const std::string pwd = PasswordHex(u"secret", "");
  // RoomRequestTest builds its grant from these same inputs and checks bytes of both digests, so
  // the vectors must change together.
  EXPECT_EQ(Hex(RoomProof(key, Seq(0xa0), pwd, u"", u"12345")), "4318fdc70c5f22a15c4ce159a83c5ca6");
  EXPECT_EQ(Hex(RoomProof(key, Seq(0xa0), pwd, u"abc", u"12345")),
            "e875dd7b309769b0cbf63125fc690c00");
}

TEST(LobbyProofTest, RoomKeyText) {
  const std::vector<uint8_t> lower = RoomKeyFromText(u"00112233445566778899aabbccddeeff");
  EXPECT_EQ(lower, RoomKeyFromText(u"00112233445566778899AABBCCDDEEFF"));
  EXPECT_EQ(lower[0], 0x00);
  EXPECT_EQ(lower[9], 0x99);
  EXPECT_EQ(lower[15], 0xff);
  // Only the first 32 characters count.
  EXPECT_EQ(lower, RoomKeyFromText(u"00112233445566778899aabbccddeeffzz"));
  // Too short: all zero.
  EXPECT_EQ(RoomKeyFromText(u"00112233"), std::vector<uint8_t>(16, 0));
  // A bad character: the bytes before it (in text order) stay zero, those after are read.
  const std::vector<uint8_t> bad = RoomKeyFromText(u"0011223344556677x899aabbccddeeff");
  // Characters 16 and 17, "x8", form byte 8; reading runs from the end of the text and stops at
  // the x, so bytes 0 to 7 are never filled.
  EXPECT_EQ(bad[7], 0);
  EXPECT_EQ(bad[0], 0);
  EXPECT_EQ(bad[8], 0x08);  // its low digit was read before the bad high digit
  EXPECT_EQ(bad[9], 0x99);
  EXPECT_EQ(bad[15], 0xff);
}

TEST(LobbyProofTest, HexToBytesEdges) {
  uint8_t buf[2] = {0xee, 0xee};
  EXPECT_EQ(HexToBytes(buf, 2, "abc", 3), 0);  // odd: a leading zero digit
  EXPECT_EQ(buf[0], 0x0a);
  EXPECT_EQ(buf[1], 0xbc);
  // Three digits need two bytes, so a buffer of one is refused.
  EXPECT_EQ(HexToBytes(buf, 1, "abc", 3), -1);
  EXPECT_EQ(HexToBytes(nullptr, 2, "ab", 2), -1);
  EXPECT_EQ(HexToBytes(buf, 2, nullptr, 2), -1);
}

// Values come in pairs around a threshold: 209 gives 2 and 210 gives 3, so a threshold belongs to
// the level it opens. The last row has only zeros in its low 32 bits; cut to 32 bits it would give
// level 0, not 23.
TEST(UserLevelTest, IndexOfAtTheBoundaries) {
  struct Case {
    int64_t value;
    int index;
  } cases[] = {{std::numeric_limits<int64_t>::min(), 0},
               {0, 0},
               {99, 0},
               {100, 1},
               {209, 2},
               {210, 3},
               {229, 3},
               {230, 4},
               {899, 10},
               {900, 11},
               {1009, 12},
               {1010, 13},
               {1099, 13},
               {1749, 20},
               {1750, 21},
               {1849, 22},
               {1850, 23},
               {int64_t{1} << 40, 23}};
  for (const Case& c : cases) EXPECT_EQ(UserLevel::IndexOf(c.value), c.index) << c.value;
  for (int i = 0; i < UserLevel::kCount; ++i)
    EXPECT_EQ(UserLevel::IndexOf(UserLevel::Threshold(i)), i);
}

TEST(UserLevelTest, Names) {
  EXPECT_EQ(UserLevel::Name(0), CString(u"游客"));
  // Two levels share a name, so a name can't be turned back into an index.
  EXPECT_EQ(UserLevel::Name(3), UserLevel::Name(18));
  EXPECT_EQ(UserLevel::NameOfValue(1300), CString(u"副室"));
  EXPECT_TRUE(UserLevel::Name(24).IsEmpty());
  EXPECT_TRUE(UserLevel::Name(-1).IsEmpty());
}

// 4294967297 is 2^32 + 1 and would come back as 1 if any step went through 32 bits.
TEST(UserIdTest, WholeTextRoundTrip) {
  struct Case {
    const char16_t* text;
    int64_t id;
  } cases[] = {{u"0", 0},
               {u"12345", 12345},
               {u"2147483648", 2147483648LL},
               {u"4294967297", 4294967297LL},
               {u"-7", -7},
               {u"9223372036854775807", std::numeric_limits<int64_t>::max()}};
  for (const Case& c : cases) {
    EXPECT_EQ(ParseUserId(CString(c.text)), c.id);
    EXPECT_EQ(FormatUserId(c.id), CString(c.text));
  }
  // Leading blanks are skipped and reading ends at the first character that is no digit.
  EXPECT_EQ(ParseUserId(CString(u"  42&x")), 42);
  EXPECT_EQ(ParseUserId(CString(u"abc")), 0);
  // Too large a number stops at the 64-bit maximum, where ParseId64 gives 0.
  EXPECT_EQ(ParseUserId(CString(u"99999999999999999999")), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(ParseUserId(CStringA("77")), 77);
}

// The whole text must be digits that fit in 64 bits. A refused text gives 0, the same as a valid
// "0", so the result alone can't tell them apart.
TEST(UserIdTest, ParseId64IsStrict) {
  struct Case {
    const char16_t* text;
    int64_t id;
  } cases[] = {{u"0", 0},
               {u"00123", 123},
               {u"4294967301", 4294967301LL},
               {u"9223372036854775807", std::numeric_limits<int64_t>::max()},
               {u"9223372036854775808", 0},
               {u"1234567890123456789012345", 0},
               {u"12a", 0},
               {u"-5", 0},
               {u"+5", 0},
               {u" 5", 0},
               {u"5 ", 0},
               {u"..\\x", 0},
               {u"", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ParseId64(CString(c.text)), c.id) << CStringA(CString(c.text)).GetString();
}

TEST(RoomUserTest, NewRecordAndCopy) {
  RoomUser user;
  EXPECT_EQ(user.visible, 1);
  EXPECT_EQ(user.micState, -1);
  EXPECT_EQ(user.coins, 0);
  user.nick = u"n";
  user.coins = int64_t{1} << 40;
  RoomUser copy = user;
  EXPECT_EQ(copy.nick, CString(u"n"));
  EXPECT_EQ(copy.coins, int64_t{1} << 40);

  // loggedIn starts as 1 and is set to 0 before copying, so a copy that fell back to the default
  // would show.
  OwnUser own;
  EXPECT_EQ(own.loggedIn, 1);
  own.idText = u"7";
  own.accountText = u"secret";
  own.loggedIn = 0;
  OwnUser own_copy = own;
  EXPECT_EQ(own_copy.idText, CString(u"7"));
  EXPECT_EQ(own_copy.accountText, CString(u"secret"));
  EXPECT_EQ(own_copy.loggedIn, 0);
}

}  // namespace
