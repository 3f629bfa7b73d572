#include "kyupdate/message_post.h"

#include <mutex>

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
  if (poster) poster(window, message, wparam, lparam);
}

}  // namespace kyupdate
