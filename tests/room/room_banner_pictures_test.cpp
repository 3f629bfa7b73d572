// The big-gift banner with the pack's gift pictures replaced by pictures of 4096 x 4096 in every
// format: the site's notice for gift 511 three times, as the room receives it, costs the
// process no more than a chat's bound at its peak, and the pictures show.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "client/ResourceFolders.h"
#include "platform/base/path.h"
#include "platform/ctl/html/HtmlView.h"
#include "tests/large_faces.h"
#include "tests/picture_budgets.h"
#include "tests/resident_memory.h"
#include "tests/room/RoomNotifyFixture.h"
#include "tests/test_patience.h"

namespace {

using namespace room_notify_test;
namespace fs = std::filesystem;

// The peak growth a chat may cost the process.
constexpr long kChatBoundKb = 30 * 1024;

class BannerPicturesTest : public NotifyFixture {
 protected:
  BannerPicturesTest() {
    // The room laid out as a person sees it, its banner and chat views at their sizes.
    host_.ShowWindow(SW_SHOW);
    room_->MoveWindow(0, 0, 900, 700);
    harness_.RunUntilIdle();
  }
  ~BannerPicturesTest() override { fs::remove_all(gifts_); }

  // The pack's big-gift pictures, each the same picture.
  void WritePictures(const std::string& picture) {
    fs::create_directories(gifts_);
    for (const char* name : {"511.gif", "511a.gif", "511b.gif", "655a.gif", "655b.gif"})
      std::ofstream(gifts_ / name, std::ios::binary) << picture;
  }
  // The site's big-gift notice for gift 511, and the show it starts played out.
  void BigGift() {
    Keyed(u"mjor",
          u"name=bigavatar;avataridx=511;srcuid=2147483648;srcnick=Bob;detuid=5;detnick=Al;"
          u"avatarnum=3;srcplat=A;detplat=X;time=1700000000;");
    Settle();
    harness_.Advance(5000);
    Settle();
  }
  // Every view laid out and painted until no picture is on its way.
  void Settle() {
    const auto pending = [&] {
      for (int v : {kMarqueeView, kChatView0, kChatView1}) {
        platform::ctl::HtmlView* view = room_->m_html[v].GetHtmlDocument();
        if (view != nullptr && view->pictures_pending() != 0) return true;
      }
      return false;
    };
    for (int round = 0; round < 10; ++round) {
      for (int v : {kMarqueeView, kChatView0, kChatView1}) ::UpdateWindow(room_->m_html[v].m_hWnd);
      harness_.RunUntilIdle();
      if (!pending()) return;
      harness_.RunUntil([&] { return !pending(); }, plinovo_test::PatientMs(10000));
    }
  }
  size_t ShownBytes() {
    size_t bytes = 0;
    for (int v : {kMarqueeView, kChatView0, kChatView1}) bytes += room_->m_html[v].ImageBytes();
    return bytes;
  }
  // Each view's size and what it keeps, for the log.
  std::string Views() {
    std::string out;
    for (int v : {kMarqueeView, kChatView0, kChatView1}) {
      CRect r;
      room_->m_html[v].GetClientRect(&r);
      platform::ctl::HtmlView* view = room_->m_html[v].GetHtmlDocument();
      out += " " + std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + ": " +
             std::to_string(view ? view->image_count() : 0) + " pictures, " +
             std::to_string(room_->m_html[v].ImageBytes()) + " bytes;";
    }
    return out;
  }

  const fs::path gifts_ = platform::NativePath(ResourceUserFolder() + u"\\gift");
  plinovo_test::ScopedPictureBudgets budgets_{plinovo_test::kUnreachedBudgetNs,
                                              plinovo_test::kUnreachedBudgetNs};
};

TEST_F(BannerPicturesTest, FourThousandSquareGiftPicturesInEveryFormatStayWithinTheChatBound) {
  const auto smooth = [](uint32_t x, uint32_t y, int c) {
    return (x / 32 + y / 32 * 3 + static_cast<uint32_t>(c) * 50) & 0xFF;
  };
  const std::vector<std::pair<std::string, std::string>> formats = {
      {"png", plinovo_test::Png(4096, 4096, 2, 8, false, smooth)},
      {"gif of 20 large frames", plinovo_test::BandedGif(4096, 20)},
      {"jpeg", plinovo_test::EncodedJpeg(4096, 4096, plinovo_test::JpegCoding::kBaseline)},
      {"bmp", plinovo_test::LongRunsBmp(4096)},
  };
  BigGift();  // the first notice after entering puts its page on the banner only
  for (const auto& [name, picture] : formats) {
    SCOPED_TRACE(name);
    WritePictures(picture);
    plinovo_test::ResetPeakResident();
    const long before = plinovo_test::ResidentKb();
    for (int i = 0; i < 3; ++i) BigGift();
    const long peak = plinovo_test::PeakResidentKb() - before;
    std::printf("big-gift banner, 4096 x 4096 %s: peak +%ld KB; views%s\n", name.c_str(), peak,
                Views().c_str());
    EXPECT_LE(peak, kChatBoundKb);
    EXPECT_GT(ShownBytes(), 0u) << "the gift pictures are shown";
  }
}

}  // namespace
