// The client's side of one conversation with a lobby or room server.
//
// One `kycom` is one connection attempt. Create it with two callbacks, `connect`, send records
// with `send`, receive answers, server requests and connection events through the callbacks, and
// delete it to close. Both callbacks run on the connection's own reactor thread; they must not
// block and must copy what they keep (record and header are valid only during the call).
// REQUIRES: the object is not deleted from inside one of its own callbacks (that is refused with a
// log line; the object then stays open until deleted from another thread).
// `send` may be called from any thread. Results are plain integers: 0 success, -1 failure, or a
// gep result code (0x8102xxxx) / codec result of the failing step. Nothing is thrown.
#pragma once

#include <cstdint>

#include "kycom/kycom_export.h"

// Addressing record of one request. For a request sent with `kycom::send`: from self to peer.
// For a request or notification received from the server: the request as received (its
// destination in peer_*, its source in self_*, its serial in request_id); handing it back to
// `kycom::send` with the answer type answers that request. For an answer or a time-out: the
// request as it was sent, with its serial.
struct KYCOM_API kycom_context_header {
  int32_t request_id;
  int64_t peer_id;
  int64_t self_id;
  uint8_t peer_sid[16];
  uint8_t self_sid[16];

  kycom_context_header(int64_t peer_id = 0, int64_t self_id = 0, int32_t request_id = 0);
  kycom_context_header(const uint8_t (&peer_sid)[16], const uint8_t (&self_sid)[16],
                       int64_t peer_id, int64_t self_id, int32_t request_id);
  kycom_context_header(const kycom_context_header& other);
  kycom_context_header& operator=(const kycom_context_header& other);
};

constexpr int KYCOM_RESULT_OK = 0;
constexpr int KYCOM_RESULT_FAILED = -1;
constexpr int KYCOM_RESULT_TIMEOUT = -2;

constexpr int KYCOM_EVENT_CONNECTED = 1;
constexpr int KYCOM_EVENT_CLOSED = 2;

class kycom;

// (connection, user value, result, message type, record gep_msg_<N>, context value given to
// send for the request (null for server requests), header).
using kycom_message_callback = void (*)(kycom* com, void* user, int result, unsigned int type,
                                        const void* record, void* context,
                                        const kycom_context_header& header);
// (connection, user value, event, IPv4 address, port) in host byte order. CONNECTED carries the
// local address of the connection; CLOSED carries 0, 0.
using kycom_event_callback = void (*)(kycom* com, void* user, int event, uint32_t address,
                                      uint16_t port);

class KYCOM_API kycom {
 public:
  class Pimpl;

  kycom(kycom_message_callback on_message, kycom_event_callback on_event, void* user);
  ~kycom();
  kycom(const kycom&) = delete;
  kycom& operator=(const kycom&) = delete;

  // Starts a non-blocking connect; 0 when the attempt started (its outcome arrives as an
  // event), -1 otherwise (no event follows). A kycom connects once. A host name is looked up on
  // the connection's own thread, never the caller's: one not found arrives as CLOSED, and a
  // close while it is looked up does not wait for the resolver.
  int connect(const char16_t* host, uint16_t port);
  // Sends the record of `type` (even: a request, answered through the message callback with
  // `context`; odd: the answer to the server request that `header` describes). 0 when queued.
  int send(uint32_t type, const void* record, void* context, const kycom_context_header* header);

  // The library's own code and its tests reach the connection object through this.
  Pimpl* pimpl() const { return pimpl_; }

 private:
  Pimpl* pimpl_;  // holds one reference
};

// One-time start-up: opens "kycom.log" in the Documents folder when that file already exists.
KYCOM_API void kycom_init();
// Registers the URL scheme `scheme` so that it starts the calling program; machine wide or for
// the current user. False on any failure.
KYCOM_API bool kycom_bind(bool machine_wide, const char16_t* scheme);
// Standard base64 of `length` input bytes into `output` (not terminated). Returns the characters
// written, or -1 when they would not fit `capacity` (nothing is written then).
KYCOM_API int kycom_base64_encode(unsigned char* output, const unsigned char* input,
                                  uint32_t length, uint32_t capacity);
// Decodes base64 text (characters outside the alphabet are skipped, "=" ends the text) into
// `output`, followed by a zero byte. Returns the bytes decoded, or -1 for a group cut short or
// when the bytes and the terminating zero would not fit `capacity`.
KYCOM_API int kycom_base64_decode(const unsigned char* input, uint32_t length,
                                  unsigned char* output, uint32_t capacity);
