// The machine's cameras through a fake Video4Linux2 layer: listed by their own names before the
// generated cameras in the one camera list (the capture library lists the same), a busy camera
// reported as busy, capture scaled to the format's size, and a camera that vanishes
// mid-capture reported as a lost device without a crash.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/media/kyenc/kyenc.h"
#include "platform/media/kyenc/kyenc_test_control.h"
#include "platform/media/v4l2_cameras.h"
#include "platform/media/video_devices.h"
#include "platform/wnd/test_harness.h"
#include "tests/media/media_test_window.h"

namespace {

using namespace platform::media;

// The first letter sits in the lowest byte: 0x59 'Y', 0x55 'U', 0x59 'Y', 0x56 'V'.
constexpr uint32_t kYuyv = 0x56595559;  // 'YUYV'
constexpr uint32_t kMjpg = 0x47504A4D;  // 'MJPG'

// Cameras that exist while `present`; each frame is one grey level at 640 x 480.
class FakeV4l2 : public V4l2Backend {
 public:
  struct Camera {
    V4l2CameraInfo info;
    bool busy = false;
    uint8_t luma = 0;
  };
  std::vector<Camera> cameras;
  // Atomic because a test clears it while an open stream may be inside Read on another thread.
  std::atomic<bool> present{true};
  // Guards controls alone; cameras has no lock, so the fixture fills it before the backend is
  // installed.
  std::mutex mutex;
  std::vector<V4l2Control> controls = {{9963776, u"Brightness", -64, 64, 1, 0, 10, false},
                                       {9963788, u"White Balance, Auto", 0, 1, 1, 1, 1, true}};

  // An unplugged machine lists nothing, although cameras keeps its entries.
  std::vector<V4l2CameraInfo> List() override {
    std::vector<V4l2CameraInfo> out;
    if (present)
      for (const Camera& c : cameras) out.push_back(c.info);
    return out;
  }

  class Stream : public V4l2Stream {
   public:
    Stream(FakeV4l2* owner, uint8_t luma) : owner_(owner), luma_(luma) {}
    // Produces one YUY2 frame per call. When the cameras are gone it sets *gone and returns false,
    // leaving the buffer and the size as they were.
    bool Read(std::vector<uint8_t>* yuy2, int* width, int* height, int, bool* gone) override {
      // Paces the stream, so a capture loop gets at most about 200 frames a second instead of
      // spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      *gone = !owner_->present;
      if (*gone) return false;
      // YUY2 takes two bytes a pixel, 614400 for the frame. 128 is neutral chroma, and the loop
      // then overwrites the even bytes with luma, which leaves plain grey.
      yuy2->assign(640 * 480 * 2, 128);
      for (size_t i = 0; i < yuy2->size(); i += 2) (*yuy2)[i] = luma_;
      *width = 640;
      *height = 480;
      return true;
    }

   private:
    // Not owned: the fake has to outlive its streams, and the fixture's shared_ptr keeps it for
    // the whole test.
    FakeV4l2* owner_;
    uint8_t luma_;
  };

  // Sets *why on every path: kOk comes with a stream, kBusy and kNoDevice with null. An unknown
  // path and an unplugged camera both end as kNoDevice.
  std::unique_ptr<V4l2Stream> Open(const std::string& path, int, int,
                                   VideoOpenResult* why) override {
    for (const Camera& c : cameras)
      if (c.info.path == path && present) {
        *why = c.busy ? VideoOpenResult::kBusy : VideoOpenResult::kOk;
        return c.busy ? nullptr : std::make_unique<Stream>(this, c.luma);
      }
    *why = VideoOpenResult::kNoDevice;
    return nullptr;
  }
  // The path is ignored, so all cameras share one set of controls. The list is copied out even
  // when the result is false.
  bool Controls(const std::string&, std::vector<V4l2Control>* out) override {
    std::lock_guard<std::mutex> lock(mutex);
    *out = controls;
    return present.load();
  }
  // Both limits are allowed: for 9963776 the value 64 is taken, while 65 returns false and leaves
  // the old value.
  bool SetControl(const std::string&, uint32_t id, int32_t value) override {
    std::lock_guard<std::mutex> lock(mutex);
    for (V4l2Control& c : controls)
      if (c.id == id && value >= c.minimum && value <= c.maximum) {
        c.value = value;
        return true;
      }
    return false;
  }
};

class V4l2Cameras : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ = std::make_shared<FakeV4l2>();
    // Camera 0 is free and sends luma 200; camera 1 is busy, so its luma of 0 never reaches a
    // frame.
    fake_->cameras = {{{"/dev/video0", u"USB 2.0 Camera", {kYuyv, kMjpg}}, false, 200},
                      {{"/dev/video2", u"Integrated Webcam", {kMjpg}}, true, 0}};
    // The fake goes in before the reset, so that the device list is made again from it.
    InstallV4l2Backend(fake_);
    ResetVideoDevices();
  }
  void TearDown() override {
    InstallV4l2Backend(nullptr);
    ResetVideoDevices();
  }
  platform::wnd::Harness harness_;
  std::shared_ptr<FakeV4l2> fake_;
};

TEST_F(V4l2Cameras, OneListOfTheMachinesCamerasThenTheGeneratedOnes) {
  const char16_t* expected[] = {u"USB 2.0 Camera", u"Integrated Webcam", u"Test Camera",
                                u"Test Camera 2"};
  // Two cameras from the fake and two generated ones. A wrong count stops the test here, before
  // the loops index by it.
  ASSERT_EQ(VideoDeviceCount(), 4);
  for (int i = 0; i < 4; ++i) {
    std::u16string name;
    ASSERT_TRUE(VideoDeviceName(i, &name));
    EXPECT_EQ(name, expected[i]);
  }
  std::string path;
  EXPECT_TRUE(VideoDevicePath(0, &path));
  EXPECT_EQ(path, "/dev/video0");
  EXPECT_FALSE(VideoDevicePath(2, &path)) << "a generated camera has no device file";
  EXPECT_EQ(ProbeVideoDevice(0), VideoOpenResult::kOk);
  EXPECT_EQ(ProbeVideoDevice(1), VideoOpenResult::kBusy);
  EXPECT_EQ(ProbeVideoDevice(2), VideoOpenResult::kOk);

  // The capture library lists the same cameras, in the same order, before the microphones.
  KYENC_DEVICEINFO* list = kyenc_enum_device();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::u16string(list[i].name), expected[i]);
    EXPECT_EQ(list[i].kind, DWORD(KYENC_DEVICE_VIDEO));
  }
  // Entry 4 comes straight after the four cameras, so a microphone here shows that no further
  // camera was listed.
  EXPECT_EQ(list[4].kind, DWORD(KYENC_DEVICE_AUDIO_IN));
  kyenc_free_deviceinfo(list);

  // No camera on the machine: the generated ones stay.
  fake_->present = false;
  // The list follows the change in present after this reset.
  ResetVideoDevices();
  EXPECT_EQ(VideoDeviceCount(), 2);
}

// What OnFrame saw last. The test polls it while frames arrive, so both sides take the mutex.
struct Captured {
  std::mutex mutex;
  int frames = 0;
  LONG width = 0, height = 0;
  uint8_t luma = 0;
};
// OnFrame finds the running test's record through this pointer; while it is null, frames are
// ignored.
Captured* g_captured = nullptr;

int OnFrame(HWND, const BYTE* frame, const BITMAPINFOHEADER* header, int) {
  if (!g_captured) return 0;
  std::lock_guard<std::mutex> lock(g_captured->mutex);
  ++g_captured->frames;
  g_captured->width = header->biWidth;
  g_captured->height = header->biHeight;
  // One byte is enough, since the whole picture has a single grey level.
  g_captured->luma = frame[0];
  return 0;
}

std::atomic<int> g_lost{0};
LRESULT NotifyProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // 1219 is the message number the test gives to kyenc_start_video; the kind of notice comes in
  // lparam.
  if (message == 1219 && lparam == KYENC_NOTIFY_DEVICE_LOST) ++g_lost;
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(V4l2Cameras, CaptureIsScaledToTheFormatAndAVanishedCameraIsALostDevice) {
  Captured captured;
  g_captured = &captured;
  g_lost = 0;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = NotifyProc;
  wc.lpszClassName = u"V4l2NotifyWindow";
  RegisterClassExW(&wc);
  HWND notify = CreateWindowExW(0, u"V4l2NotifyWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
  kyenc_test::SetManual(false);
  const KYENC_HANDLE e = kyenc_new();
  // Device numbers start at 1 here, while ProbeVideoDevice counts from 0: device 2 is the busy
  // "Integrated Webcam", which the probe calls 1.
  EXPECT_EQ(0, kyenc_start_video(e, 2, {320, 240, 10, 0, 256000, 30, 0}, OnFrame, nullptr,
                                 nullptr, notify, 1219))
      << "the busy camera does not start";
  ASSERT_EQ(1, kyenc_start_video(e, 1, {320, 240, 10, 0, 256000, 30, 0}, OnFrame, nullptr,
                                 nullptr, notify, 1219));
  // Pumps messages until three frames have come, for at most five seconds, so the capture is known
  // to be running before the camera is pulled.
  ASSERT_TRUE(harness_.RunUntil(
      [&] {
        std::lock_guard<std::mutex> lock(captured.mutex);
        return captured.frames >= 3;
      },
      5000));
  {
    std::lock_guard<std::mutex> lock(captured.mutex);
    // The fake sends 640 x 480, so 320 x 240 can only come from scaling to the requested format.
    EXPECT_EQ(captured.width, 320);
    EXPECT_EQ(captured.height, 240);
    EXPECT_EQ(captured.luma, 200) << "the camera's own picture";
  }

  fake_->present = false;  // unplugged
  // The next Read reports the camera gone, and that has to arrive as a lost-device notice at the
  // window.
  ASSERT_TRUE(harness_.RunUntil([] { return g_lost.load() == 1; }, 5000));
  EXPECT_EQ(1, kyenc_event(e, 0, KYENC_NOTIFY_DEVICE_LOST));
  EXPECT_EQ(ProbeVideoDevice(0), VideoOpenResult::kNoDevice);
  EXPECT_EQ(1, kyenc_delete(e));
  kyenc_test::SetManual(true);
  // captured lives on this test's stack, so the pointer must not outlast it. It is cleared after
  // kyenc_delete has ended the capture.
  g_captured = nullptr;
  DestroyWindow(notify);
}

TEST_F(V4l2Cameras, ControlsAreTheCamerasOwn) {
  std::vector<V4l2Control> controls;
  ASSERT_TRUE(CurrentV4l2()->Controls("/dev/video0", &controls));
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[0].name, u"Brightness");
  EXPECT_TRUE(CurrentV4l2()->SetControl("/dev/video0", 9963776, -20));
  EXPECT_FALSE(CurrentV4l2()->SetControl("/dev/video0", 9963776, 65)) << "out of range";
  // Read again because the vector holds a copy from before the change.
  ASSERT_TRUE(CurrentV4l2()->Controls("/dev/video0", &controls));
  EXPECT_EQ(controls[0].value, -20);
}

TEST(Yuy2Scaling, KeepsPixelPairsAndCoversTheWholePicture) {
  // 4 x 2: left pair Y 10/20 chroma 1/2, right pair Y 30/40 chroma 3/4; second row darker.
  const std::vector<uint8_t> in = {10, 1, 20, 2, 30, 3, 40, 4, 11, 1, 21, 2, 31, 3, 41, 4};
  std::vector<uint8_t> out;
  // Doubling the width repeats whole two-pixel groups, not single pixels: groups A B become A A B
  // B, so each luma pair keeps its own chroma.
  ScaleYuy2(in, 4, 2, 8, 4, &out);
  ASSERT_EQ(out.size(), 8u * 4 * 2);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 16),
            (std::vector<uint8_t>{10, 1, 20, 2, 10, 1, 20, 2, 30, 3, 40, 4, 30, 3, 40, 4}));
  // A row is 16 bytes, so this is the start of row 3, which maps to source row 3 * 2 / 4 = 1.
  EXPECT_EQ(out[3 * 16], 11) << "the last row comes from the last source row";
  // Shrinking to 2 x 1 leaves room for one group, the first of the top row.
  ScaleYuy2(in, 4, 2, 2, 1, &out);
  EXPECT_EQ(out, (std::vector<uint8_t>{10, 1, 20, 2}));
}

}  // namespace
