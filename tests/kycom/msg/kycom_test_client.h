// A kycom client for the record-level tests: every delivery is copied (record included) and
// queued for the test. With `answer_270` set, the callback answers a server request 270 with
// 271 on the spot, as the room does.
#pragma once

#include <any>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "kycom/kycom.h"
#include "kycom/kycom_pimpl.h"
#include "kycom/msg/gep_msg_type_table.h"

struct Received {
  int result = 0;
  unsigned type = 0;
  std::any record;  // a copy of the gep_msg_<N> of the type
  void* context = nullptr;
  kycom_context_header header;
};

class Client {
 public:
  Client() : com(&OnMessage, &OnEvent, this) {}

  bool Receive(Received* out, int ms = 3000) {
    std::unique_lock<std::mutex> lock(m_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !received_.empty(); }))
      return false;
    *out = std::move(received_.front());
    received_.pop_front();
    return true;
  }
  bool WaitConnected(int ms = 3000) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return connected_; });
  }
  size_t Pending() {
    std::lock_guard<std::mutex> lock(m_);
    return received_.size();
  }
  void Wake() { com.pimpl()->reactor()->wake(); }

  bool answer_270 = false;
  int answer_270_result = 1;

 private:
  static void OnMessage(kycom* com, void* user, int result, unsigned type, const void* record,
                        void* context, const kycom_context_header& header) {
    auto* self = static_cast<Client*>(user);
    Received r;
    r.result = result;
    r.type = type;
    r.context = context;
    r.header = header;
    switch (type) {
#define COPY_RECORD(N, R, IN, OUT, C)                    \
  case N:                                                \
    r.record = *static_cast<const gep_msg_##R*>(record); \
    break;
      GEP_MSG_TYPES(COPY_RECORD)
#undef COPY_RECORD
    }
    if (type == 270 && self->answer_270) {
      gep_msg_result answer;
      answer.result = 0;
      self->answer_270_result = com->send(271, &answer, nullptr, &header);
    }
    std::lock_guard<std::mutex> lock(self->m_);
    self->received_.push_back(std::move(r));
    self->cv_.notify_all();
  }
  static void OnEvent(kycom*, void* user, int event, uint32_t, uint16_t) {
    auto* self = static_cast<Client*>(user);
    std::lock_guard<std::mutex> lock(self->m_);
    if (event == KYCOM_EVENT_CONNECTED) self->connected_ = true;
    self->cv_.notify_all();
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Received> received_;
  bool connected_ = false;

 public:
  // Declared last so that it is destroyed first: deleting it stops its reactor thread before
  // the state its callbacks write goes.
  kycom com;
};
