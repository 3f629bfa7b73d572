// A client of the test site in tests: the real client side of the communication library, keeping
// a copy of everything it receives (with the time it arrived) for the test to wait on.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "kycom/kycom.h"
#include "kycom/msg/gep_msg_type_table.h"
#include "tests/test_patience.h"

namespace sitesim_test {

// A kycom client that keeps a copy of everything it receives.
class Peer {
 public:
  struct Got {
    int result = 0;
    unsigned type = 0;
    std::any record;
    std::chrono::steady_clock::time_point at;
  };
  Peer() : com(&OnMessage, &OnEvent, this) {}
  bool Connect(uint16_t port) {
    if (com.connect(u"127.0.0.1", port) != 0) return false;
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::milliseconds(plinovo_test::PatientMs(3000)), [&] {
      return connected_ || closed_;
    }) && connected_;
  }
  bool WaitClosed(int ms = 3000) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::milliseconds(plinovo_test::PatientMs(ms)),
                        [&] { return closed_; });
  }
  // The next delivery of `type`, skipping others (notifications); false on time-out. Every wait
  // here is stretched by the machine's load (tests/test_patience.h).
  template <class R>
  bool Next(unsigned type, R* out, int* result = nullptr, int ms = 3000) {
    std::unique_lock<std::mutex> lock(m_);
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(ms));
    for (;;) {
      for (auto it = got_.begin(); it != got_.end(); ++it) {
        if (it->type != type) continue;
        if (result) *result = it->result;
        if (const R* r = std::any_cast<R>(&it->record)) *out = *r;
        got_.erase(it);
        return true;
      }
      if (cv_.wait_until(lock, until) == std::cv_status::timeout) return false;
    }
  }
  template <class Q, class A>
  A Ask(unsigned type, const Q& request, int ms = 3000) {
    A answer;
    EXPECT_EQ(com.send(type, &request, nullptr, nullptr), 0);
    int result = 0;
    EXPECT_TRUE(Next(type + 1, &answer, &result, ms)) << "no answer to " << type;
    EXPECT_EQ(result, KYCOM_RESULT_OK);
    return answer;
  }

  // Waits until `count` deliveries of `type` are kept, then takes them all (oldest first);
  // fewer on time-out.
  std::vector<Got> Take(unsigned type, size_t count, int ms = 3000) {
    std::unique_lock<std::mutex> lock(m_);
    auto kept = [&] {
      size_t n = 0;
      for (const Got& g : got_) n += g.type == type;
      return n;
    };
    cv_.wait_for(lock, std::chrono::milliseconds(plinovo_test::PatientMs(ms)),
                 [&] { return kept() >= count; });
    std::vector<Got> out;
    for (auto it = got_.begin(); it != got_.end();) {
      if (it->type == type) {
        out.push_back(std::move(*it));
        it = got_.erase(it);
      } else {
        ++it;
      }
    }
    return out;
  }

 private:
  static void OnMessage(kycom*, void* user, int result, unsigned type, const void* record, void*,
                        const kycom_context_header&) {
    auto* self = static_cast<Peer*>(user);
    Got g;
    g.result = result;
    g.type = type;
    g.at = std::chrono::steady_clock::now();
    if (record) {
      switch (type) {
#define COPY_RECORD(N, R, IN, OUT, C)                    \
  case N:                                                \
    g.record = *static_cast<const gep_msg_##R*>(record); \
    break;
        GEP_MSG_TYPES(COPY_RECORD)
#undef COPY_RECORD
      }
    }
    std::lock_guard<std::mutex> lock(self->m_);
    self->got_.push_back(std::move(g));
    self->cv_.notify_all();
  }
  static void OnEvent(kycom*, void* user, int event, uint32_t, uint16_t) {
    auto* self = static_cast<Peer*>(user);
    std::lock_guard<std::mutex> lock(self->m_);
    if (event == KYCOM_EVENT_CONNECTED) self->connected_ = true;
    if (event == KYCOM_EVENT_CLOSED) self->closed_ = true;
    self->cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Got> got_;
  bool connected_ = false;
  bool closed_ = false;

 public:
  // Declared last so that it is destroyed first: deleting it stops its reactor thread before
  // the state its callbacks write goes.
  kycom com;
};

}  // namespace sitesim_test
