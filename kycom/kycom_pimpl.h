// The connection object behind one `kycom`: the gep session of the connection, the handler of
// its keep-alive timer, and the owner of its reactor, reactor thread and gep transceiver.
//
// Threads: connect and close run on the client's thread; send on any thread (or the reactor
// thread for the keep-alive); handle_connect, handle_close, the keep-alive, the receive dispatch
// and every callback run on the reactor thread. close stops the reactor and waits for its thread
// before the socket is closed, so the reactor never touches a closed descriptor.
// The per-type procedures plug into `dispatch` (receive) and `dispatch_send` (send), defined in
// kycom_dispatch.cc; the deliverers that they call are members of this class.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kycom/core/usys_reactor_select.h"
#include "kycom/core/usys_thread.h"
#include "kycom/gep/gep_session_context.h"
#include "kycom/kycom.h"

namespace ky {

// The session whose receive dispatch selects the per-type procedures of its owner T.
template <class T>
class gep_session_tpl : public gep_session_context {
 public:
  int dispatch(usys_smartptr<gep_packet_context>& context, usys_data_block_ptr& block) override;
};

}  // namespace ky

// A request sent through kycom::send, with the caller's context value.
class kycom_response_context : public gep_response_context {
 public:
  void* context_value = nullptr;
};

class kycom::Pimpl : public usys_timer_doozer, public ky::gep_session_tpl<kycom::Pimpl> {
 public:
  static constexpr int kSendLimit = 64;
  static constexpr int kReceiveSize = 65536;
  static constexpr uint32_t kKeepAliveMs = 20000;

  class kycomthread : public usys_reactor_thread {
   public:
    using usys_reactor_thread::usys_reactor_thread;
  };

  Pimpl(kycom* owner, kycom_message_callback on_message, kycom_event_callback on_event,
        void* user);
  ~Pimpl() override;

  int connect(const char* host, uint16_t port);
  int send(const kycom_context_header* header, uint32_t type, const void* record, void* context);
  int close();

  int handle_connect(gep_transceiver_tcp* transceiver) override;
  void handle_close(gep_transceiver_tcp* transceiver) override;
  // The keep-alive: one request of type 28 per expiry.
  void on_timer(uint32_t arg) override;
  // Starts (or restarts) the 20-second keep-alive; runs on the reactor thread.
  void start_keepalive();
  bool keepalive_running();

  // The send dispatch: the send procedure of the type's low 16 bits, or -1 for an unknown type.
  virtual int dispatch_send(gep_session_context* session, const void* record,
                            usys_smartptr<gep_packet_context>& context, uint32_t type);

  // What the deliverers need.
  kycom* owner() const { return owner_; }
  kycom_message_callback message_callback() const { return on_message_; }
  void* user_value() const { return user_; }
  // Calls the message callback when there is one.
  void deliver(int result, unsigned int type, const void* record, void* context,
               const kycom_context_header& header);
  // The deliverers of the per-type receive procedures (defined in kycom/msg/kycom_deliverers.h).
  template <uint16_t N, class R>
  void deliver_request(const R& record, usys_smartptr<gep_request_context>& context);
  template <uint16_t N, class R>
  void deliver_response(usys_smartptr<gep_response_context>& context, const R& record);
  // The header of a received request (as received) and of a request as it was sent.
  static void header_from_request(const gep_request_context& request, kycom_context_header* out);
  static void header_from_response(const gep_response_context& response,
                                   kycom_context_header* out);

  usys_smartptr<usys_reactor> reactor();
  usys_smartptr<gep_transceiver_tcp> transceiver();

  // Test hooks of kycom_core (not exported): with a hook set, every received message or every
  // send goes to it instead of the per-type procedures. Set them before connect.
  using raw_receive_hook = std::function<int(kycom::Pimpl&, usys_smartptr<gep_packet_context>&,
                                             usys_data_block_ptr&)>;
  using raw_send_hook = std::function<int(kycom::Pimpl&, const void* record,
                                          usys_smartptr<gep_packet_context>&, uint32_t type)>;
  void set_raw_hooks(raw_receive_hook on_receive, raw_send_hook on_send);
  // Posts an already encoded body as a request (response context) or answer (request context).
  int post_raw(usys_smartptr<gep_packet_context>& context, uint16_t type, const uint8_t* body,
               int32_t length, uint16_t ie_count, uint16_t compress_request);

 private:
  friend class ky::gep_session_tpl<kycom::Pimpl>;
  void cancel_keepalive();

  // The connect to a host name, run on the reactor's thread.
  class ConnectTask : public usys_task {
   public:
    ConnectTask(usys_smartptr<gep_transceiver_tcp> transceiver, std::string host, uint16_t port,
                std::shared_ptr<std::atomic<bool>> closing)
        : transceiver_(std::move(transceiver)),
          host_(std::move(host)),
          port_(port),
          closing_(std::move(closing)) {}
    void execute() override;

   private:
    usys_smartptr<gep_transceiver_tcp> transceiver_;
    std::string host_;
    uint16_t port_;
    std::shared_ptr<std::atomic<bool>> closing_;
  };

  kycom* owner_;
  kycom_message_callback on_message_;
  kycom_event_callback on_event_;
  void* user_;

  std::mutex lock_;  // the fields below; never held while calling out
  kycom_context_header default_header_;
  bool default_set_ = false;
  usys_smartptr<usys_reactor> reactor_;
  usys_smartptr<kycomthread> thread_;
  usys_smartptr<gep_transceiver_tcp> transceiver_;
  usys_reactor::timer_handle keepalive_;
  // Set by close: a name still being looked up on the reactor's thread is walked away from, so
  // that the join does not wait for the resolver. Shared with the connect task.
  std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);

  raw_receive_hook raw_receive_;
  raw_send_hook raw_send_;
};
