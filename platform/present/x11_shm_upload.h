// Window pixels to an X11 display through one shared-memory segment, without waiting for the
// server after every put.
//
// SDL's window surface waits for the server to answer after each update (a round trip: the
// program sleeps until the server has drawn), which an idle program showing a scrolling strip
// pays at every tick. Here a put only queues the request; the pixels sit in a part of the
// segment the server reads when it gets to the request, and ShmRing keeps that part untouched
// until the server has surely done so. Requests go out with the next flush: Flush after a
// pass of puts, or the loop's own flush before it sleeps.
//
// Only displays that share memory with this process and take 32-bit pixels laid out as ours
// (0x00RRGGBB words in the host's byte order) go this way; for the others Target answers 0 and
// the caller keeps SDL's way.
//
// Threads: UI thread, after SDL's video subsystem was started.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/present/shm_ring.h"

namespace platform::present {

class X11ShmUpload {
 public:
  X11ShmUpload();
  ~X11ShmUpload();
  X11ShmUpload(const X11ShmUpload&) = delete;
  X11ShmUpload& operator=(const X11ShmUpload&) = delete;

  // The X window behind `window` when its pixels can go this way; 0 when they cannot.
  unsigned long Target(SDL_Window* window);
  // Queues `rects` (window coordinates, inside the pixels) of the pixels for `xwindow` (from
  // Target); false when they could not go, and the caller shows them its own way.
  bool Put(unsigned long xwindow, const uint32_t* pixels, int stride,
           const std::vector<SDL_Rect>& rects);
  // Sends the queued puts (XFlush, which also reads what the server sent); false when there
  // were none and nothing was done.
  bool Flush();

 private:
  struct Segment;
  bool Open(void* display);
  bool PutBand(unsigned long xwindow, const uint32_t* pixels, int stride, const SDL_Rect& r);

  void* display_ = nullptr;  // the Xlib Display, kept out of this header
  bool unusable_ = false;    // tried once and failed: SDL's way from then on
  bool unflushed_ = false;
  std::unique_ptr<Segment> segment_;
};

}  // namespace platform::present
