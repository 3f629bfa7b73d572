// Structured element values shared by the payload records (gep_msg_<N>): the values of the record
// element kinds and the items of the lists carried inside them.
//
// Plain value types: every field starts at zero or empty, copies are deep, and a record owns all
// its strings and vectors. Texts are UTF-16 in memory (UTF-8 with a length prefix on the wire);
// text limits count UTF-16 code units. A "16-byte" field is a byte vector that must hold exactly
// 16 bytes to be written. Field order is wire order; the codec (gep_body_codec.cc) walks the
// fields in this order, so do not reorder them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using gep_bytes = std::vector<uint8_t>;
using gep_text = std::u16string;

// Inside the lobby's client and server records.
struct gep_version {
  uint8_t major = 0;
  uint8_t minor = 0;
  uint16_t revision = 0;
  uint16_t build = 0;

  bool operator==(const gep_version&) const = default;
};

// IE_0104: a server address. Also embedded without tag in several other records.
struct gep_addr_record {
  uint8_t status = 0;  // server state byte (255 marks a failed server on the client side)
  uint8_t id = 0;
  uint16_t port = 0;
  gep_text addr;  // at most 64

  bool operator==(const gep_addr_record&) const = default;
};

// IE_0100: the client's identity in the hello request.
struct gep_client_info {
  gep_text my_userid;   // at most 64
  gep_text machine_id;  // at most 64
  gep_version version;
  gep_addr_record address;

  bool operator==(const gep_client_info&) const = default;
};

// IE_0101: the server's hello answer.
struct gep_server_hello {
  gep_version version;
  gep_bytes server_id;          // 16 bytes
  gep_bytes server_session_id;  // 16 bytes
  uint8_t value1 = 0;
  gep_bytes encrypt_seed;  // 16 bytes
  gep_addr_record address;
  gep_text ie_update_url;  // at most 254

  bool operator==(const gep_server_hello&) const = default;
};

// IE_0103 (read in login answers) and IE_0109 (written in the profile update).
struct gep_user_profile {
  int64_t user_id = 0;
  gep_bytes sid;  // exactly 16 to be written
  gep_text userid;
  gep_text nick;
  uint32_t level_value = 0;
  uint16_t value1 = 0;
  uint16_t value2 = 0;
  uint8_t value3 = 0;
  uint16_t value4 = 0;
  uint8_t value5 = 0;
  uint8_t value6 = 0;
  uint8_t value7 = 0;
  uint8_t value8 = 0;
  uint16_t value9 = 0;
  uint8_t value10 = 0;
  uint8_t value11 = 0;
  int64_t value12 = 0;
  gep_text state;
  gep_text province;
  gep_text city;
  int64_t value13 = 0;
  int64_t value14 = 0;
  gep_text sign;
  gep_text memo;
  gep_text randstr;

  bool operator==(const gep_user_profile&) const = default;
};

// IE_010B: profile details of the profile update.
struct gep_user_detail {
  uint8_t value1 = 0;
  gep_text mobile;  // at most 32
  gep_text email;
  uint8_t value2 = 0;
  uint8_t value3 = 0;
  uint8_t value4 = 0;
  uint8_t value5 = 0;
  gep_text career;
  gep_text school;
  gep_text homepage;
  gep_text describe;
  gep_text reservstr;

  bool operator==(const gep_user_detail&) const = default;
};

// IE_UALOGIN: the account logged in elsewhere.
struct gep_login_info {
  int64_t value1 = 0;
  gep_bytes sid;       // 16 bytes
  gep_bytes serverid;  // 16 bytes
  gep_text text1;
  int64_t value2 = 0;
  int64_t value3 = 0;
  int64_t value4 = 0;
  gep_text text2;

  bool operator==(const gep_login_info&) const = default;
};

// Item of the IE_001E list.
struct gep_lookup_item {
  int64_t value1 = 0;
  gep_text text1;
  gep_text text2;
  uint32_t value2 = 0;
  uint8_t value3 = 0;

  bool operator==(const gep_lookup_item&) const = default;
};

// Post of the IE_KTV_POST list and of the room records.
struct gep_post_item {
  uint32_t type = 0;
  int64_t user_id = 0;
  uint32_t value1 = 0;
  int64_t value2 = 0;
  int64_t value3 = 0;
  uint32_t value4 = 0;
  gep_text kadmessage;  // at most 2048

  bool operator==(const gep_post_item&) const = default;
};

// Fields 1 to 10 of a room record (IE_0207); alone in the count tree's leaves.
struct gep_room_head {
  int64_t room_id = 0;
  gep_text text;
  uint32_t value1 = 0;
  int64_t value2 = 0;
  int64_t value3 = 0;
  int64_t value4 = 0;
  uint8_t value5 = 0;
  gep_text rpasswd;  // at most 64
  uint32_t value6 = 0;
  uint32_t value7 = 0;

  bool operator==(const gep_room_head&) const = default;
};

// IE_0207: a room.
struct gep_room_record : gep_room_head {
  std::vector<gep_post_item> posts;

  bool operator==(const gep_room_record&) const = default;
};

// IE_0106: a free name/value setting.
struct gep_name_value {
  gep_text name;   // at most 254
  gep_text value;  // at most 8192

  bool operator==(const gep_name_value&) const = default;
};

// IE_020C: a room's details in the room login answer.
struct gep_room_detail : gep_room_head {
  uint8_t value8 = 0;
  uint8_t value9 = 0;
  gep_text text2;
  std::vector<gep_post_item> posts;
  std::vector<gep_name_value> extensions;  // whole IE_0106 elements inside this value
  gep_text trailer;

  bool operator==(const gep_room_detail&) const = default;
};

// IE_010C and its inner records.
struct gep_count_leaf {
  uint32_t id = 0;
  gep_text text1;
  gep_text text2;
  gep_text text3;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  gep_addr_record address;
  std::vector<gep_room_head> rooms;

  bool operator==(const gep_count_leaf&) const = default;
};

struct gep_count_node {
  uint32_t id = 0;
  gep_text text1;
  gep_text text2;
  gep_text text3;
  uint32_t count = 0;
  uint32_t value1 = 0;
  std::vector<gep_count_leaf> leaves;

  bool operator==(const gep_count_node&) const = default;
};

struct gep_count_group {
  gep_text text1;
  gep_text text2;
  gep_text text3;
  uint32_t value1 = 0;
  std::vector<gep_count_node> nodes;

  bool operator==(const gep_count_group&) const = default;
};

// IE_010E: a three-level directory tree.
struct gep_dir_entry {
  uint32_t id = 0;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  gep_text name;
  gep_text desc;
  gep_text url;
  gep_text icon;
  gep_text text;
  uint32_t value3 = 0;
  gep_addr_record address;
  uint32_t value4 = 0;

  bool operator==(const gep_dir_entry&) const = default;
};

struct gep_dir_branch {
  gep_dir_entry entry;
  std::vector<gep_dir_entry> children;

  bool operator==(const gep_dir_branch&) const = default;
};

struct gep_dir_tree {
  gep_dir_entry entry;
  std::vector<gep_dir_branch> branches;

  bool operator==(const gep_dir_tree&) const = default;
};

// IE_010F.
struct gep_name_id {
  gep_text name;  // at most 254
  int64_t id = 0;

  bool operator==(const gep_name_id&) const = default;
};

// IE_0080 and its items.
struct gep_site_item {
  uint32_t key = 0;
  gep_text value;

  bool operator==(const gep_site_item&) const = default;
};

struct gep_site_record {
  gep_text text1;
  gep_text text2;
  std::vector<gep_site_item> items;

  bool operator==(const gep_site_record&) const = default;
};

// IE_0105: a media relay.
struct gep_relay_record {
  uint8_t value1 = 0;
  uint8_t value2 = 0;
  uint8_t value3 = 0;
  uint8_t value4 = 0;
  gep_addr_record relay;
  gep_bytes guid;  // at most 16

  bool operator==(const gep_relay_record&) const = default;
};

// IE_0501: a platform relay (an IE_0105 value followed by one more field).
struct gep_platform_relay : gep_relay_record {
  int64_t value5 = 0;

  bool operator==(const gep_platform_relay&) const = default;
};

// IE_0107 (video) and IE_0108 (audio) capture parameters.
struct gep_format_record {
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  uint32_t value3 = 0;
  uint32_t value4 = 0;
  uint32_t value5 = 0;
  uint32_t value6 = 0;

  bool operator==(const gep_format_record&) const = default;
};

// IE_001D.
struct gep_entry_record {
  uint32_t value1 = 0;
  gep_text type;  // at most 64
  gep_text id;    // at most 64
  gep_text name;  // at most 64
  gep_text url;   // at most 254
  gep_text desc;  // at most 254

  bool operator==(const gep_entry_record&) const = default;
};

// IE_010A: one user (fields 1 to 11 of a room user).
struct gep_user_spec {
  int64_t id = 0;
  gep_text nick;  // at most 64
  uint32_t level_value = 0;
  int64_t value1 = 0;
  int64_t value2 = 0;
  uint32_t value3 = 0;
  gep_text ipaddr;  // at most 64
  uint16_t value4 = 0;
  uint8_t value5 = 0;
  uint8_t value6 = 0;
  uint32_t value7 = 0;

  bool operator==(const gep_user_spec&) const = default;
};

struct gep_user_extra {
  uint32_t value1 = 0;
  gep_text text1;
  uint32_t value2 = 0;
  gep_text text2;
  uint32_t value3 = 0;
  uint8_t value4 = 0;

  bool operator==(const gep_user_extra&) const = default;
};

struct gep_user_title {
  int64_t value1 = 0;
  gep_text title;  // at most 254
  uint32_t value2 = 0;
  uint32_t value3 = 0;

  bool operator==(const gep_user_title&) const = default;
};

// Item of the IE_0201 user lists: the IE_010A fields and more.
struct gep_room_user : gep_user_spec {
  uint32_t role_value = 0;
  uint32_t flags = 0;
  uint8_t value8 = 0;
  uint8_t value9 = 0;
  int64_t value10 = 0;
  std::vector<gep_user_extra> extras;
  std::vector<gep_user_title> titles;

  bool operator==(const gep_room_user&) const = default;
};

// IE_0202: room and platform login credentials. The three 16-byte fields are secrets handed
// over by the lobby; the codec copies them as opaque bytes.
struct gep_room_credentials {
  int64_t user_id = 0;
  int64_t room_id = 0;
  gep_bytes sessionid;     // exactly 16
  gep_bytes srvsessionid;  // exactly 16
  gep_bytes rpasswd;       // exactly 16
  uint8_t value1 = 0;
  uint8_t value2 = 0;
  uint8_t value3 = 0;
  uint32_t value4 = 0;
  gep_addr_record server;

  bool operator==(const gep_room_credentials&) const = default;
};

// IE_KTV_UPDATEUSER.
struct gep_update_user {
  int64_t user_id = 0;
  int64_t value1 = 0;
  gep_text nick;  // at most 64
  uint32_t value2 = 0;
  uint32_t value3 = 0;

  bool operator==(const gep_update_user&) const = default;
};

// IE_KTV_WINDOW.
struct gep_window_record {
  int64_t user_id = 0;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  uint32_t flags = 0;

  bool operator==(const gep_window_record&) const = default;
};

// IE_020A: a mic slot.
struct gep_slot_record {
  int64_t user_id = 0;
  uint32_t value1 = 0;
  uint32_t mic_type = 0;
  uint16_t value2 = 0;
  uint8_t value3 = 0;
  uint8_t value4 = 0;
  uint32_t value5 = 0;

  bool operator==(const gep_slot_record&) const = default;
};

// IE_0210.
struct gep_slot_link {
  int64_t value1 = 0;
  uint32_t value2 = 0;
  int64_t value3 = 0;

  bool operator==(const gep_slot_link&) const = default;
};

// IE_KTV_FORCEENTERROOM.
struct gep_force_enter {
  int64_t value1 = 0;
  int64_t value2 = 0;
  int64_t value3 = 0;
  int64_t value4 = 0;
  gep_text text;

  bool operator==(const gep_force_enter&) const = default;
};

// IE_020E: a song.
struct gep_song_record {
  int64_t value1 = 0;
  gep_text songname;  // at most 64
  gep_text text;

  bool operator==(const gep_song_record&) const = default;
};

// IE_KTV_NETSTATUS.
struct gep_netstatus {
  int64_t user_id = 0;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  uint32_t value3 = 0;
  uint32_t value4 = 0;
  gep_text up_mss_srv;    // at most 64
  gep_text down_mss_srv;  // at most 64

  bool operator==(const gep_netstatus&) const = default;
};

// IE_KTV_KTV_GAME.
struct gep_game_record {
  int64_t value1 = 0;
  int64_t value2 = 0;
  gep_text gameid;  // at most 64
  uint32_t value3 = 0;

  bool operator==(const gep_game_record&) const = default;
};

// IE_0500: a platform room.
struct gep_platform_room {
  int64_t value1 = 0;
  uint32_t value2 = 0;
  uint32_t value3 = 0;
  uint32_t value4 = 0;
  uint32_t value5 = 0;
  int64_t value6 = 0;
  gep_text text;
  uint32_t value7 = 0;
  uint32_t value8 = 0;

  bool operator==(const gep_platform_room&) const = default;
};

// IE_KTV_MESSAGE: a chat line.
struct gep_chat_message {
  int64_t user_id = 0;
  int64_t target_id = 0;  // 0 for everyone
  uint32_t value1 = 0;
  uint32_t mode = 0;
  gep_text srcnick;  // at most 64
  gep_text message;  // at most 4096

  bool operator==(const gep_chat_message&) const = default;
};

// IE_010D.
struct gep_chat_item {
  int64_t value1 = 0;
  gep_text text;
  int64_t value2 = 0;

  bool operator==(const gep_chat_item&) const = default;
};

// IE_KTV_PROP: a gift.
struct gep_prop_record {
  uint32_t value1 = 0;
  int64_t user_id = 0;
  int64_t target_id = 0;
  uint32_t prop_id = 0;
  uint32_t serial = 0;
  uint32_t count = 0;
  uint32_t total = 0;
  int64_t value2 = 0;
  int64_t value3 = 0;
  uint32_t value4 = 0;
  gep_text send_nick;  // at most 64
  gep_text message;    // at most 2048

  bool operator==(const gep_prop_record&) const = default;
};

// IE_KTV_SETROOM.
struct gep_setroom_record {
  gep_text text;
  gep_text rpasswd;  // at most 64
  uint32_t value1 = 0;

  bool operator==(const gep_setroom_record&) const = default;
};

// IE_020B.
struct gep_room_option {
  gep_text text;
  gep_text rpasswd;  // at most 64
  uint32_t value1 = 0;
  uint8_t value2 = 0;
  uint8_t value3 = 0;

  bool operator==(const gep_room_option&) const = default;
};

// IE_020F.
struct gep_record_020f {
  int64_t value1 = 0;
  uint32_t value2 = 0;
  uint32_t value3 = 0;

  bool operator==(const gep_record_020f&) const = default;
};

// IE_0213.
struct gep_record_0213 {
  gep_text text1;
  gep_text text2;
  gep_text text3;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  uint32_t value3 = 0;
  gep_text text4;
  gep_text text5;

  bool operator==(const gep_record_0213&) const = default;
};
