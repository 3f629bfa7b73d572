// The second yardstick of the idle benchmark: the least a bare X11 program pays to show a strip
// that scrolls like the lobby's broadcast strip (3 pixels every 60 ms). At each step it wakes on
// its timer, draws the 600 x 60 strip at its new place into the next of 32 shared-memory
// images, puts it and flushes; it waits for the server only when the images come round.
// Given a period and a size it shows a picture that changes at that pace instead: with 400 ms
// and 16 x 14 it is the least a program pays to animate the lobby's broadcast icon.
//
// With IDLE_STRIP_FRAMES set to a file's path it keeps the number of frames it has put in the
// file's first 8 bytes (a shared mapping: no system call per frame), so its achieved pace can
// be read beside the one it is given.
//
//   idle_x11_strip <seconds> [period ms, width, height]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const bool sized = argc > 4;
  const int width = sized ? std::max(1, std::atoi(argv[3])) : 600;
  const int height = sized ? std::max(1, std::atoi(argv[4])) : 60;
  constexpr int kStepPixels = 3, kImages = 32;
  const auto period = std::chrono::milliseconds(sized ? std::max(1, std::atoi(argv[2])) : 60);
  Display* display = XOpenDisplay(nullptr);
  if (!display || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "idle_x11_strip: no X display with shared memory\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, 0, 0);
  XSelectInput(display, window, ExposureMask);
  XMapWindow(display, window);
  XShmSegmentInfo segment{};
  XImage* image =
      XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                      ZPixmap, nullptr, &segment, width, height);
  if (!image || image->bits_per_pixel != 32) {
    std::fprintf(stderr, "idle_x11_strip: no 32-bit shared image\n");
    return 1;
  }
  const size_t image_bytes = static_cast<size_t>(image->bytes_per_line) * height;
  segment.shmid = shmget(IPC_PRIVATE, image_bytes * kImages, IPC_CREAT | 0600);
  segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = False;
  XShmAttach(display, &segment);
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);
  const GC gc = XCreateGC(display, window, 0, nullptr);

  // Where the count of frames put goes, when asked for.
  uint64_t* frames_put = nullptr;
  if (const char* path = std::getenv("IDLE_STRIP_FRAMES")) {
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0 && ftruncate(fd, sizeof(uint64_t)) == 0) {
      void* mapped = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (mapped != MAP_FAILED) frames_put = static_cast<uint64_t*>(mapped);
    }
    if (fd >= 0) close(fd);
  }

  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  auto next = Clock::now() + period;
  int offset = 0, step = 0;
  while (Clock::now() < end) {
    XFlush(display);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
    if (poll(&connection, 1, static_cast<int>(std::max<int64_t>(0, wait.count()))) > 0) {
      while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
      }
      continue;
    }
    next += period;
    offset = (offset + kStepPixels) % width;
    const int slot = step++ % kImages;
    if (slot == 0) XSync(display, False);  // the server is done with every image
    image->data = segment.shmaddr + image_bytes * slot;
    auto* pixels = reinterpret_cast<uint32_t*>(image->data);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels[y * width + x] = (x + offset) % 40 < 20 ? 0xff0072u : 0xffffffu;
    XShmPutImage(display, window, gc, image, 0, 0, 0, 0, width, height, False);
    if (frames_put) __atomic_store_n(frames_put, static_cast<uint64_t>(step), __ATOMIC_RELAXED);
  }
  XShmDetach(display, &segment);
  XCloseDisplay(display);
  shmdt(segment.shmaddr);
  return 0;
}
