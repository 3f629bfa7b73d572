#include "platform/wnd/posted_records.h"

#include <mutex>
#include <vector>

namespace {

struct FreerRange {
  UINT first;
  UINT last;
  platform::wnd::PostedRecordFreer free;
};

std::mutex g_mutex;
std::vector<FreerRange>& Ranges() {
  static auto* ranges = new std::vector<FreerRange>;
  return *ranges;
}

}  // namespace

namespace platform::wnd {

void RegisterPostedRecordFreer(UINT first, UINT last, PostedRecordFreer free) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& ranges = Ranges();
  for (auto it = ranges.begin(); it != ranges.end(); ++it) {
    if (it->first != first || it->last != last) continue;
    if (free)
      it->free = free;
    else
      ranges.erase(it);
    return;
  }
  if (free && first <= last) ranges.push_back(FreerRange{first, last, free});
}

}  // namespace platform::wnd

namespace platform::wnd::internal {

void FreeDiscardedPost(const MSG& msg) {
  PostedRecordFreer free = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const FreerRange& r : Ranges()) {
      if (msg.message >= r.first && msg.message <= r.last) {
        free = r.free;
        break;
      }
    }
  }
  if (free) free(msg.message, msg.wParam, msg.lParam);
}

}  // namespace platform::wnd::internal
