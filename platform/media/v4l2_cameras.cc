/*
 * Finds the machine's cameras, captures from them as YUY2 and reads or sets their picture
 * controls, behind a backend that can be swapped. Listing talks to the device nodes directly, so
 * it works without libv4l2; opening, capturing and controls go through the library's function
 * table. A captured frame arrives as I420 in the stream's own buffer and is repacked to YUY2,
 * which the two free functions at the end turn into BGR rows or another size. The installed
 * backend is the only state shared between threads and is guarded by one mutex; each control call
 * opens and closes its own descriptor.
 */
#include "platform/media/v4l2_cameras.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/base/codepage.h"
#include "platform/media/v4l2_library.h"

namespace platform::media {
namespace {

constexpr int kMaxDevices = 64;

// Through libv4l2, which must have loaded: a descriptor it opened.
int Ioctl(int fd, unsigned long request, void* arg) {
  // A signal can interrupt the call before it does anything, so EINTR means ask again; any other
  // error goes back to the caller with errno intact.
  int r;
  do {
    r = V4l2()->ioctl(fd, request, arg);
  } while (r < 0 && errno == EINTR);
  return r;
}

// The card field is a fixed array that may be filled to its end without a terminating zero, hence
// the bounded length.
std::u16string CardName(const v4l2_capability& cap) {
  const char* card = reinterpret_cast<const char*>(cap.card);
  return platform::Utf8ToUtf16(std::string(card, strnlen(card, sizeof cap.card)));
}

bool IsCapture(const v4l2_capability& cap) {
  // One device can register several nodes, and capabilities then describes them all. device_caps
  // describes just this node but is valid only when the flag is set. Without this choice a
  // camera's metadata node could pass for a camera.
  const uint32_t caps =
      (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & (V4L2_CAP_READWRITE | V4L2_CAP_STREAMING));
}

// I420 (what libv4l2 makes of any format) to YUY2.
void I420ToYuy2(const uint8_t* in, int width, int height, std::vector<uint8_t>* out) {
  out->resize(size_t(width) * size_t(height) * 2);
  const uint8_t* y = in;
  // The planes lie back to back, with chroma halved both ways. For 4x2, Y takes bytes 0 to 7, U 8
  // and 9, V 10 and 11. Each chroma row therefore serves two output rows, and each chroma sample
  // two pixels.
  const uint8_t* u = y + size_t(width) * size_t(height);
  const uint8_t* v = u + size_t(width / 2) * size_t((height + 1) / 2);
  for (int row = 0; row < height; ++row) {
    uint8_t* o = out->data() + size_t(row) * size_t(width) * 2;
    const uint8_t* yr = y + size_t(row) * size_t(width);
    const uint8_t* ur = u + size_t(row / 2) * size_t(width / 2);
    const uint8_t* vr = v + size_t(row / 2) * size_t(width / 2);
    for (int x = 0; x + 1 < width; x += 2) {
      o[2 * x] = yr[x];
      o[2 * x + 1] = ur[x / 2];
      o[2 * x + 2] = yr[x + 1];
      o[2 * x + 3] = vr[x / 2];
    }
  }
}

class MachineStream : public V4l2Stream {
 public:
  MachineStream(int fd, int width, int height) : fd_(fd), width_(width), height_(height) {
    // The extra row covers odd heights, where the chroma rows round up: 4x3 needs 12 + 4 + 4 = 20
    // bytes, but 4 * 3 * 3 / 2 gives 18.
    frame_.resize(size_t(width) * size_t(height) * 3 / 2 + size_t(width));
  }
  // The stream owns the descriptor. It came from libv4l2's open, so it has to be closed through
  // the library too.
  ~MachineStream() override { V4l2()->close(fd_); }

  bool Read(std::vector<uint8_t>* yuy2, int* width, int* height, int timeout_ms,
            bool* gone) override {
    *gone = false;
    pollfd p{fd_, POLLIN, 0};
    // The descriptor is non-blocking, so the waiting happens here. An interrupted wait counts as a
    // time-out; another failure or an error or hang-up flag reports the camera as gone.
    const int ready = poll(&p, 1, timeout_ms);
    if (ready < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      *gone = ready < 0 ? errno != EINTR : true;
      return false;
    }
    if (ready == 0) return false;
    const ssize_t n = V4l2()->read(fd_, frame_.data(), frame_.size());
    // Errors such as EAGAIN leave gone false, so the caller may simply try again.
    if (n < 0) {
      *gone = errno == ENODEV || errno == EIO || errno == ENXIO;
      return false;
    }
    // A partial frame is dropped like a time-out; 640x480 needs 460800 bytes.
    if (size_t(n) < size_t(width_) * size_t(height_) * 3 / 2) return false;
    I420ToYuy2(frame_.data(), width_, height_, yuy2);
    *width = width_;
    *height = height_;
    return true;
  }

 private:
  int fd_;
  int width_, height_;
  std::vector<uint8_t> frame_;
};

class MachineBackend : public V4l2Backend {
 public:
  std::vector<V4l2CameraInfo> List() override {
    std::vector<V4l2CameraInfo> out;
    for (int i = 0; i < kMaxDevices; ++i) {
      const std::string path = "/dev/video" + std::to_string(i);
      // Numbers can have gaps after a camera is unplugged, so a missing node doesn't end the
      // search.
      if (access(path.c_str(), F_OK) != 0) continue;
      const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      v4l2_capability cap{};
      if (ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 && IsCapture(cap)) {
        V4l2CameraInfo info{path, CardName(cap), {}};
        for (uint32_t index = 0; index < 64; ++index) {
          v4l2_fmtdesc f{};
          f.index = index;
          f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
          // The driver fails the first index past its last format, which ends the list.
          if (ioctl(fd, VIDIOC_ENUM_FMT, &f) != 0) break;
          info.formats.push_back(f.pixelformat);
        }
        if (!info.formats.empty()) out.push_back(std::move(info));
      }
      close(fd);
    }
    return out;
  }

  std::unique_ptr<V4l2Stream> Open(const std::string& path, int width, int height,
                                   VideoOpenResult* why) override {
    const V4l2Api* v4l2 = V4l2();
    if (v4l2 == nullptr) {
      *why = VideoOpenResult::kFails;
      return nullptr;
    }
    const int fd = v4l2->open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      *why = errno == EBUSY ? VideoOpenResult::kBusy
                            : (errno == ENOENT || errno == ENODEV ? VideoOpenResult::kNoDevice
                                                                  : VideoOpenResult::kFails);
      return nullptr;
    }
    // libv4l2 converts whatever the camera sends (YUYV, MJPEG...) into I420.
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.width = static_cast<uint32_t>(width);
    f.fmt.pix.height = static_cast<uint32_t>(height);
    f.fmt.pix.pixelformat = V4L2_PIX_FMT_YUV420;
    f.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver may adjust the requested size instead of failing, so the stream is built from the
    // values written back into f, not from the arguments.
    if (Ioctl(fd, VIDIOC_S_FMT, &f) != 0 || f.fmt.pix.pixelformat != V4L2_PIX_FMT_YUV420 ||
        f.fmt.pix.width < 2 || f.fmt.pix.height < 1) {
      *why = errno == EBUSY ? VideoOpenResult::kBusy : VideoOpenResult::kFails;
      // Closing comes after errno has been read, since it may change it.
      v4l2->close(fd);
      return nullptr;
    }
    *why = VideoOpenResult::kOk;
    return std::make_unique<MachineStream>(fd, int(f.fmt.pix.width) & ~1, int(f.fmt.pix.height));
  }

  bool Controls(const std::string& path, std::vector<V4l2Control>* out) override {
    const V4l2Api* v4l2 = V4l2();
    const int fd = v4l2 ? v4l2->open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd < 0) return false;
    out->clear();
    v4l2_queryctrl q{};
    // With this flag the driver returns the first control whose id is greater than the one given,
    // so starting from the bare flag finds the first.
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (Ioctl(fd, VIDIOC_QUERYCTRL, &q) == 0) {
      const bool usable = !(q.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) &&
                          (q.type == V4L2_CTRL_TYPE_INTEGER || q.type == V4L2_CTRL_TYPE_BOOLEAN);
      if (usable) {
        v4l2_control c{};
        c.id = q.id;
        // A control whose value can't be read is left out, and the walk goes on.
        if (Ioctl(fd, VIDIOC_G_CTRL, &c) == 0) {
          const char* name = reinterpret_cast<const char*>(q.name);
          out->push_back({q.id, platform::Utf8ToUtf16(std::string(name, strnlen(name, 32))),
                          q.minimum, q.maximum, q.step > 0 ? q.step : 1, q.default_value, c.value,
                          q.type == V4L2_CTRL_TYPE_BOOLEAN});
        }
      }
      // The driver replaced q.id with the plain id it found. Without the flag set again, the next
      // query would return the same control forever.
      q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    v4l2->close(fd);
    return true;
  }

  bool SetControl(const std::string& path, uint32_t id, int32_t value) override {
    const V4l2Api* v4l2 = V4l2();
    const int fd = v4l2 ? v4l2->open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd < 0) return false;
    v4l2_control c{};
    c.id = id;
    c.value = value;
    const bool ok = Ioctl(fd, VIDIOC_S_CTRL, &c) == 0;
    v4l2->close(fd);
    return ok;
  }
};

std::mutex& BackendMutex() {
  // Allocated and never freed, like the other statics here, so threads still running at process
  // exit don't meet a destroyed object.
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::shared_ptr<V4l2Backend>& Installed() {
  static auto* backend = new std::shared_ptr<V4l2Backend>;
  return *backend;
}

}  // namespace

std::shared_ptr<V4l2Backend> MachineV4l2() {
  static auto* machine = new std::shared_ptr<V4l2Backend>(std::make_shared<MachineBackend>());
  return *machine;
}

void InstallV4l2Backend(std::shared_ptr<V4l2Backend> backend) {
  std::lock_guard<std::mutex> lock(BackendMutex());
  Installed() = std::move(backend);
}

// The caller gets its own reference, so a backend replaced meanwhile lives until that caller lets
// go.
std::shared_ptr<V4l2Backend> CurrentV4l2() {
  std::lock_guard<std::mutex> lock(BackendMutex());
  return Installed() ? Installed() : MachineV4l2();
}

void Yuy2ToBgrRows(const std::vector<uint8_t>& yuy2, int width, int height,
                   std::vector<uint8_t>* rows) {
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t{3};
  rows->assign(stride * size_t(height), 0);
  // Too little input leaves the rows black at full size.
  if (yuy2.size() < size_t(width) * size_t(height) * 2) return;
  auto clip = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = yuy2.data() + size_t(y) * size_t(width) * 2;
    uint8_t* dst = rows->data() + stride * size_t(y);
    for (int x = 0; x + 1 < width; x += 2) {
      // Fixed-point BT.601 with coefficients scaled by 256; adding 128 rounds. Luma 235 with
      // neutral chroma gives (298 * 219 + 128) >> 8 = 255, white, and luma 16 gives 0. Luma above
      // 235 overshoots, hence the clipping.
      const int d = src[2 * x + 1] - 128, e = src[2 * x + 3] - 128;
      for (int k = 0; k < 2; ++k) {
        const int c = src[2 * x + 2 * k] - 16;
        uint8_t* p = dst + 3 * size_t(x + k);
        p[0] = clip((298 * c + 516 * d + 128) >> 8);
        p[1] = clip((298 * c - 100 * d - 208 * e + 128) >> 8);
        p[2] = clip((298 * c + 409 * e + 128) >> 8);
      }
    }
  }
}

void ScaleYuy2(const std::vector<uint8_t>& in, int in_width, int in_height, int out_width,
               int out_height, std::vector<uint8_t>* out) {
  // The output is resized before the input is read, so the two must be different vectors.
  out->resize(size_t(out_width) * size_t(out_height) * 2);
  for (int y = 0; y < out_height; ++y) {
    const int sy = int(int64_t(y) * in_height / out_height);
    const uint8_t* src = in.data() + size_t(sy) * size_t(in_width) * 2;
    uint8_t* dst = out->data() + size_t(y) * size_t(out_width) * 2;
    for (int x = 0; x + 1 < out_width; x += 2) {
      // Whole pixel pairs, so each keeps its own chroma.
      const int sx = int(int64_t(x) * in_width / out_width) & ~1;
      // Four bytes are one pair. Scaling width 6 to 4, x = 2 maps to 3 and rounds down to 2, the
      // start of the second pair.
      std::memcpy(dst + 2 * x, src + 2 * sx, 4);
    }
  }
}

}  // namespace platform::media
