// The server's half of the record layer, for the test site and the tests: record-level sends and
// receives on top of gep_listener (a loopback gep peer). Part of kycom_core, never exported.
//
//   gep_server_send     a request or notification of the server (or a raw answer) with the
//                       given type, serial, address and compress flag;
//   gep_server_answer   the answer to a received request: its serial, its address swapped;
//   gep_server_decode   the record of a received message.
// The element count of the header is the record's. Threads: as gep_listener (any thread).
// These work on the listener's raw message queue; gep_server_session.h is the record-level
// server on the common receive road (decoded records, server requests with time-outs).
#pragma once

#include <cstdint>
#include <vector>

#include "kycom/gep/gep_listener.h"
#include "kycom/msg/gep_body_codec.h"

// Encodes a record's body; false when the record breaks a limit.
template <class R>
bool gep_server_encode(const R& record, std::vector<uint8_t>* body, uint16_t* ie_count) {
  const int32_t size = gep_body_size(record);
  if (size < 0) return false;
  body->assign(static_cast<size_t>(size), 0);
  if (size > 0 && gep_body_encode(size, body->data(), record) != size) return false;
  *ie_count = gep_body_ie_count(record);
  return true;
}

template <class R>
int gep_server_send(gep_listener& listener, int connection, uint16_t type, uint32_t serial,
                    const gep_address& address, const R& record, uint16_t compress_flag = 0) {
  std::vector<uint8_t> body;
  uint16_t ie_count = 0;
  if (!gep_server_encode(record, &body, &ie_count)) return -1;
  return listener.send_message(connection, type, serial, address, body, compress_flag, ie_count);
}

// Addressed back to the request's sender, with the request's serial; the type is the request's
// + 1 unless given.
template <class R>
int gep_server_answer(gep_listener& listener, const gep_listener::message& request,
                      const R& record, uint16_t compress_flag = 0, int type = -1) {
  gep_address address = gep_address_from_header(request.header);
  gep_header::swap_ends(address);
  const uint16_t answer_type =
      static_cast<uint16_t>(type < 0 ? request.header.msg_type + 1 : type);
  return gep_server_send(listener, request.connection, answer_type, request.header.serial,
                         address, record, compress_flag);
}

// The codec result (bytes consumed or a negative codec error).
template <class R>
int32_t gep_server_decode(const gep_listener::message& message, R& record) {
  return gep_body_decode(static_cast<int32_t>(message.body.size()), message.body.data(), record);
}
