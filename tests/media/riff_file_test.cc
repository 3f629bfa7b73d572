// RiffFile: finding chunks in order and out of order, padding, and sizes that lie.
#include "platform/media/riff_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/platform/temp_dir.h"

namespace {

// Copies the integer's bytes as they lie in memory, so the order is little-endian only on a
// little-endian host.
std::string Le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// A `declared` value changes only the size field, never the bytes written; ~0u means the true
// size. The pad byte follows the true length and is not counted in the size.
std::string Chunk(const std::string& id, const std::string& data, uint32_t declared = ~0u) {
  std::string c = id + Le32(declared == ~0u ? static_cast<uint32_t>(data.size()) : declared) + data;
  if (data.size() % 2) c.push_back('\0');
  return c;
}

class RiffFileTest : public ::testing::Test {
 protected:
  // The temporary stream closes at the end of its statement, so the bytes are written out before
  // the path is returned.
  std::string Write(const std::string& bytes) {
    std::ofstream(dir_.File("f.riff"), std::ios::binary) << bytes;
    return dir_.File("f.riff");
  }
  platform_test::TempDir dir_;
};

TEST_F(RiffFileTest, FindsChunksAcrossPaddingInAnyOrder) {
  // "odd " takes 8 + 3 + 1 pad = 12 bytes, so "data" starts at body offset 16; skipping only the
  // declared 3 would land on the pad.
  std::string body = "WAVE" + Chunk("odd ", "abc") + Chunk("data", "12345678") + Chunk("fmt ", "F");
  platform::media::RiffFile file;
  ASSERT_TRUE(file.Open(Write("RIFF" + Le32(static_cast<uint32_t>(body.size())) + body)));
  EXPECT_FALSE(file.DescendRiff("AVI "));
  ASSERT_TRUE(file.DescendRiff("WAVE"));
  uint32_t size = 0;
  ASSERT_TRUE(file.FindChunk("fmt ", &size));
  EXPECT_EQ(1u, size);
  char f[2] = {};
  // The refused read must consume nothing, since the next one still expects 'F'.
  EXPECT_FALSE(file.Read(f, 2));  // more than the chunk holds
  EXPECT_TRUE(file.Read(f, 1));
  EXPECT_EQ('F', f[0]);
  ASSERT_TRUE(file.FindChunk("data", &size));  // behind us: found from the start
  std::vector<uint8_t> data;
  ASSERT_TRUE(file.ReadChunk(&data));
  EXPECT_EQ("12345678", std::string(data.begin(), data.end()));
  EXPECT_FALSE(file.FindChunk("LIST", &size));
}

TEST_F(RiffFileTest, DeclaredSizesAreCutToTheFile) {
  std::string body = "WAVE" + Chunk("data", "xy", 0x7FFFFFF0u);
  platform::media::RiffFile file;
  ASSERT_TRUE(file.Open(Write("RIFF" + Le32(0xFFFFFFF0u) + body)));
  ASSERT_TRUE(file.DescendRiff("WAVE"));
  uint32_t size = 0;
  ASSERT_TRUE(file.FindChunk("data", &size));
  EXPECT_EQ(2u, size);
  std::vector<uint8_t> data;
  EXPECT_TRUE(file.ReadChunk(&data));
  EXPECT_EQ(2u, data.size());

  // Open accepts the wrong signature; DescendRiff is what rejects it.
  ASSERT_TRUE(file.Open(Write("RIFX....WAVE")));
  EXPECT_FALSE(file.DescendRiff("WAVE"));
  EXPECT_FALSE(file.Open(dir_.File("missing")));
  EXPECT_FALSE(file.Open(dir_.path()));  // a folder
}

}  // namespace
