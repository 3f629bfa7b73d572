// Window pixels to an X11 display through one shared-memory segment, without waiting for the
// server.
//
// SDL's window surface waits for the server to answer after each update (a round trip: the
// program sleeps until the server has drawn), which an idle program showing a scrolling strip
// pays at every tick, and which on a busy machine holds the window thread for as long as the
// display server waits for the CPU. Here a put only queues the request; the pixels sit in a
// part of the segment the server reads when it gets to the request, and ShmRing keeps that
// part untouched until the server has surely done so. When the segment comes round to a part
// the server has not read yet, the put is not made: Put gives the rectangles back, the caller
// keeps them (merged with what the window draws meanwhile) and offers them again with the
// window's pixels of then. A fence sent along (an event the server sends to this program once
// it got that far) makes the display connection readable when there is room again, so the
// loop wakes for it; nothing here ever waits for the server. Requests go out with the next
// flush: Flush after a pass of puts, or the loop's own flush before it sleeps.
//
// Only displays that share memory with this process and take 32-bit pixels laid out as ours
// (0x00RRGGBB words in the host's byte order) go this way; for the others Target answers 0 and
// the caller keeps SDL's way.
//
// Threads: UI thread, after SDL's video subsystem was started.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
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
  enum class PutResult {
    kQueued,  // every rectangle is on its way
    kLater,   // the segment has no room until the server catches up: the rectangles not
              // queued were added to `later`, to be offered again
    kFailed,  // they cannot go this way at all: the caller shows them its own way
  };
  // Writes the pixels of a rectangle (window coordinates) to `to`, its rows one after another
  // (4 bytes a pixel, no gap).
  using CopyPixels = std::function<void(const SDL_Rect& rect, char* to)>;
  // Queues `rects` (window coordinates, inside the window's pixels) for `xwindow` (from
  // Target), in order; `copy` gives their pixels.
  PutResult Put(unsigned long xwindow, const CopyPixels& copy, const std::vector<SDL_Rect>& rects,
                std::vector<SDL_Rect>* later);
  // Sends the queued puts (XFlush, which also reads what the server sent); false when there
  // were none and nothing was done.
  bool Flush();

 private:
  struct Segment;
  bool Open(void* display);
  // False when the segment has no room for the band yet.
  bool PutBand(unsigned long xwindow, const CopyPixels& copy, const SDL_Rect& r);
  // Asks the server to send `xwindow`'s client an event once it has processed what was sent.
  void Fence(unsigned long xwindow);

  void* display_ = nullptr;       // the Xlib Display, kept out of this header
  unsigned long fence_type_ = 0;  // the fence event's message type (an atom)
  bool unusable_ = false;         // tried once and failed: SDL's way from then on
  bool unflushed_ = false;
  std::unique_ptr<Segment> segment_;
};

}  // namespace platform::present
