// The picture file loader: pictures decoded on its worker and handed to the window by message,
// files that are no picture within the limits (small files declaring large pictures, a FIFO,
// a missing or oversized file) given back empty, and the window thread never waiting for it.
#include "platform/ctl/PictureFileLoader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/ctl/ctl_fixture.h"
#include "tests/picture_bombs.h"
#include "tests/picture_budgets.h"
#include "tests/test_patience.h"

namespace {

constexpr UINT kDecoded = WM_APP + 0x77;

class PictureFileLoaderTest : public ctltest::CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    std::string pattern = std::filesystem::temp_directory_path().string() + "/loader-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    CtlTest::TearDown();
  }
  std::string File(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    return dir_ + "/" + name;
  }
  int Told() const {
    int n = 0;
    for (const auto& r : wndtest::Log()) n += r.hwnd == top && r.msg == kDecoded;
    return n;
  }
  std::string dir_;
};

TEST_F(PictureFileLoaderTest, DecodesOnItsWorkerAndRefusesWhatIsNoPictureWithinTheLimits) {
  platform::ctl::PictureFileLoader loader(top, kDecoded);
  const std::string fifo = dir_ + "/pipe.bmp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string name;
    std::string path;
    int width;  // 0: refused
  };
  std::vector<Case> cases = {
      {"gif 32", File("small.gif", plinovo_test::GifBomb(32)), 32},
      {"fifo", fifo, 0},
      {"missing", dir_ + "/none.bmp", 0},
      {"side 257", File("wide.gif", plinovo_test::GifBomb(257)), 0},
      {"over max bytes", File("big.gif", plinovo_test::GifBomb(32) + std::string(70000, '\0')), 0},
  };
  for (auto& bomb : plinovo_test::SmallPictureBombs())
    cases.push_back({bomb.name, File(bomb.name, bomb.bytes), 0});
  // Files that ask for long decoding: a GIF of thousands of frames shows its first (the others
  // never reach the decoder), a JPEG of thousands of scans and a PNG of more chunks than a
  // picture has are refused without a decoder.
  cases.push_back({"gif of 2000 frames", File("frames.gif", plinovo_test::GifManyFrames(2000, 64)),
                   64});
  cases.push_back({"jpeg of 2112 scans", File("scans.jpg", plinovo_test::JpegManyScans(64, 2112)),
                   0});
  cases.push_back({"png of many chunks",
                   File("chunks.png", plinovo_test::PngEmptyChunks(platform::gdi::kMaxPngChunks)),
                   0});
  const platform::gdi::PictureWorkCounts work_before = platform::gdi::PictureWorkSoFar();
  const plinovo_test::DecoderActivity decoders_before = plinovo_test::DecoderActivityEverywhere();

  std::map<uint64_t, const Case*> asked;
  const plinovo_test::DecoderActivity window_before = plinovo_test::DecoderActivityOnThisThread();
  for (const Case& c : cases) asked[loader.Load(c.path, 256, 64 * 1024)] = &c;

  std::vector<platform::ctl::PictureFileLoader::Result> results;
  EXPECT_TRUE(harness.RunUntil(
      [&] {
        for (auto& r : loader.TakeResults()) results.push_back(std::move(r));
        return results.size() == cases.size();
      },
      10000 * plinovo_test::Patience()));
  ASSERT_EQ(results.size(), cases.size());
  uint64_t last = 0;
  for (const auto& r : results) {
    const Case& c = *asked.at(r.id);
    EXPECT_EQ(r.picture.width, c.width) << c.name;
    EXPECT_GT(r.id, last);  // in the order asked
    last = r.id;
  }
  EXPECT_GE(Told(), 1);
  EXPECT_EQ(loader.pending(), 0u);
  // The two pictures decoded, one frame each: nothing else reached a decoder.
  const platform::gdi::PictureWorkCounts work_after = platform::gdi::PictureWorkSoFar();
  EXPECT_EQ((plinovo_test::DecoderActivityEverywhere() - decoders_before).started, 2);
  EXPECT_EQ(work_after.frames_decoded - work_before.frames_decoded, 2u);
  // The window thread only queued and took the results: the worker decoded.
  EXPECT_EQ((plinovo_test::DecoderActivityOnThisThread() - window_before).started, 0);
}

// Cancelled loads come back to nobody; a loader destroyed while its worker decodes large
// pictures does not wait for it.
TEST_F(PictureFileLoaderTest, CancelAndDestroyNeverWait) {
  // The large pictures are decoded, not refused for room in the budget of decoded pictures.
  const plinovo_test::ScopedDecodedPictureRoom room;
  const std::string slow = File("png4096.png", plinovo_test::PngBomb(4096));
  {
    platform::ctl::PictureFileLoader loader(top, kDecoded);
    for (int i = 0; i < 3; ++i) loader.Load(slow);  // decoded whole: within the default limits
    loader.Cancel();
    const uint64_t wanted = loader.Load(File("small.gif", plinovo_test::GifBomb(8)));
    std::vector<platform::ctl::PictureFileLoader::Result> results;
    EXPECT_TRUE(harness.RunUntil(
        [&] {
          for (auto& r : loader.TakeResults()) results.push_back(std::move(r));
          return !results.empty() && loader.pending() == 0;
        },
        20000 * plinovo_test::Patience()));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].id, wanted);
    EXPECT_EQ(results[0].picture.width, 8);
  }
  // The worker is held as it starts its first decode; the loader is destroyed meanwhile. A
  // destructor that waited for the worker would outlive the hold.
  plinovo_test::HoldDecoders(plinovo_test::PatientMs(20000));
  {
    platform::ctl::PictureFileLoader loader(top, kDecoded);
    for (int i = 0; i < 4; ++i) loader.Load(slow);
    EXPECT_TRUE(harness.RunUntil([] { return plinovo_test::DecodersWaiting() == 1; },
                                 10000 * plinovo_test::Patience()));
  }
  EXPECT_EQ(plinovo_test::DecodersWaiting(), 1) << "the worker went on before it was let go";
  EXPECT_FALSE(plinovo_test::DecoderHoldOutlived()) << "the destructor waited for the worker";
  plinovo_test::ReleaseDecoders();
}

}  // namespace
