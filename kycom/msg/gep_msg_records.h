// Payload records: the in-memory form of one message body, one record per message type, named
// gep_msg_<N> after the lowest type that carries it (gep_msg_type_table.h says which record each
// type uses). Field order is element order on the wire.
//
// Field multiplicity: a scalar or structure field is a single element that must be present; a
// vector field is a run of zero or more consecutive elements of one kind; the fields named ie_spec,
// ie_heart_time, ie_nego_res, ie_basic and ie_detail hold at most one item; ie_reserve and the
// byte_values of gep_msg_286 are written as one one-byte element per byte.
//
// Records are plain value types: zero/empty when constructed, deep copies, owning everything.
// The library lends a record to the message callback only for the duration of the call.
#pragma once

#include "kycom/msg/gep_sub_records.h"

// No elements: types 0, 28, 34, 44, 65534.
struct gep_msg_empty {
  bool operator==(const gep_msg_empty&) const = default;
};

// Result only: the 25 result-only answers and the answer 271 that the client sends.
struct gep_msg_result {
  int32_t result = 0;

  bool operator==(const gep_msg_result&) const = default;
};

// ---- Lobby and site -------------------------------------------------------------------------

struct gep_msg_16 {  // hello
  gep_client_info client_info;
  gep_bytes ie_reserve;  // at most 1024 bytes

  bool operator==(const gep_msg_16&) const = default;
};

struct gep_msg_17 {  // hello answer
  int32_t result = 0;
  std::vector<gep_addr_record> servers;
  std::vector<gep_server_hello> ie_nego_res;  // at most one
  std::vector<gep_name_value> extensions;

  bool operator==(const gep_msg_17&) const = default;
};

struct gep_msg_18 {  // login
  gep_text proof;
  std::vector<gep_text> texts;

  bool operator==(const gep_msg_18&) const = default;
};

struct gep_msg_19 {  // login answer (also type 21)
  int32_t result = 0;
  std::vector<gep_user_profile> users;
  std::vector<uint16_t> ie_heart_time;  // at most one

  bool operator==(const gep_msg_19&) const = default;
};

struct gep_msg_20 {
  gep_text text;

  bool operator==(const gep_msg_20&) const = default;
};

struct gep_msg_22 {  // password change: digests, never the passwords themselves
  gep_text old_passwd;
  gep_text new_passwd;

  bool operator==(const gep_msg_22&) const = default;
};

struct gep_msg_24 {  // profile update
  std::vector<gep_user_profile> ie_basic;  // at most one, written as IE_0109
  std::vector<gep_user_detail> ie_detail;  // at most one

  bool operator==(const gep_msg_24&) const = default;
};

struct gep_msg_26 {
  std::vector<gep_bytes> blobs;

  bool operator==(const gep_msg_26&) const = default;
};

struct gep_msg_29 {  // keep-alive answer
  int32_t result = 0;
  uint32_t server_time = 0;
  std::vector<gep_count_group> groups;
  std::vector<gep_dir_tree> directories;

  bool operator==(const gep_msg_29&) const = default;
};

struct gep_msg_32 {  // logged in elsewhere
  gep_login_info login;

  bool operator==(const gep_msg_32&) const = default;
};

struct gep_msg_35 {
  int32_t result = 0;
  std::vector<gep_entry_record> entries;

  bool operator==(const gep_msg_35&) const = default;
};

struct gep_msg_36 {
  int64_t value1 = 0;
  std::vector<gep_text> texts;

  bool operator==(const gep_msg_36&) const = default;
};

struct gep_msg_37 {
  int32_t result = 0;
  std::vector<std::vector<gep_lookup_item>> lookups;

  bool operator==(const gep_msg_37&) const = default;
};

struct gep_msg_38 {
  uint32_t value1 = 0;

  bool operator==(const gep_msg_38&) const = default;
};

struct gep_msg_39 {
  int32_t result = 0;
  std::vector<gep_dir_tree> directories;

  bool operator==(const gep_msg_39&) const = default;
};

struct gep_msg_40 {
  std::vector<gep_text> texts;

  bool operator==(const gep_msg_40&) const = default;
};

struct gep_msg_41 {
  int32_t result = 0;
  std::vector<gep_name_id> name_ids;

  bool operator==(const gep_msg_41&) const = default;
};

struct gep_msg_42 {
  std::vector<gep_name_value> extensions;

  bool operator==(const gep_msg_42&) const = default;
};

struct gep_msg_45 {  // also type 333
  int32_t result = 0;
  std::vector<gep_name_value> extensions;

  bool operator==(const gep_msg_45&) const = default;
};

struct gep_msg_128 {  // site query
  uint32_t value1 = 0;
  gep_text series;
  gep_text site;

  bool operator==(const gep_msg_128&) const = default;
};

struct gep_msg_129 {  // site configuration
  int32_t result = 0;
  std::vector<gep_site_record> sites;
  std::vector<gep_addr_record> servers;

  bool operator==(const gep_msg_129&) const = default;
};

// ---- Room login, users and administration ---------------------------------------------------

struct gep_msg_256 {
  int64_t user_id = 0;

  bool operator==(const gep_msg_256&) const = default;
};

struct gep_msg_257 {
  int32_t result = 0;
  std::vector<gep_user_spec> ie_spec;  // at most one

  bool operator==(const gep_msg_257&) const = default;
};

struct gep_msg_258 {
  int64_t room_id = 0;

  bool operator==(const gep_msg_258&) const = default;
};

struct gep_msg_259 {
  int32_t result = 0;
  std::vector<gep_text> texts;
  std::vector<gep_addr_record> servers;
  std::vector<gep_room_record> rooms;

  bool operator==(const gep_msg_259&) const = default;
};

struct gep_msg_260 {  // room login
  gep_room_credentials credentials;
  std::vector<gep_name_value> extensions;

  bool operator==(const gep_msg_260&) const = default;
};

struct gep_msg_261 {  // room login answer
  int32_t result = 0;
  std::vector<uint16_t> ie_heart_time;  // at most one
  std::vector<std::vector<gep_room_user>> user_lists;
  std::vector<gep_window_record> windows;
  std::vector<gep_room_record> rooms;
  std::vector<gep_name_value> extensions;
  std::vector<gep_entry_record> entries;
  std::vector<std::vector<int64_t>> id_lists;
  std::vector<gep_room_detail> room_details;
  std::vector<gep_slot_record> slots;
  std::vector<gep_song_record> songs;

  bool operator==(const gep_msg_261&) const = default;
};

struct gep_msg_262 {
  gep_update_user update;

  bool operator==(const gep_msg_262&) const = default;
};

struct gep_msg_264 {  // kick
  int64_t user_id = 0;
  int64_t actor_id = 0;
  uint32_t kind = 0;
  gep_text reason;

  bool operator==(const gep_msg_264&) const = default;
};

struct gep_msg_266 {  // also 268, 288, 294
  int64_t user_id = 0;
  int64_t actor_id = 0;
  uint32_t value1 = 0;
  uint32_t value2 = 0;

  bool operator==(const gep_msg_266&) const = default;
};

struct gep_msg_276 {  // enter and leave
  uint32_t event = 0;
  std::vector<std::vector<gep_room_user>> user_lists;

  bool operator==(const gep_msg_276&) const = default;
};

struct gep_msg_284 {
  std::vector<int64_t> room_ids;

  bool operator==(const gep_msg_284&) const = default;
};

struct gep_msg_285 {
  int32_t result = 0;
  std::vector<gep_room_record> rooms;
  std::vector<gep_entry_record> entries;

  bool operator==(const gep_msg_285&) const = default;
};

struct gep_msg_292 {  // room settings
  int64_t room_id = 0;
  gep_setroom_record setroom;
  std::vector<gep_room_option> room_options;

  bool operator==(const gep_msg_292&) const = default;
};

struct gep_msg_296 {  // keyed notification
  gep_text key;
  int64_t user_id = 0;
  gep_text value;

  bool operator==(const gep_msg_296&) const = default;
};

struct gep_msg_298 {  // user state
  uint8_t state = 0;
  int64_t user_id = 0;
  std::vector<std::vector<int64_t>> id_lists;

  bool operator==(const gep_msg_298&) const = default;
};

struct gep_msg_330 {  // user update
  gep_update_user update;
  int64_t value1 = 0;
  std::vector<uint32_t> values;
  std::vector<gep_name_value> extensions;

  bool operator==(const gep_msg_330&) const = default;
};

// ---- Room chat, gifts, mics and media -------------------------------------------------------

struct gep_msg_270 {  // upload relay request of the server
  std::vector<gep_relay_record> relays;
  std::vector<gep_format_record> video_formats;
  std::vector<gep_format_record> audio_formats;

  bool operator==(const gep_msg_270&) const = default;
};

struct gep_msg_272 {  // chat line
  gep_chat_message message;
  std::vector<gep_chat_item> items;
  std::vector<gep_name_value> extensions;

  bool operator==(const gep_msg_272&) const = default;
};

struct gep_msg_273 {  // also 275
  int32_t result = 0;
  std::vector<int64_t> ids;

  bool operator==(const gep_msg_273&) const = default;
};

struct gep_msg_274 {  // gift
  gep_prop_record prop;
  std::vector<gep_text> texts;
  std::vector<gep_bytes> blobs;

  bool operator==(const gep_msg_274&) const = default;
};

struct gep_msg_278 {  // mic start
  uint32_t slot = 0;
  gep_window_record window;
  int64_t user_id = 0;
  std::vector<gep_slot_record> slots;
  std::vector<gep_text> texts;
  std::vector<gep_slot_link> links;

  bool operator==(const gep_msg_278&) const = default;
};

struct gep_msg_279 {  // also 327, 343
  int32_t result = 0;
  std::vector<uint32_t> values;

  bool operator==(const gep_msg_279&) const = default;
};

struct gep_msg_280 {  // mic stop; also 304, 1288
  int64_t user_id = 0;
  int64_t actor_id = 0;

  bool operator==(const gep_msg_280&) const = default;
};

struct gep_msg_282 {  // posts
  std::vector<gep_post_item> posts;  // one IE_KTV_POST element

  bool operator==(const gep_msg_282&) const = default;
};

// Both byte vectors go out as one-byte elements of the same kind, so on the wire they are one
// run: a decoded record holds every byte in byte_values.
struct gep_msg_286 {  // media slot request
  gep_addr_record server;
  gep_bytes byte_values;
  gep_bytes ie_reserve;  // at most 1024 bytes

  bool operator==(const gep_msg_286&) const = default;
};

struct gep_msg_287 {  // media slot answer
  int32_t result = 0;
  std::vector<gep_relay_record> relays;
  std::vector<gep_window_record> windows;
  std::vector<gep_slot_record> slots;
  gep_bytes byte_values;
  std::vector<gep_slot_link> links;

  bool operator==(const gep_msg_287&) const = default;
};

struct gep_msg_290 {
  int64_t value1 = 0;
  int64_t value2 = 0;
  uint32_t value3 = 0;

  bool operator==(const gep_msg_290&) const = default;
};

struct gep_msg_314 {  // seal
  int64_t user_id = 0;
  int64_t target_id = 0;
  uint8_t value1 = 0;
  uint32_t seal = 0;
  int64_t value2 = 0;
  gep_text text;

  bool operator==(const gep_msg_314&) const = default;
};

struct gep_msg_315 {
  int32_t result = 0;
  int64_t user_id = 0;
  int64_t target_id = 0;
  uint8_t value1 = 0;
  uint32_t seal = 0;

  bool operator==(const gep_msg_315&) const = default;
};

// relays and relays2 are consecutive runs of the same kind: on the wire they are one run, and a
// decoded record holds every relay in relays (relays2 stays empty).
struct gep_msg_326 {  // mic slot list
  uint32_t value1 = 0;
  int64_t value2 = 0;
  int64_t value3 = 0;
  std::vector<gep_slot_record> slots;
  std::vector<gep_text> texts;
  std::vector<gep_relay_record> relays;
  std::vector<gep_relay_record> relays2;
  std::vector<gep_format_record> video_formats;
  std::vector<gep_format_record> audio_formats;

  bool operator==(const gep_msg_326&) const = default;
};

struct gep_msg_342 {  // mic slot change
  uint32_t slot = 0;
  int64_t user_id = 0;
  std::vector<gep_slot_record> slots;
  std::vector<gep_text> texts;
  std::vector<gep_slot_link> links;

  bool operator==(const gep_msg_342&) const = default;
};

// ---- Songs, games, network status and further room messages ---------------------------------

struct gep_msg_300 {
  int64_t user_id = 0;
  uint32_t value1 = 0;

  bool operator==(const gep_msg_300&) const = default;
};

struct gep_msg_302 {
  gep_force_enter entry;

  bool operator==(const gep_msg_302&) const = default;
};

struct gep_msg_303 {
  int32_t result = 0;
  gep_force_enter entry;

  bool operator==(const gep_msg_303&) const = default;
};

struct gep_msg_305 {
  int32_t result = 0;
  int64_t value1 = 0;
  std::vector<gep_song_record> songs;

  bool operator==(const gep_msg_305&) const = default;
};

struct gep_msg_306 {
  int64_t value1 = 0;
  uint8_t value2 = 0;
  int64_t value3 = 0;
  gep_text text;

  bool operator==(const gep_msg_306&) const = default;
};

struct gep_msg_307 {
  int32_t result = 0;
  int64_t value1 = 0;
  uint8_t value2 = 0;
  int64_t value3 = 0;
  gep_text text;

  bool operator==(const gep_msg_307&) const = default;
};

struct gep_msg_308 {
  int64_t value1 = 0;
  gep_text text;
  int64_t value2 = 0;

  bool operator==(const gep_msg_308&) const = default;
};

struct gep_msg_310 {
  int64_t value1 = 0;
  gep_text text;

  bool operator==(const gep_msg_310&) const = default;
};

struct gep_msg_312 {
  int64_t value1 = 0;
  gep_text text;
  std::vector<gep_song_record> songs;

  bool operator==(const gep_msg_312&) const = default;
};

struct gep_msg_316 {  // also 320
  int64_t value1 = 0;
  int64_t value2 = 0;
  std::vector<gep_text> texts;

  bool operator==(const gep_msg_316&) const = default;
};

struct gep_msg_317 {  // 317, 318, 319, 321
  int32_t result = 0;
  int64_t value1 = 0;
  int64_t value2 = 0;
  std::vector<gep_text> texts;

  bool operator==(const gep_msg_317&) const = default;
};

struct gep_msg_322 {
  int64_t value1 = 0;
  int64_t value2 = 0;
  uint32_t value3 = 0;
  uint32_t value4 = 0;
  std::vector<gep_text> texts;

  bool operator==(const gep_msg_322&) const = default;
};

struct gep_msg_324 {
  int64_t value1 = 0;
  int64_t value2 = 0;
  uint32_t value3 = 0;
  std::vector<gep_text> texts;

  bool operator==(const gep_msg_324&) const = default;
};

struct gep_msg_328 {
  int64_t value1 = 0;

  bool operator==(const gep_msg_328&) const = default;
};

struct gep_msg_329 {
  int32_t result = 0;
  int64_t value1 = 0;
  std::vector<gep_record_020f> items;

  bool operator==(const gep_msg_329&) const = default;
};

struct gep_msg_332 {
  gep_netstatus netstatus;
  std::vector<gep_name_value> extensions;

  bool operator==(const gep_msg_332&) const = default;
};

struct gep_msg_334 {
  int64_t value1 = 0;
  std::vector<gep_name_value> extensions;

  bool operator==(const gep_msg_334&) const = default;
};

struct gep_msg_335 {
  int32_t result = 0;
  gep_netstatus netstatus;
  std::vector<gep_name_value> extensions;

  bool operator==(const gep_msg_335&) const = default;
};

struct gep_msg_336 {
  gep_game_record game;
  std::vector<gep_name_value> extensions;

  bool operator==(const gep_msg_336&) const = default;
};

struct gep_msg_337 {
  int32_t result = 0;
  gep_game_record game;

  bool operator==(const gep_msg_337&) const = default;
};

struct gep_msg_338 {
  gep_game_record game;
  uint32_t value1 = 0;
  std::vector<gep_name_value> extensions;

  bool operator==(const gep_msg_338&) const = default;
};

struct gep_msg_339 {
  int32_t result = 0;
  gep_game_record game;
  uint32_t value1 = 0;
  std::vector<gep_name_value> extensions;

  bool operator==(const gep_msg_339&) const = default;
};

struct gep_msg_340 {
  std::vector<gep_name_value> extensions;

  bool operator==(const gep_msg_340&) const = default;
};

struct gep_msg_341 {
  int32_t result = 0;
  std::vector<gep_record_0213> items;

  bool operator==(const gep_msg_341&) const = default;
};

// ---- Platform -------------------------------------------------------------------------------

struct gep_msg_1280 {  // platform login
  gep_room_credentials credentials;
  int64_t value1 = 0;
  gep_bytes blob;
  uint32_t value2 = 0;
  std::vector<gep_name_value> extensions;

  bool operator==(const gep_msg_1280&) const = default;
};

struct gep_msg_1281 {
  int32_t result = 0;
  std::vector<uint16_t> ie_heart_time;  // at most one
  std::vector<gep_entry_record> entries;
  std::vector<gep_platform_room> rooms;

  bool operator==(const gep_msg_1281&) const = default;
};

struct gep_msg_1282 {
  uint32_t value1 = 0;
  std::vector<gep_platform_room> rooms;

  bool operator==(const gep_msg_1282&) const = default;
};

struct gep_msg_1284 {
  int32_t result = 0;
  std::vector<gep_platform_relay> relays;

  bool operator==(const gep_msg_1284&) const = default;
};

struct gep_msg_1286 {
  int64_t value1 = 0;
  uint32_t value2 = 0;
  int64_t value3 = 0;
  gep_text text;

  bool operator==(const gep_msg_1286&) const = default;
};

struct gep_msg_1290 {
  std::vector<int64_t> ids;
  std::vector<gep_name_value> extensions;

  bool operator==(const gep_msg_1290&) const = default;
};
