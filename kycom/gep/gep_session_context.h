// The message layer of one gep connection.
//
// Receiving (reactor thread): checks each framed message, decompresses its body, matches an
// answer to its pending request (or wraps a request of the peer in a new context) and hands the
// result to `dispatch`. Sending (any thread): compression, headers with serials, the pending
// table and the answer time-out. Shared state: the serial counter (atomic) and the pending table
// (its own lock, held only for one find, insert or erase, never while calling out).
#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include "kycom/core/usys_data_block.h"
#include "kycom/gep/gep_packet_context.h"
#include "kycom/gep/gep_result.h"
#include "kycom/gep/gep_transceiver_tcp.h"

class gep_session_context : public virtual usys_smartptr_mtbase {
 public:
  gep_session_context();
  ~gep_session_context() override;

  // A gep transceiver around an accepted, connected socket, owned by this session.
  virtual usys_smartptr<gep_transceiver_tcp> make_transceiver(usys_reactor* reactor, int fd);
  virtual int handle_connect(gep_transceiver_tcp* transceiver);
  virtual int handle_writable(gep_transceiver_tcp* transceiver);
  virtual void handle_close(gep_transceiver_tcp* transceiver);
  // One whole message is the unread part of `block`; -1 closes the connection.
  virtual int process_block(usys_data_block_ptr& block, gep_transceiver_tcp* transceiver);
  virtual bool is_response(uint16_t msg_type) const { return (msg_type & 1) != 0; }
  // The receive dispatch: the message's context and a block holding exactly the message (header
  // then uncompressed body), or an empty block for a time-out or an undecodable answer.
  virtual int dispatch(usys_smartptr<gep_packet_context>& context, usys_data_block_ptr& block) = 0;

  // --- sending ---
  // `in` holds 76 bytes of header room at its write position followed by the body. `*out` gets
  // the block to send (maybe `in` itself) in the same form; length and flag are updated.
  int compress_mblk(int32_t* body_length, uint32_t session, uint16_t* compress_flag,
                    usys_data_block_ptr* out, const usys_data_block_ptr& in);
  // The same with an explicit preference for GEP_COMPRESS_AUTO.
  static int compress_with(uint16_t preference, int32_t* body_length, uint16_t* compress_flag,
                           usys_data_block_ptr* out, const usys_data_block_ptr& in);
  // Takes the next serial, writes the header from the context's address at the block's write
  // position and advances it by 76 + body length. Returns the serial.
  uint32_t write_request_header(int32_t body_length, uint32_t session, uint16_t msg_type,
                                uint16_t ie_count, gep_response_context* context,
                                usys_data_block* block, uint16_t compress_flag);
  void write_answer_header(gep_request_context* context, uint16_t ie_count,
                           usys_data_block* block, uint32_t session, uint16_t msg_type,
                           int32_t body_length, uint16_t compress_flag);
  // 0, or -1 (no change) when the serial is already pending.
  int add_pending(uint32_t serial, gep_response_context* context);
  void remove_pending(uint32_t serial);
  usys_smartptr<gep_response_context> take_pending(uint32_t serial);
  // Drops every pending request and cancels its time-out; nothing is reported.
  void clear_pending();
  size_t pending_count();

  // The request road after encoding: compresses, writes the header with a new serial, adds the
  // pending entry, queues the block on the context's connection and arms the answer time-out.
  // `block` holds header room + `body_length` encoded bytes. 0 or the failing step's code.
  int post_request_block(const usys_data_block_ptr& block, int32_t body_length, uint16_t msg_type,
                         uint16_t ie_count, uint16_t compress_request,
                         gep_response_context* context);
  // The answer road after encoding: the context's answer address and serial; 0, -1 when the
  // connection refuses the block, or the failing step's code.
  int post_answer_block(const usys_data_block_ptr& block, int32_t body_length, uint16_t msg_type,
                        uint16_t ie_count, gep_request_context* context);

  // Decompression of a received message by its header's flag; `*out` holds the header and the
  // uncompressed body (maybe `message` itself).
  static int decompress_block(const gep_header& header, const usys_data_block_ptr& message,
                              usys_data_block_ptr* out);

  uint32_t session_id() const { return session_id_; }
  // Takes the next serial of the session (also for a message that expects no answer).
  uint32_t take_serial() { return ++serial_; }
  uint16_t compress_preference() const { return compress_; }

 protected:
  // Hands one checked message on: an answer to its pending request, a request to a new context.
  int proc_data_block(const gep_header& header, usys_data_block_ptr& body, int decompress_result,
                      gep_transceiver_tcp* transceiver);

 private:
  const uint32_t session_id_;
  std::atomic<uint32_t> serial_{0};
  uint16_t compress_ = GEP_COMPRESS_AUTO;
  std::mutex pending_lock_;
  std::map<uint32_t, usys_smartptr<gep_response_context>> pending_;
};
