/*
 * Decides who frees a posted record: the queue for a dropped post, the taker otherwise.
 */
#include "platform/wnd/posted_records.h"

#include <utility>

#include "platform/wnd/window_state.h"

namespace platform::wnd::internal {

void FreeDiscardedPost(const QueuedPost& post) {
  if (post.free) post.free(post.msg.message, post.msg.wParam, post.msg.lParam);
}

PostedRecordFreer TakeHandedOutFreer(const MSG& msg) {
  HandedOutPost& last = S().handed_out;
  if (!last.free || last.msg.hwnd != msg.hwnd || last.msg.message != msg.message ||
      last.msg.wParam != msg.wParam || last.msg.lParam != msg.lParam)
    return nullptr;
  // Emptying the slot hands the freer out once; a repeated call gets null.
  return std::exchange(last.free, nullptr);
}

}  // namespace platform::wnd::internal
