/*
 * Checks the MD5 code at three levels: the init, update and final calls, the conversion between
 * digest bytes and hex text, and the comparison of a file on disk with a digest. HexOf drives the
 * first level, and its hex text is compared with known digests. CheckFile builds on the other two,
 * turning text into digests and passing them with real files to kyupdate_check_md5.
 */
#include "kyupdate/md5.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kyupdate/kyupdate.h"
#include "tests/kyupdate/test_servers.h"

namespace kyupdate {
namespace {

using kyupdate_test::TempFolder;
using kyupdate_test::WriteFile;

// A split of 0, or one at or past the end of the data, feeds everything in a single update, so
// short inputs can share a split with longer ones.
std::string HexOf(const std::string& data, size_t split = 0) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  if (split > 0 && split < data.size()) {
    MD5Update(&ctx, data.data(), split);
    MD5Update(&ctx, data.data() + split, data.size() - split);
  } else {
    MD5Update(&ctx, data.data(), data.size());
  }
  uint8_t digest[16];
  MD5Final(digest, &ctx);
  return Md5Hex(digest);
}

TEST(Md5, Rfc1321TestSuite) {
  const struct {
    const char* input;
    const char* digest;
  } kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890"
       "1234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(HexOf(c.input), c.digest) << c.input;
    // Fed in two pieces that straddle block boundaries, the digest is the same.
    EXPECT_EQ(HexOf(c.input, 3), c.digest) << c.input;
    // Only the 80-character input is longer than 63, so it alone is cut here: 63 bytes, then 17
    // that complete the first block and start the second.
    EXPECT_EQ(HexOf(c.input, 63), c.digest) << c.input;
  }
}

TEST(Md5, PaddingBoundaries) {
  // Lengths around the 56-byte padding limit and the 64-byte block.
  EXPECT_EQ(HexOf(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
  // At 55 bytes the 0x80 marker and the 8-byte length just fill one block (55 + 1 + 8 = 64); one
  // byte more pushes the length into a second.
  EXPECT_EQ(HexOf(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
  // The data fills its block exactly, so the padding takes a whole block of its own.
  EXPECT_EQ(HexOf(std::string(64, 'a')), "014842d480b571495a4a0363793f7367");
}

TEST(Md5, FinalZeroesTheContext) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, "abc", 3);
  uint8_t digest[16];
  MD5Final(digest, &ctx);
  const MD5_CTX zero{};
  // The raw bytes of the whole context are compared, so a leftover in any field fails the test.
  EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0);
}

TEST(Md5, DigestText) {
  uint8_t digest[16];
  ASSERT_TRUE(md5_text_to_digest(u"900150983cd24fb0d6963f7d28e17f72", digest));
  EXPECT_EQ(Md5Hex(digest), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_FALSE(md5_text_to_digest(u"900150983CD24FB0D6963F7D28E17F72", digest));  // upper case
  EXPECT_FALSE(md5_text_to_digest(u"900150983cd24fb0d6963f7d28e17f7g", digest));
  EXPECT_FALSE(md5_text_to_digest(u"900150983cd24fb0d6963f7d28e17f7", digest));  // 31 chars
  EXPECT_TRUE(IsMd5Text(u"900150983cd24fb0d6963f7d28e17f72"));
  EXPECT_FALSE(IsMd5Text(u"900150983cd24fb0d6963f7d28e17f72a"));  // 33 chars
  // Still 32 characters long, so only the check of the characters themselves can reject it.
  EXPECT_FALSE(IsMd5Text(u" 00150983cd24fb0d6963f7d28e17f72"));
}

TEST(Md5, CheckFile) {
  TempFolder dir;
  uint8_t abc[16], empty[16];
  ASSERT_TRUE(md5_text_to_digest(u"900150983cd24fb0d6963f7d28e17f72", abc));
  ASSERT_TRUE(md5_text_to_digest(u"d41d8cd98f00b204e9800998ecf8427e", empty));
  WriteFile(dir.File("abc"), "abc");
  WriteFile(dir.File("empty"), "");
  // Exactly one read buffer, then a read of 0 bytes.
  const std::string block(32768, 'q');
  WriteFile(dir.File("block"), block);
  uint8_t block_digest[16];
  std::u16string block_hex;
  // This digest comes from the same MD5 code, so the block case tests how the file is read, not
  // the algorithm.
  for (char c : HexOf(block)) block_hex += static_cast<char16_t>(c);
  ASSERT_TRUE(md5_text_to_digest(block_hex, block_digest));

  // Widens byte by byte, which gives the right path only while the folder's name is ASCII.
  auto path = [&](const char* name) {
    std::u16string out;
    for (char c : dir.File(name)) out += static_cast<char16_t>(c);
    return out;
  };
  EXPECT_TRUE(kyupdate_check_md5(path("abc").c_str(), abc));
  EXPECT_FALSE(kyupdate_check_md5(path("abc").c_str(), empty));
  EXPECT_TRUE(kyupdate_check_md5(path("empty").c_str(), empty));
  EXPECT_TRUE(kyupdate_check_md5(path("block").c_str(), block_digest));
  // Paired with the digest of no data, so a file that cannot be opened must not pass as an empty
  // one.
  EXPECT_FALSE(kyupdate_check_md5(path("missing").c_str(), empty));
  EXPECT_FALSE(kyupdate_check_md5(nullptr, empty));
}

}  // namespace
}  // namespace kyupdate
