// A kycom connected to a gep_listener, with raw hooks in place of the per-type procedures:
// a send takes a RawRecord (body bytes, element count, compress request) and every received
// message or time-out is recorded as a Delivery.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "kycom/gep/gep_listener.h"
#include "kycom/kycom.h"
#include "kycom/kycom_pimpl.h"

struct RawRecord {
  std::vector<uint8_t> body;
  uint16_t ie_count = 0;
  uint16_t compress = GEP_COMPRESS_AUTO;
};

struct Delivery {
  bool request = false;  // a request of the peer (else an answer or time-out)
  uint16_t type = 0;
  int32_t status = 0;
  bool has_block = false;
  std::vector<uint8_t> body;
  void* context = nullptr;
  kycom_context_header header;
};

struct Event {
  int event;
  uint32_t address;
  uint16_t port;
};

class KycomPeer {
 public:
  KycomPeer() : com(nullptr, &OnEvent, this) {
    com.pimpl()->set_raw_hooks(
        [this](kycom::Pimpl&, usys_smartptr<gep_packet_context>& ctx, usys_data_block_ptr& b) {
          return OnReceive(ctx, b);
        },
        [](kycom::Pimpl& p, const void* record, usys_smartptr<gep_packet_context>& ctx,
           uint32_t type) {
          // The keep-alive passes a placeholder record: its body is empty.
          const auto* r = static_cast<const RawRecord*>(record);
          return p.post_raw(ctx, static_cast<uint16_t>(type),
                            type == GEP_MSG_KEEPALIVE ? nullptr : r->body.data(),
                            type == GEP_MSG_KEEPALIVE ? 0 : static_cast<int32_t>(r->body.size()),
                            type == GEP_MSG_KEEPALIVE ? 0 : r->ie_count,
                            type == GEP_MSG_KEEPALIVE ? GEP_COMPRESS_AUTO : r->compress);
        });
  }

  int Connect(uint16_t port) { return com.connect(u"127.0.0.1", port); }

  bool WaitEvent(Event* out, int ms = 3000) {
    std::unique_lock<std::mutex> lock(m_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !events_.empty(); }))
      return false;
    *out = events_.front();
    events_.pop_front();
    return true;
  }
  bool WaitDelivery(Delivery* out, int ms = 3000) {
    std::unique_lock<std::mutex> lock(m_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !deliveries_.empty(); }))
      return false;
    *out = deliveries_.front();
    deliveries_.pop_front();
    return true;
  }
  size_t Deliveries() {
    std::lock_guard<std::mutex> lock(m_);
    return deliveries_.size();
  }
  size_t Events() {
    std::lock_guard<std::mutex> lock(m_);
    return events_.size();
  }
  void Wake() { com.pimpl()->reactor()->wake(); }
  template <class Pred>
  static bool WaitUntil(Pred pred, int ms = 3000) {
    for (int i = 0; i < ms && !pred(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
  }

 private:
  static void OnEvent(kycom*, void* user, int event, uint32_t address, uint16_t port) {
    auto* self = static_cast<KycomPeer*>(user);
    std::lock_guard<std::mutex> lock(self->m_);
    self->events_.push_back({event, address, port});
    self->cv_.notify_all();
  }
  int OnReceive(usys_smartptr<gep_packet_context>& ctx, usys_data_block_ptr& block) {
    Delivery d;
    d.has_block = static_cast<bool>(block);
    if (block) d.body.assign(block->rd_ptr() + GEP_HEADER_SIZE, block->wr_ptr());
    d.type = ctx->msg_type;
    if (auto req = usys_smartptr_cast<gep_request_context>(ctx)) {
      d.request = true;
      kycom::Pimpl::header_from_request(*req, &d.header);
    } else if (auto resp = usys_smartptr_cast<gep_response_context>(ctx)) {
      d.status = resp->status;
      kycom::Pimpl::header_from_response(*resp, &d.header);
      if (auto k = usys_smartptr_cast<kycom_response_context>(ctx)) d.context = k->context_value;
    }
    std::lock_guard<std::mutex> lock(m_);
    deliveries_.push_back(d);
    cv_.notify_all();
    return 0;
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Event> events_;
  std::deque<Delivery> deliveries_;

 public:
  // Declared last so that it is destroyed first: deleting it stops its reactor thread before
  // the state its callbacks write goes.
  kycom com;
};
