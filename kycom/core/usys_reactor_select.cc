/*
 * Watches the listed handlers' sockets with poll and calls the matching method of those that are
 * ready. A pass copies the interested handlers under the lock, then polls and dispatches without
 * it, so callbacks can change the list without deadlock. The copied holders keep a removed handler
 * alive until the pass ends. When poll reports an invalid descriptor, check_handle probes the list
 * to find and remove its handler.
 */
#include "kycom/core/usys_reactor_select.h"

#include <poll.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "kycom/core/usys_log.h"

usys_smartptr<usys_reactor_select> usys_reactor_select::create() {
  usys_smartptr<usys_reactor_select> reactor(new usys_reactor_select);
  if (reactor->trigger_->open()) reactor->register_handler(reactor->trigger_.get());
  return reactor;
}

int usys_reactor_select::register_handler(usys_handler* handler) {
  if (handler == nullptr) return -1;
  {
    std::lock_guard<std::mutex> lock(handler_lock_);
    for (auto& h : handlers_)
      if (h.get() == handler) return 0;
    handlers_.emplace_back(handler);
  }
  // A sleeping poll works on the set it was given, so the loop must be woken to include the new
  // handler.
  wake();
  return 0;
}

int usys_reactor_select::remove_handler(usys_handler* handler) {
  // Declared before the lock guard and so destroyed after it; a handler destructor that calls back
  // into this reactor would otherwise deadlock.
  usys_smartptr<usys_handler> removed;  // released after the lock
  std::lock_guard<std::mutex> lock(handler_lock_);
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    if (it->get() == handler) {
      removed = std::move(*it);
      handlers_.erase(it);
      return 0;
    }
  }
  return -1;
}

void usys_reactor_select::stop() {
  usys_reactor::stop();
  std::list<usys_smartptr<usys_handler>> dropped;  // released after the lock
  std::lock_guard<std::mutex> lock(handler_lock_);
  dropped.swap(handlers_);
}

size_t usys_reactor_select::handler_count() {
  std::lock_guard<std::mutex> lock(handler_lock_);
  return handlers_.size();
}

int usys_reactor_select::handle_events(int64_t wait_ms) {
  std::vector<usys_smartptr<usys_handler>> watched;
  std::vector<pollfd> fds;
  {
    std::lock_guard<std::mutex> lock(handler_lock_);
    for (auto& h : handlers_) {
      const int fd = h->socket_fd();
      if (fd < 0) continue;
      short events = 0;
      if (h->want_read()) events |= POLLIN;
      if (h->want_write()) events |= POLLOUT;
      if (h->want_except()) events |= POLLPRI;
      if (events == 0) continue;
      // Both vectors grow together, so index i names the same handler in each during dispatch.
      watched.push_back(h);
      fds.push_back(pollfd{fd, events, 0});
    }
  }
  // A wait beyond INT_MAX milliseconds (about 24.8 days) is cut short; run then simply plans the
  // next one.
  const int timeout = wait_ms < 0 ? -1 : (wait_ms > INT_MAX ? INT_MAX : static_cast<int>(wait_ms));
  const int n = ::poll(fds.data(), fds.size(), timeout);
  if (n < 0) {
    const int err = errno;
    usys_log(__FILE__, __LINE__, "select return: retval = %d, errno = %u", n,
             static_cast<unsigned>(err));
    // An interrupted poll counts as an empty pass, because a negative result would end run.
    return (err == EINTR || err == EAGAIN) ? 0 : -1;
  }
  if (n == 0) return 0;
  bool bad_descriptor = false;
  for (size_t i = 0; i < watched.size(); ++i) {
    const short re = fds[i].revents;
    if (re == 0) continue;
    if (re & POLLNVAL) {
      bad_descriptor = true;
      continue;
    }
    usys_handler* h = watched[i].get();
    // Errors and hang-ups show as readiness, so the handler's own read or write meets them.
    if ((fds[i].events & POLLIN) && (re & (POLLIN | POLLHUP | POLLERR))) h->handle_input();
    if ((fds[i].events & POLLOUT) && (re & (POLLOUT | POLLHUP | POLLERR))) h->handle_output();
    if ((fds[i].events & POLLPRI) && (re & POLLPRI)) h->handle_exception();
  }
  if (bad_descriptor) check_handle();
  return 0;
}

void usys_reactor_select::check_handle() {
  std::vector<usys_smartptr<usys_handler>> copy;
  {
    std::lock_guard<std::mutex> lock(handler_lock_);
    // Probing a copy leaves the lock free for remove_handler, which takes it itself.
    copy.assign(handlers_.begin(), handlers_.end());
  }
  for (auto& h : copy) {
    pollfd p{h->socket_fd(), POLLIN, 0};
    if (p.fd < 0) continue;
    // The zero timeout makes this a probe that never waits.
    if (::poll(&p, 1, 0) == 1 && (p.revents & POLLNVAL)) {
      usys_log(__FILE__, __LINE__, "check_handle, bad sock, 0x%p", static_cast<void*>(h.get()));
      remove_handler(h.get());
      return;
    }
  }
}
