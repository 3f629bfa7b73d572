#include "kyupdate/message_post.h"

#include <mutex>

// The host program's PostMessage, when the program exports it to its libraries (the client does:
// see app/exported_to_libraries.list). Weak, so that a host without a window layer still loads
// the library; the queue then posts only through an installed poster.
BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) __attribute__((weak));

namespace kyupdate {
namespace {

std::mutex& PosterLock() {
  static std::mutex lock;
  return lock;
}

MessagePoster& Poster() {
  static MessagePoster poster;
  return poster;
}

}  // namespace

void SetMessagePoster(MessagePoster poster) {
  std::lock_guard<std::mutex> hold(PosterLock());
  Poster() = std::move(poster);
}

void PostHostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  MessagePoster poster;
  {
    std::lock_guard<std::mutex> hold(PosterLock());
    poster = Poster();
  }
  if (poster)
    poster(window, message, wparam, lparam);
  else if (&PostMessageW != nullptr)
    PostMessageW(window, message, wparam, lparam);
}

}  // namespace kyupdate
