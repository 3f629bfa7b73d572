// The reactor over poll(2): one poll per pass over every listed handler's wishes, rebuilt each
// pass, so a handler changes what it waits for by answering want_write differently. No limit on
// the number of sockets. A handler is listed at most once; callbacks run on a copy of the list,
// so handlers may be added or removed while they are dispatched.
#pragma once

#include <list>
#include <mutex>

#include "kycom/core/usys_reactor.h"

class usys_reactor_select : public usys_reactor {
 public:
  // Creates the reactor with its wake-up registered; check has_trigger() for the set-up result.
  static usys_smartptr<usys_reactor_select> create();

  int handle_events(int64_t wait_ms) override;
  // Also lets go of every handler: a stopped reactor never runs again.
  void stop() override;
  int register_handler(usys_handler* handler) override;
  int remove_handler(usys_handler* handler) override;
  size_t handler_count();

 private:
  usys_reactor_select() = default;
  // Removes the first listed handler whose descriptor is no longer valid.
  void check_handle();

  std::mutex handler_lock_;
  std::list<usys_smartptr<usys_handler>> handlers_;
};
