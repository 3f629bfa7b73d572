/*
 * Builds and copies the addressing record of a request. Headers made from ids alone get all-zero
 * sids, so no byte of them is left uninitialised.
 */
#include <cstring>

#include "kycom/kycom.h"

kycom_context_header::kycom_context_header(int64_t peer, int64_t self, int32_t request)
    : request_id(request), peer_id(peer), self_id(self) {
  std::memset(peer_sid, 0, sizeof(peer_sid));
  std::memset(self_sid, 0, sizeof(self_sid));
}

kycom_context_header::kycom_context_header(const uint8_t (&peer_s)[16],
                                           const uint8_t (&self_s)[16], int64_t peer,
                                           int64_t self, int32_t request)
    : request_id(request), peer_id(peer), self_id(self) {
  std::memcpy(peer_sid, peer_s, sizeof(peer_sid));
  std::memcpy(self_sid, self_s, sizeof(self_sid));
}

// Copying goes through the assignment below, so a new field has to be added to one copy list only.
kycom_context_header::kycom_context_header(const kycom_context_header& o) { *this = o; }

kycom_context_header& kycom_context_header::operator=(const kycom_context_header& o) {
  request_id = o.request_id;
  peer_id = o.peer_id;
  self_id = o.self_id;
  // memmove, unlike memcpy, allows source and target to be the same, as in a self-assignment.
  std::memmove(peer_sid, o.peer_sid, sizeof(peer_sid));
  std::memmove(self_sid, o.self_sid, sizeof(self_sid));
  return *this;
}
