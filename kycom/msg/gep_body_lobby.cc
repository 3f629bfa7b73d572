// Instantiates the body operations of the lobby and site records and of the shared records.
#include "kycom/msg/gep_body_codec.h"
#include "kycom/msg/gep_body_ops.h"
#include "kycom/msg/gep_msg_bodies.h"

#define GEP_LOBBY_RECORDS(X) \
  X(empty) X(result) X(16) X(17) X(18) X(19) X(20) X(22) X(24) X(26) X(29) X(32) X(35) X(36) \
  X(37) X(38) X(39) X(40) X(41) X(42) X(45) X(128) X(129)

#define GEP_DEFINE(N) GEP_DEFINE_BODY_OPS(gep_msg_##N)
GEP_LOBBY_RECORDS(GEP_DEFINE)
