// Instantiates the body operations of the room and platform records.
#include "kycom/msg/gep_body_codec.h"
#include "kycom/msg/gep_body_ops.h"
#include "kycom/msg/gep_msg_bodies.h"

// Each number here becomes one set of decode, encode, size and element count functions for
// gep_msg_N, built from that record's body description. A number also listed in another
// instantiating .cc file would define the same functions twice and break linking.
#define GEP_ROOM_RECORDS(X)                                                                    \
  X(256) X(257) X(258) X(259) X(260) X(261) X(262) X(264) X(266) X(270) X(272) X(273) X(274)   \
  X(276) X(278) X(279) X(280) X(282) X(284) X(285) X(286) X(287) X(290) X(292) X(296) X(298)   \
  X(300) X(302) X(303) X(305) X(306) X(307) X(308) X(310) X(312) X(314) X(315) X(316) X(317)   \
  X(322) X(324) X(326) X(328) X(329) X(330) X(332) X(334) X(335) X(336) X(337) X(338) X(339)   \
  X(340) X(341) X(342) X(1280) X(1281) X(1282) X(1284) X(1286) X(1290)

#define GEP_DEFINE(N) GEP_DEFINE_BODY_OPS(gep_msg_##N)
GEP_ROOM_RECORDS(GEP_DEFINE)
