// CWavePlayer on SDL's silent audio driver: which files play, the kept-entry limit and
// eviction, and closing.
#include "shell/CWavePlayer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/base/path.h"
#include "tests/platform/temp_dir.h"

namespace {

void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// A WAV file with the given format tag, channels, rate and 'bytes' of silence.
std::string Wave(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytes,
                 bool with_data = true) {
  std::string fmt;
  Put16(fmt, tag);
  Put16(fmt, channels);
  Put32(fmt, rate);
  Put32(fmt, rate * channels * 2);
  Put16(fmt, static_cast<uint16_t>(channels * 2));
  Put16(fmt, 16);
  std::string body = "WAVE";
  body += "fmt ";
  Put32(body, static_cast<uint32_t>(fmt.size()));
  body += fmt;
  body += "LIST";  // an unrelated chunk before the data
  Put32(body, 3);
  body += std::string("abc\0", 4);
  if (with_data) {
    body += "data";
    Put32(body, bytes);
    body += std::string(bytes, '\0');
  }
  std::string file = "RIFF";
  Put32(file, static_cast<uint32_t>(body.size()));
  return file + body;
}

class WavePlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  std::u16string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_.File(name), std::ios::binary) << bytes;
    return platform::WindowsPath(dir_.File(name));
  }
  platform_test::TempDir dir_;
  CWavePlayer player_;
};

TEST_F(WavePlayerTest, PlaysPcmFilesInTheirOwnFormatAndRefusesOthers) {
  auto stereo = Write("stereo.wav", Wave(1, 2, 44100, 4410 * 4));
  EXPECT_FALSE(player_.PlayFile(stereo.c_str(), 0));  // no device before Init
  ASSERT_TRUE(player_.Init(nullptr));
  EXPECT_TRUE(player_.Init(nullptr));
  EXPECT_TRUE(player_.PlayFile(stereo.c_str(), 0));
  auto entries = player_.Entries();
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(2, entries[0].format.nChannels);
  EXPECT_EQ(44100u, DWORD{entries[0].format.nSamplesPerSec});  // packed: copy, do not bind
  EXPECT_EQ(CString(stereo.c_str()), entries[0].path);

  struct Bad {
    const char* name;
    std::string bytes;
  } bad[] = {
      {"adpcm.wav", Wave(2, 1, 22050, 1000)},
      {"nodata.wav", Wave(1, 1, 22050, 1000, false)},
      {"empty.wav", Wave(1, 1, 22050, 0)},
      {"text.wav", "not a wave file at all"},
      {"oddrate.wav", Wave(1, 1, 10, 1000)},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(player_.PlayFile(Write(b.name, b.bytes).c_str(), 0));
  }
  EXPECT_FALSE(player_.PlayFile(nullptr, 0));
  auto missing = platform::WindowsPath(dir_.File("missing.wav"));
  EXPECT_FALSE(player_.PlayFile(missing.c_str(), 0));
  EXPECT_EQ(1u, player_.Entries().size());
}

TEST_F(WavePlayerTest, KeepsAtMostElevenEntriesAndStopsTheEvicted) {
  ASSERT_TRUE(player_.Init(nullptr));
  // A long looping sound first: it is never pushed out.
  auto loop = Write("loop.wav", Wave(1, 1, 11025, 22050));
  ASSERT_TRUE(player_.PlayFile(loop.c_str(), 1));
  for (int i = 0; i < 12; ++i) {
    // Thirty seconds each, so none ends on its own while a loaded machine runs the loop.
    auto path = Write("s" + std::to_string(i) + ".wav", Wave(1, 1, 11025, 22050 * 30));
    ASSERT_TRUE(player_.PlayFile(path.c_str(), 0));
  }
  auto entries = player_.Entries();
  ASSERT_EQ(11u, entries.size());
  EXPECT_TRUE(entries[0].loop);
  EXPECT_TRUE(entries[0].playing);
  // s0 and s1 went; s2 is the oldest one-shot left.
  EXPECT_EQ(CString(platform::WindowsPath(dir_.File("s2.wav")).c_str()), entries[1].path);
  for (const auto& e : entries) EXPECT_TRUE(e.playing);

  player_.Close();
  EXPECT_TRUE(player_.Entries().empty());
  EXPECT_FALSE(player_.PlayFile(loop.c_str(), 0));
}

}  // namespace
