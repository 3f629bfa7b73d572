// How the download queue reaches a host window. The library links no window layer: it posts
// through the host program's own PostMessage when the program exports it, or through a poster
// installed here (tests); without either, progress messages are dropped. Any thread may post;
// the function must not block.
#pragma once

#include <functional>

#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"

namespace kyupdate {

using MessagePoster = std::function<void(HWND window, UINT message, WPARAM wparam, LPARAM lparam)>;

void SetMessagePoster(MessagePoster poster);
void PostHostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace kyupdate
