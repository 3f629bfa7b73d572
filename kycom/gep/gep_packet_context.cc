/*
 * Handles the time-out of a sent request. The timer and the arriving answer both try to take the
 * request from the session's pending table, and whichever gets it does the dispatching;
 * timer_lock_ guards only the timer handle.
 */
#include "kycom/gep/gep_packet_context.h"

#include "kycom/gep/gep_session_context.h"
#include "kycom/gep/gep_transceiver_tcp.h"

gep_packet_context::~gep_packet_context() = default;

void gep_response_context::on_timer(uint32_t) {
  // take_pending's result is dropped at once, and the table's reference with it, so this object
  // needs one of its own.
  usys_smartptr<gep_response_context> hold(this);
  status = TIMED_OUT;
  {
    std::lock_guard<std::mutex> lock(timer_lock_);
    timer_.reset();
  }
  usys_smartptr<gep_transceiver_tcp> conn = connection;
  if (!conn) return;
  usys_smartptr<gep_session_context> session = conn->session();
  if (!session) return;
  if (!session->take_pending(serial)) return;  // the answer came first
  usys_smartptr<gep_packet_context> context(this);
  usys_data_block_ptr none;
  session->dispatch(context, none);
}

void gep_response_context::arm_timeout(int seconds) {
  usys_smartptr<gep_transceiver_tcp> conn = connection;
  if (!conn || conn->reactor() == nullptr) return;
  usys_reactor* reactor = conn->reactor();
  usys_reactor::timer_handle fresh;
  reactor->schedule_timer(fresh, static_cast<uint32_t>(seconds) * 1000u, false, this, 0, false);
  std::lock_guard<std::mutex> lock(timer_lock_);
  if (timer_) reactor->cancel_timer(timer_);
  timer_ = std::move(fresh);
}

bool gep_response_context::timeout_armed() {
  std::lock_guard<std::mutex> lock(timer_lock_);
  return static_cast<bool>(timer_);
}

void gep_response_context::cancel_timeout() {
  usys_smartptr<gep_transceiver_tcp> conn = connection;
  usys_reactor::timer_handle t;
  {
    // Moved out under the lock, so of two concurrent callers only one gets the handle, and
    // cancel_timer runs unlocked.
    std::lock_guard<std::mutex> lock(timer_lock_);
    t = std::move(timer_);
  }
  if (t && conn && conn->reactor()) conn->reactor()->cancel_timer(t);
}
