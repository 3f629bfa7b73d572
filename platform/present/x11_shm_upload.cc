// Shared-memory puts to X11 windows that never wait for the server.
#include "platform/present/x11_shm_upload.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/fresh_memory.h"
#include "platform/present/x11_connection.h"

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace platform::present {
namespace {

// Room for a strip at every tick for a few seconds before the segment comes round, and for a
// large window's whole picture in a few bands. Its pages are made present at once when it is
// made (one call, or a touch of each where the system cannot): a first touch costs a page
// fault, which a segment filled bit by bit would pay over its first round.
constexpr size_t kSegmentBytes = 1u << 20;

// An attach the server refuses (a display on another machine) arrives as an error, which would
// end the program through Xlib's default handler: it is caught while attaching.
bool g_attach_failed = false;
int CatchAttachError(Display*, XErrorEvent*) {
  g_attach_failed = true;
  return 0;
}

bool HostIsLittleEndian() {
  const uint32_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// 32 bits per pixel at this depth, as the server lays out images.
bool ThirtyTwoBitPixels(Display* display, int depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  bool found = false;
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == depth) found = formats[i].bits_per_pixel == 32;
  if (formats) XFree(formats);
  return found;
}

}  // namespace

struct X11ShmUpload::Segment {
  XShmSegmentInfo info{};
  XImage* image = nullptr;  // a header only: its size and data point at each put's part
  char* data = nullptr;     // the image's own data pointer, given back before it is destroyed
  GC gc = nullptr;          // for every window of that kind: one root, one depth
  ShmRing ring{kSegmentBytes};
  Visual* visual = nullptr;
  int depth = 0;
};

X11ShmUpload::X11ShmUpload() = default;

X11ShmUpload::~X11ShmUpload() {
  if (!segment_) return;
  auto* display = static_cast<Display*>(display_);
  Segment& s = *segment_;
  // The server must be done with the segment before it goes.
  XShmDetach(display, &s.info);
  if (s.gc) XFreeGC(display, s.gc);
  XSync(display, False);
  if (s.image) {
    s.image->data = s.data;
    XDestroyImage(s.image);
  }
  shmdt(s.info.shmaddr);
}

bool X11ShmUpload::Open(void* display_ptr) {
  auto* display = static_cast<Display*>(display_ptr);
  unusable_ = true;
  if (!XShmQueryExtension(display) || ImageByteOrder(display) != LSBFirst || !HostIsLittleEndian())
    return false;
  auto s = std::make_unique<Segment>();
  s->info.shmid = shmget(IPC_PRIVATE, kSegmentBytes, IPC_CREAT | 0600);
  if (s->info.shmid < 0) return false;
  s->info.shmaddr = static_cast<char*>(shmat(s->info.shmid, nullptr, 0));
  if (s->info.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(s->info.shmid, IPC_RMID, nullptr);
    return false;
  }
  // A new segment reads as zeros already.
  if (!platform::PrefaultForWriting(s->info.shmaddr, kSegmentBytes))
    std::memset(s->info.shmaddr, 0, kSegmentBytes);
  s->info.readOnly = True;
  XSync(display, False);
  g_attach_failed = false;
  auto previous = XSetErrorHandler(CatchAttachError);
  XShmAttach(display, &s->info);
  XSync(display, False);
  XSetErrorHandler(previous);
  // Named once here, where the program waits for the server anyway.
  fence_type_ = XInternAtom(display, "_UPLOAD_FENCE", False);
  // Marked for removal now that both sides hold it: it goes when both let go, even after a crash.
  shmctl(s->info.shmid, IPC_RMID, nullptr);
  if (g_attach_failed) {
    shmdt(s->info.shmaddr);
    return false;
  }
  display_ = display;
  segment_ = std::move(s);
  unusable_ = false;
  return true;
}

unsigned long X11ShmUpload::Target(SDL_Window* window) {
  void* window_display = nullptr;
  unsigned long xwindow = 0;
  if (unusable_ || !X11WindowOf(window, &window_display, &xwindow)) return 0;
  if (display_ && display_ != window_display) return 0;
  if (!segment_ && !Open(window_display)) return 0;
  auto* display = static_cast<Display*>(display_);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, xwindow, &attributes) || !attributes.visual) return 0;
  const Visual* v = attributes.visual;
  if (v->red_mask != 0xff0000 || v->green_mask != 0xff00 || v->blue_mask != 0xff ||
      !ThirtyTwoBitPixels(display, attributes.depth))
    return 0;
  Segment& s = *segment_;
  if (!s.image) {
    s.image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth),
                              ZPixmap, nullptr, &s.info, 1, 1);
    if (!s.image) return 0;
    s.data = s.image->data;
    s.visual = attributes.visual;
    s.depth = attributes.depth;
  }
  // One image header serves windows of one kind only.
  if (attributes.visual != s.visual || attributes.depth != s.depth) return 0;
  if (!s.gc) {
    s.gc = XCreateGC(display, xwindow, 0, nullptr);
    if (!s.gc) return 0;
    XSetGraphicsExposures(display, s.gc, False);
  }
  return xwindow;
}

void X11ShmUpload::Fence(unsigned long xwindow) {
  auto* display = static_cast<Display*>(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xwindow;
  event.xclient.message_type = fence_type_;
  event.xclient.format = 32;
  const uint64_t request = NextRequest(display);
  // With no event mask the server sends it to the window's creator, this program; the event
  // carries the request's number, which tells Xlib (LastKnownRequestProcessed) how far the
  // server got. SDL passes over a client message of a type it does not know.
  XSendEvent(display, xwindow, False, NoEventMask, &event);
  segment_->ring.Fenced(request);
  unflushed_ = true;
}

bool X11ShmUpload::PutBand(unsigned long xwindow, const CopyPixels& copy, const SDL_Rect& r) {
  auto* display = static_cast<Display*>(display_);
  Segment& s = *segment_;
  const size_t row_bytes = static_cast<size_t>(r.w) * 4;
  const size_t bytes = row_bytes * static_cast<size_t>(r.h);
  std::optional<size_t> offset = s.ring.Place(bytes);
  if (!offset) {
    s.ring.Retire(LastKnownRequestProcessed(display));
    offset = s.ring.Place(bytes);
  }
  if (!offset) {
    // The server has not read the parts there yet. Waiting for it (a round trip) would hold
    // this thread for as long as the server waits for the CPU: the band goes later instead,
    // once the server has answered a fence sent after those parts.
    if (s.ring.NeedsFence(bytes)) Fence(xwindow);
    return false;
  }
  copy(r, s.info.shmaddr + *offset);
  s.image->width = r.w;
  s.image->height = r.h;
  s.image->bytes_per_line = static_cast<int>(row_bytes);
  s.image->data = s.info.shmaddr + *offset;
  const uint64_t request = NextRequest(display);
  XShmPutImage(display, xwindow, s.gc, s.image, 0, 0, r.x, r.y, static_cast<unsigned>(r.w),
               static_cast<unsigned>(r.h), False);
  s.ring.Sent(*offset, bytes, request);
  unflushed_ = true;
  if (s.ring.NeedsFence()) Fence(xwindow);
  return true;
}

X11ShmUpload::PutResult X11ShmUpload::Put(unsigned long xwindow, const CopyPixels& copy,
                                          const std::vector<SDL_Rect>& rects,
                                          std::vector<SDL_Rect>* later) {
  if (!segment_ || !xwindow || !copy) return PutResult::kFailed;
  // A rectangle larger than half the segment goes in bands of rows, so that a band always
  // finds a place once the server has caught up.
  const size_t most = segment_->ring.capacity() / 2;
  for (size_t i = 0; i < rects.size(); ++i) {
    const SDL_Rect& r = rects[i];
    if (r.w <= 0 || r.h <= 0) continue;
    const size_t row_bytes = static_cast<size_t>(r.w) * 4;
    if (row_bytes > most) return PutResult::kFailed;
    const int rows_per_band = static_cast<int>(std::max<size_t>(1, most / row_bytes));
    for (int y = r.y; y < r.y + r.h; y += rows_per_band) {
      const SDL_Rect band{r.x, y, r.w, std::min(rows_per_band, r.y + r.h - y)};
      if (PutBand(xwindow, copy, band)) continue;
      // No room: what is left of this rectangle and the ones after it go later.
      later->push_back(SDL_Rect{r.x, y, r.w, r.y + r.h - y});
      later->insert(later->end(), rects.begin() + static_cast<ptrdiff_t>(i) + 1, rects.end());
      return PutResult::kLater;
    }
  }
  return PutResult::kQueued;
}

bool X11ShmUpload::Flush() {
  if (!unflushed_ || !display_) return false;
  unflushed_ = false;
  XFlush(static_cast<Display*>(display_));
  return true;
}

}  // namespace platform::present
