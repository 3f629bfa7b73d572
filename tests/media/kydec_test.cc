// The decode library without a relay: what a channel's window shows, frame events, played audio,
// snapshots and the test-control failures.
#include "platform/media/kydec/kydec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/media/codec_wire/frame_paint.h"
#include "platform/media/kydec/kydec_test_control.h"
#include "platform/wnd/test_harness.h"
#include "tests/media/media_test_window.h"
#include "tests/test_output.h"

namespace {

struct Events {
  std::vector<std::vector<intptr_t>> seen;  // code, a, b
  std::vector<int> audio_channels;
  std::vector<int> audio_bytes;
  WAVEFORMATEX audio_format{};
};
Events* g_events = nullptr;

int OnEvent(int code, intptr_t a, intptr_t b, void* user) {
  if (g_events && user == g_events) g_events->seen.push_back({code, a, b});
  return 0;
}
int OnPlayed(int channel, const BYTE*, int bytes, const WAVEFORMATEX* format) {
  if (!g_events) return 0;
  g_events->audio_channels.push_back(channel);
  g_events->audio_bytes.push_back(bytes);
  g_events->audio_format = *format;
  return 0;
}

std::vector<uint8_t> Solid(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
  std::vector<uint8_t> bgr(size_t(width) * size_t(height) * 3);
  for (size_t i = 0; i < bgr.size(); i += 3) {
    bgr[i] = b;
    bgr[i + 1] = g;
    bgr[i + 2] = r;
  }
  return bgr;
}

// A picture file of one colour, written as the snapshot writer writes frames.
std::u16string WritePicture(const std::string& folder, const char* name, uint8_t b, uint8_t g,
                            uint8_t r) {
  const auto bgr = Solid(8, 8, b, g, r);
  const auto file = media_shared::BmpFileBytes(*media_shared::MakeBgrFrame(8, 8, 0, bgr.data()));
  const std::string path = folder + "/" + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  std::u16string wide(path.begin(), path.end());
  for (char16_t& c : wide)
    if (c == u'/') c = u'\\';
  return wide;
}

class Kydec : public ::testing::Test {
 protected:
  void SetUp() override {
    kydec_test::SetOffline(true);
    kydec_test::SetSoundOutput(false);
    g_events = &events_;
    decoder_ = KYDEC_New();
    ASSERT_NE(decoder_, 0);
    ASSERT_EQ(
        1, KYDEC_StartStream(decoder_, u"127.0.0.1", 9, 0x7F000001, 0, 1, 2, 3, 4, 1, "0.0.0.0"));
    ASSERT_EQ(1, KYDEC_SetAudioPlayCallback(decoder_, OnPlayed, nullptr));
    ASSERT_EQ(1, KYDEC_SetEventCallback(decoder_, OnEvent, &events_));
    window_ = media_test::MakeWindow(64, 48);
  }
  void TearDown() override {
    KYDEC_StopStream(decoder_);
    KYDEC_Delete(decoder_);
    KYDEC_Uninit();
    g_events = nullptr;
    kydec_test::SetOffline(false);
    kydec_test::SetSoundOutput(true);
  }
  platform::wnd::Harness harness_;
  Events events_;
  KYDEC_HANDLE decoder_ = 0;
  HWND window_ = nullptr;
};

TEST_F(Kydec, WindowShowsLoadingThenTheFrameThenNoVideoWhilePaused) {
  const std::string folder = plinovo_test::MakeTestFolder("kydec");
  const auto loading = WritePicture(folder, "loading.bmp", 0, 255, 0);   // green
  const auto no_video = WritePicture(folder, "novideo.bmp", 255, 0, 0);  // blue
  ASSERT_EQ(1, KYDEC_StartDecode2(decoder_, 3, 77, window_, 1, loading.c_str(), no_video.c_str()));
  harness_.RunUntilIdle();
  EXPECT_EQ(media_test::PixelAt(window_, 30, 20), RGB(0, 255, 0));

  const auto red = Solid(16, 12, 0, 0, 255);
  ASSERT_TRUE(kydec_test::PushFrame(decoder_, 3, 16, 12, red.data(), red.size()));
  ASSERT_EQ(events_.seen.size(), 1u);
  EXPECT_EQ(events_.seen[0][0], KYDEC_EVENT_FRAME);
  EXPECT_EQ(events_.seen[0][1], 3);
  // A second frame before the display is not announced again.
  ASSERT_TRUE(kydec_test::PushFrame(decoder_, 3, 16, 12, red.data(), red.size()));
  EXPECT_EQ(events_.seen.size(), 1u);
  EXPECT_EQ(1, KYDEC_Display(decoder_, events_.seen[0][1]));
  harness_.RunUntilIdle();
  EXPECT_EQ(media_test::PixelAt(window_, 30, 20), RGB(255, 0, 0));
  EXPECT_EQ(kydec_test::Counters(decoder_, 3).delivered, 2u);
  EXPECT_EQ(kydec_test::Counters(decoder_, 3).drawn, 1u);

  KYDEC_PlayPause(decoder_, 3, KYDEC_PLAY_AUDIO);  // video paused
  harness_.RunUntilIdle();
  EXPECT_EQ(media_test::PixelAt(window_, 30, 20), RGB(0, 0, 255));

  // Frames of the wrong size, or for a channel that does not decode, are refused.
  EXPECT_FALSE(kydec_test::PushFrame(decoder_, 3, 16, 12, red.data(), red.size() - 1));
  EXPECT_FALSE(kydec_test::PushFrame(decoder_, 3, 641, 1, red.data(), 641 * 3));
  EXPECT_FALSE(kydec_test::PushFrame(decoder_, 4, 16, 12, red.data(), red.size()));

  // After StopDecode the window paints itself again.
  EXPECT_EQ(1, KYDEC_StopDecode(decoder_, 3));
  EXPECT_EQ(GetWindowLongPtrW(window_, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProcW));
  EXPECT_FALSE(kydec_test::PushFrame(decoder_, 3, 16, 12, red.data(), red.size()));
}

// Frames of several channels that wait together cost the UI thread one event: the display it
// asks for puts up every channel's frame, whichever channel the event named.
TEST_F(Kydec, OneFrameEventCoversTheFramesOfEveryChannel) {
  const HWND other = media_test::MakeWindow(64, 48);
  ASSERT_EQ(1, KYDEC_StartDecode2(decoder_, 3, 77, window_, 1, nullptr, nullptr));
  ASSERT_EQ(1, KYDEC_StartDecode2(decoder_, 4, 78, other, 1, nullptr, nullptr));
  const auto red = Solid(16, 12, 0, 0, 255), blue = Solid(16, 12, 255, 0, 0);
  ASSERT_TRUE(kydec_test::PushFrame(decoder_, 3, 16, 12, red.data(), red.size()));
  ASSERT_TRUE(kydec_test::PushFrame(decoder_, 4, 16, 12, blue.data(), blue.size()));
  ASSERT_EQ(events_.seen.size(), 1u);
  EXPECT_EQ(events_.seen[0][1], 3);
  EXPECT_EQ(1, KYDEC_Display(decoder_, events_.seen[0][1]));
  harness_.RunUntilIdle();
  EXPECT_EQ(media_test::PixelAt(window_, 30, 20), RGB(255, 0, 0));
  EXPECT_EQ(media_test::PixelAt(other, 30, 20), RGB(0, 0, 255));
  // Once displayed, the next frame of either channel is announced again.
  ASSERT_TRUE(kydec_test::PushFrame(decoder_, 4, 16, 12, red.data(), red.size()));
  ASSERT_EQ(events_.seen.size(), 2u);
  EXPECT_EQ(events_.seen[1][1], 4);
}

// A stream that stops leaves no frozen picture: after 10 s without a frame (seen on the 5-second
// housekeeping) the window shows the no-video picture, and the next frame brings the video
// back. A pause counts no silence: playing again starts the count anew.
TEST_F(Kydec, ASilentStreamShowsNoVideoUntilItsNextFrame) {
  const std::string folder = plinovo_test::MakeTestFolder("kydec-silent");
  const auto loading = WritePicture(folder, "loading.bmp", 0, 255, 0);   // green
  const auto no_video = WritePicture(folder, "novideo.bmp", 255, 0, 0);  // blue
  ASSERT_EQ(1, KYDEC_StartDecode2(decoder_, 3, 77, window_, 1, loading.c_str(), no_video.c_str()));
  const auto red = Solid(16, 12, 0, 0, 255);
  auto frame = [&] {
    ASSERT_TRUE(kydec_test::PushFrame(decoder_, 3, 16, 12, red.data(), red.size()));
    KYDEC_Display(decoder_, 3);
    harness_.RunUntilIdle();
  };
  auto after = [&](uint64_t ms) {
    harness_.Advance(ms);
    KYDEC_OnTimer(decoder_);
    harness_.RunUntilIdle();
    return media_test::PixelAt(window_, 30, 20);
  };
  // Before any frame the loading picture stays, however long.
  EXPECT_EQ(after(30000), RGB(0, 255, 0));
  ASSERT_NO_FATAL_FAILURE(frame());
  EXPECT_EQ(after(5000), RGB(255, 0, 0));
  EXPECT_EQ(after(4000), RGB(255, 0, 0)) << "9 s of silence";
  EXPECT_EQ(after(1000), RGB(0, 0, 255)) << "10 s of silence";
  const uint64_t drawn = kydec_test::Counters(decoder_, 3).drawn;
  ASSERT_NO_FATAL_FAILURE(frame());
  EXPECT_EQ(media_test::PixelAt(window_, 30, 20), RGB(255, 0, 0)) << "the stream is back";
  EXPECT_EQ(kydec_test::Counters(decoder_, 3).drawn, drawn + 1);

  KYDEC_PlayPause(decoder_, 3, KYDEC_PLAY_AUDIO);
  EXPECT_EQ(after(60000), RGB(0, 0, 255)) << "paused";
  KYDEC_PlayPause(decoder_, 3, KYDEC_PLAY_VIDEO | KYDEC_PLAY_AUDIO);
  EXPECT_EQ(after(5000), RGB(255, 0, 0)) << "playing again: the last frame until new ones come";
  EXPECT_EQ(after(5000), RGB(0, 0, 255)) << "and none came";

  // Decompression that falls behind (a loaded machine) neither stretches the silence nor
  // brings a stopped stream back: both count from when a frame's message came.
  const auto late = [&](uint64_t ago) {
    ASSERT_TRUE(
        kydec_test::PushFrame(decoder_, 3, 16, 12, red.data(), red.size(), GetTickCount64() - ago));
    KYDEC_Display(decoder_, 3);
    harness_.RunUntilIdle();
  };
  ASSERT_NO_FATAL_FAILURE(late(10000));
  EXPECT_EQ(after(0), RGB(0, 0, 255)) << "a frame that came 10 s ago, decoded only now";
  ASSERT_NO_FATAL_FAILURE(late(6000));
  EXPECT_EQ(after(1000), RGB(255, 0, 0)) << "a frame that came 7 s ago";
  EXPECT_EQ(after(3000), RGB(0, 0, 255)) << "10 s after it came";
}

// Frames that come out of the decoder together (its thread waited for a processor, then
// decoded what had come) each go up, oldest first, at least a quarter of the stream's frame
// interval apart, and the newest within a frame interval of its coming; a bunch too large for
// that loses its oldest frames, never the newest. The stream's pace (100 ms) is learnt from its
// frames: frame k is due at k * 100 ms, and a bunch comes when its newest frame is due.
TEST_F(Kydec, ABunchOfFramesGoesUpInOrderSpacedAndWithinAFrameInterval) {
  ASSERT_EQ(1, KYDEC_StartDecode2(decoder_, 3, 77, window_, 1, nullptr, nullptr));
  const uint64_t start = GetTickCount64();
  auto colour = [](int k) { return RGB(40 + 7 * k, 250 - 7 * k, (k * 53) % 256); };
  auto push = [&](int k) {
    const COLORREF c = colour(k);
    const auto bgr = Solid(16, 12, GetBValue(c), GetGValue(c), GetRValue(c));
    ASSERT_TRUE(kydec_test::PushFrame(decoder_, 3, 16, 12, bgr.data(), bgr.size()));
  };
  auto shown = [&] { return media_test::PixelAt(window_, 30, 20); };
  auto advance_to = [&](uint64_t ms) {
    if (GetTickCount64() < start + ms) harness_.Advance(start + ms - GetTickCount64());
  };

  // At its own pace each frame goes up as it comes.
  int next = 0;
  for (; next < 6; ++next) {
    advance_to(uint64_t(next) * 100);
    ASSERT_NO_FATAL_FAILURE(push(next));
    KYDEC_Display(decoder_, 3);
    harness_.RunUntilIdle();
    EXPECT_EQ(shown(), colour(next)) << next;
  }

  const struct {
    int bunch;
    int shown;
  } cases[] = {{2, 2}, {4, 4}, {8, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE("a bunch of " + std::to_string(c.bunch));
    const int first = next, newest = next + c.bunch - 1;
    advance_to(uint64_t(newest) * 100);
    const uint64_t came = GetTickCount64();
    const auto before = kydec_test::Counters(decoder_, 3);
    for (; next <= newest; ++next) ASSERT_NO_FATAL_FAILURE(push(next));
    KYDEC_Display(decoder_, 3);
    harness_.RunUntilIdle();
    // Which frame is up, and since when, millisecond by millisecond.
    std::vector<std::pair<int, uint64_t>> seen;  // frame, tick it went up
    for (int ms = 0; ms <= 150; ++ms) {
      for (int k = first; k <= newest; ++k)
        if (shown() == colour(k) && (seen.empty() || seen.back().first != k))
          seen.emplace_back(k, GetTickCount64());
      harness_.Advance(1);
    }
    ASSERT_EQ(seen.size(), size_t(c.shown));
    EXPECT_EQ(seen.front().second, came) << "the oldest left goes up at once";
    EXPECT_EQ(seen.back().first, newest);
    EXPECT_LE(seen.back().second, came + 100) << "the newest within a frame interval";
    for (size_t i = 1; i < seen.size(); ++i) {
      EXPECT_GT(seen[i].first, seen[i - 1].first) << "in order";
      EXPECT_GE(seen[i].second - seen[i - 1].second, 25u) << "a quarter interval apart at least";
    }
    const auto after = kydec_test::Counters(decoder_, 3);
    EXPECT_EQ(after.delivered - before.delivered, uint64_t(c.bunch));
    EXPECT_EQ(after.drawn - before.drawn, uint64_t(c.shown)) << "drawn counts what was painted";
    EXPECT_EQ(after.playout_dropped - before.playout_dropped, uint64_t(c.bunch - c.shown));
  }
  // The channel back at its own pace: no delay is left over from the bunches.
  advance_to(uint64_t(next) * 100);
  ASSERT_NO_FATAL_FAILURE(push(next));
  KYDEC_Display(decoder_, 3);
  harness_.RunUntilIdle();
  EXPECT_EQ(shown(), colour(next));
}

// A picture kept at its window's size shows exactly what a stretched blit of the frame shows
// (every pixel, growing, shrinking and at its own size) and is scaled once per picture and
// size, however often the window paints.
TEST(ScaledFrame, ShowsWhatAStretchedBlitShowsAndScalesEachPictureOnce) {
  platform::wnd::Harness harness;
  constexpr int kW = 7, kH = 5;
  std::vector<uint8_t> bgr(size_t(kW) * kH * 3);
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(i * 37 + 11);
  const auto frame = media_shared::MakeBgrFrame(kW, kH, 1, bgr.data());
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kW;
  info.bmiHeader.biHeight = -kH;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  media_shared::ScaledFrame view;
  HDC shown = CreateCompatibleDC(nullptr), wanted = CreateCompatibleDC(nullptr);
  for (const RECT area :
       {RECT{0, 0, 7, 5}, RECT{2, 3, 25, 19}, RECT{0, 0, 3, 2}, RECT{1, 1, 14, 6}}) {
    HBITMAP a = CreateBitmap(30, 24, 1, 32, nullptr), b = CreateBitmap(30, 24, 1, 32, nullptr);
    HGDIOBJ old_a = SelectObject(shown, a), old_b = SelectObject(wanted, b);
    const uint64_t before = view.scaled();
    view.Draw(shown, area, frame);
    view.Draw(shown, area, frame);  // painted again: the kept picture
    EXPECT_EQ(view.scaled(), before + 1) << area.right << " x " << area.bottom;
    SetStretchBltMode(wanted, COLORONCOLOR);
    StretchDIBits(wanted, area.left, area.top, area.right - area.left, area.bottom - area.top, 0, 0,
                  kW, kH, frame->rows.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    int differing = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 30; ++x) differing += GetPixel(shown, x, y) != GetPixel(wanted, x, y);
    EXPECT_EQ(differing, 0) << area.left << "," << area.top << " " << area.right << " x "
                            << area.bottom;
    SelectObject(shown, old_a);
    SelectObject(wanted, old_b);
    DeleteObject(a);
    DeleteObject(b);
  }
  // A new picture at the same size is scaled again.
  const uint64_t before = view.scaled();
  view.Draw(shown, RECT{1, 1, 14, 6}, media_shared::MakeBgrFrame(kW, kH, 2, bgr.data()));
  EXPECT_EQ(view.scaled(), before + 1);
  DeleteDC(shown);
  DeleteDC(wanted);
}

// The per-picture figures are for the test control: a decoder keeps none until it is asked,
// and from then on each picture delivered and drawn once.
TEST_F(Kydec, PerPictureFiguresAreKeptOnlyOnceTheTestControlAsks) {
  ASSERT_EQ(1, KYDEC_StartDecode2(decoder_, 3, 77, window_, 1, nullptr, nullptr));
  const auto red = Solid(16, 12, 0, 0, 255);
  const auto show = [&] {
    harness_.Advance(100);  // a frame interval after the one before: up at once
    ASSERT_TRUE(kydec_test::PushFrame(decoder_, 3, 16, 12, red.data(), red.size()));
    KYDEC_Display(decoder_, 3);
    harness_.RunUntilIdle();
  };
  ASSERT_NO_FATAL_FAILURE(show());
  ASSERT_EQ(kydec_test::Counters(decoder_, 3).drawn, 1u);
  kydec_test::FrameSequences none = kydec_test::TakeFrameSequences(decoder_, 3);
  EXPECT_TRUE(none.delivered.empty() && none.drawn.empty());
  EXPECT_TRUE(kydec_test::TakeDrawLatencies(decoder_, 3).empty());

  ASSERT_NO_FATAL_FAILURE(show());
  ASSERT_EQ(kydec_test::Counters(decoder_, 3).drawn, 2u);
  const kydec_test::FrameSequences one = kydec_test::TakeFrameSequences(decoder_, 3);
  ASSERT_EQ(one.delivered.size(), 1u);
  EXPECT_EQ(one.drawn, one.delivered);
  EXPECT_EQ(kydec_test::TakeDrawLatencies(decoder_, 3).size(), 1u);
}

// Pictures' rows are handed out again once the last reference to a picture goes; whatever the
// former picture left, the padding at each row's end reads as zeros (a snapshot copies it).
TEST(BgrFrame, RowsAreReusedOnceThePictureGoesWithTheirPaddingCleared) {
  constexpr int kW = 5, kH = 4;  // rows of 15 bytes padded to 16
  auto first = media_shared::NewBgrFrame(kW, kH, 1);
  ASSERT_EQ(first->rows.size(), 16u * kH);
  std::fill(first->rows.begin(), first->rows.end(), uint8_t{0xee});
  const uint8_t* rows = first->rows.data();
  auto held = first;  // a second reference keeps the rows in use
  first.reset();
  auto second = media_shared::NewBgrFrame(kW, kH, 2);
  EXPECT_NE(second->rows.data(), rows);
  held.reset();
  auto third = media_shared::NewBgrFrame(kW, kH, 3);
  EXPECT_EQ(third->rows.data(), rows);
  EXPECT_EQ(third->width, kW);
  EXPECT_EQ(third->sequence, 3u);
  for (int y = 0; y < kH; ++y) EXPECT_EQ(third->rows[size_t(y) * 16 + 15], 0) << "row " << y;
}

TEST_F(Kydec, SnapshotIsAComplete24BitBmpOfTheLastFrame) {
  BYTE buffer[KYDEC_SNAPSHOT_BUFFER_BYTES] = {};
  EXPECT_EQ(0, KYDEC_SnapShot(decoder_, 2, buffer, sizeof buffer)) << "no frame yet";
  ASSERT_EQ(1, KYDEC_StartDecode2(decoder_, 2, 5, window_, 0, nullptr, nullptr));
  // 3 x 2: the top row red, the bottom row blue; rows of 9 bytes padded to 12.
  std::vector<uint8_t> bgr = Solid(3, 2, 0, 0, 255);
  for (int i = 9; i < 18; i += 3) bgr[size_t(i)] = 255, bgr[size_t(i) + 2] = 0;
  ASSERT_TRUE(kydec_test::PushFrame(decoder_, 2, 3, 2, bgr.data(), bgr.size()));
  const int n = KYDEC_SnapShot(decoder_, 2, buffer, sizeof buffer);
  ASSERT_EQ(n, 54 + 24);
  EXPECT_EQ(buffer[0], 'B');
  EXPECT_EQ(buffer[1], 'M');
  uint32_t file_size, offset;
  std::memcpy(&file_size, buffer + 2, 4);
  std::memcpy(&offset, buffer + 10, 4);
  EXPECT_EQ(file_size, 78u);
  EXPECT_EQ(offset, 54u);
  BITMAPINFOHEADER info;
  std::memcpy(&info, buffer + 14, sizeof info);
  EXPECT_EQ(info.biWidth, 3);
  EXPECT_EQ(info.biHeight, 2);
  EXPECT_EQ(info.biBitCount, 24);
  EXPECT_EQ(info.biSizeImage, 24u);
  // Bottom-up: the blue row first.
  EXPECT_EQ(buffer[54], 255);
  EXPECT_EQ(buffer[56], 0);
  EXPECT_EQ(buffer[54 + 12 + 2], 255);
  EXPECT_EQ(0, KYDEC_SnapShot(decoder_, 2, buffer, 77)) << "a buffer too small gets nothing";
}

TEST_F(Kydec, AudioReachesTheCallbackAs16BitOnlyWhileTheChannelPlaysAudio) {
  ASSERT_EQ(1, KYDEC_StartDecode2(decoder_, 1, 9, window_, 1, nullptr, nullptr));
  const WAVEFORMATEX eight_bit{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
  std::vector<uint8_t> pcm(800, 200);
  ASSERT_TRUE(kydec_test::PushAudio(decoder_, 1, eight_bit, pcm.data(), pcm.size()));
  ASSERT_EQ(events_.audio_channels.size(), 1u);
  EXPECT_EQ(events_.audio_bytes[0], 1600);
  EXPECT_EQ(events_.audio_format.wBitsPerSample, 16);
  EXPECT_EQ(events_.audio_format.nSamplesPerSec, 8000u);
  KYDEC_PlayPause(decoder_, 1, KYDEC_PLAY_VIDEO);
  ASSERT_TRUE(kydec_test::PushAudio(decoder_, 1, eight_bit, pcm.data(), pcm.size()));
  EXPECT_EQ(events_.audio_channels.size(), 1u);
  // A block that is not whole sample frames is refused.
  const WAVEFORMATEX stereo{WAVE_FORMAT_PCM, 2, 8000, 32000, 4, 16, 0};
  const std::vector<uint8_t> ragged(802, 0);
  EXPECT_FALSE(kydec_test::PushAudio(decoder_, 1, stereo, ragged.data(), ragged.size()));
}

TEST_F(Kydec, FailuresOfTheTestControlAndUnknownHandles) {
  kydec_test::FailNext(kydec_test::FailPoint::kNew);
  EXPECT_EQ(KYDEC_New(), 0);
  const KYDEC_HANDLE second = KYDEC_New();
  EXPECT_NE(second, 0);
  EXPECT_EQ(1, KYDEC_Delete(second));
  EXPECT_EQ(0, KYDEC_StartDecode2(second, 0, 1, window_, 1, nullptr, nullptr)) << "deleted";
  kydec_test::FailNext(kydec_test::FailPoint::kStartDecode);
  EXPECT_EQ(0, KYDEC_StartDecode2(decoder_, 0, 1, window_, 1, nullptr, nullptr));
  EXPECT_EQ(1, KYDEC_StartDecode2(decoder_, 0, 1, window_, 1, nullptr, nullptr));
  EXPECT_EQ(0, KYDEC_StartDecode2(decoder_, 256, 1, window_, 1, nullptr, nullptr));
  EXPECT_EQ(0, KYDEC_StartDecode2(decoder_, 1, 1, nullptr, 1, nullptr, nullptr));
  kydec_test::FailNext(kydec_test::FailPoint::kStartStream);
  EXPECT_EQ(0, KYDEC_StartStream(decoder_, u"127.0.0.1", 9, 0, 0, 0, 0, 0, 0, 1, "0.0.0.0"));
}

}  // namespace
