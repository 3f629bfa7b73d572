// Private to kycom/msg: the wire order of every structured value (sub-records and list items),
// one `fields(V&, T&)` per type, walked alike by ValueReader, ValueWriter, ValueSizer and the
// tests' fillers. A value visitor provides u8, u16, u32, i32, i64, fixed16(x, name, Fixed16),
// str(x, limit, name), bytes(x, limit, name), list(vec) and element_run<K>(vec).
// str(x, limit, name): limit 0 means none, a limit counts UTF-16 units, and the name is the one
// the limit text prints.
#pragma once

#include <cstdint>

#include "kycom/msg/gep_codec_base.h"

namespace gep_codec_detail {

// Spells out the byte layout of each value as a plain sequence of visitor calls. Nothing on the
// wire names a field, so the order and width of the calls are the format: moving one changes
// reader, writer and sizer together, and a local round trip still passes while a peer misreads
// everything after it. No overload checks for errors, because reader and writer ignore calls after
// their first failure. A visitor's list calls back into these overloads, found through the
// visitor's own namespace. References are non-const for the reader's sake; the writer and the
// sizer only read.
template <class V>
void fields(V& v, int64_t& x) {
  v.i64(x);
}

// Takes 1 + 1 + 2 + 2 = 6 bytes without padding, high byte first: a revision of 0x0102 travels as
// 01 02.
template <class V>
void fields(V& v, gep_version& r) {
  v.u8(r.major);
  v.u8(r.minor);
  v.u16(r.revision);
  v.u16(r.build);
}

template <class V>
void fields(V& v, gep_addr_record& r) {
  v.u8(r.status);
  v.u8(r.id);
  v.u16(r.port);
  // On reading, an over-long text is already stored in the record when the limit fails it, and the
  // fields after it keep their old values. On writing, the limit is tested before any byte of the
  // text goes out.
  v.str(r.addr, 64, "addr");
}

template <class V>
void fields(V& v, gep_client_info& r) {
  v.str(r.my_userid, 64, "my_userid");
  v.str(r.machine_id, 64, "machine_id");
  fields(v, r.version);
  fields(v, r.address);
}

template <class V>
void fields(V& v, gep_server_hello& r) {
  fields(v, r.version);
  // Travels as 16 raw bytes without a length prefix, so the writer refuses any other size, an
  // empty value included. The last argument only affects the text the writer prints on refusal;
  // the reader ignores it.
  v.fixed16(r.server_id, "server_id", Fixed16::kSplit);
  v.fixed16(r.server_session_id, "server_session_id", Fixed16::kSplit);
  v.u8(r.value1);
  v.fixed16(r.encrypt_seed, "encrypt_seed", Fixed16::kSplit);
  fields(v, r.address);
  v.str(r.ie_update_url, 254, "ie_update_url");
}

// Widths alternate between one and two bytes here (value9 is a u16 among u8 fields), so a wrong
// width shifts all that follows. With every string empty the record takes 75 bytes.
template <class V>
void fields(V& v, gep_user_profile& r) {
  v.i64(r.user_id);
  v.fixed16(r.sid, "sid", Fixed16::kExact);
  v.str(r.userid, 64, "userid");
  v.str(r.nick, 64, "nick");
  v.u32(r.level_value);
  v.u16(r.value1);
  v.u16(r.value2);
  v.u8(r.value3);
  v.u16(r.value4);
  v.u8(r.value5);
  v.u8(r.value6);
  v.u8(r.value7);
  v.u8(r.value8);
  v.u16(r.value9);
  v.u8(r.value10);
  v.u8(r.value11);
  v.i64(r.value12);
  v.str(r.state, 64, "state");
  v.str(r.province, 64, "province");
  v.str(r.city, 64, "city");
  v.i64(r.value13);
  v.i64(r.value14);
  v.str(r.sign, 254, "sign");
  v.str(r.memo, 254, "memo");
  v.str(r.randstr, 254, "randstr");
}

template <class V>
void fields(V& v, gep_user_detail& r) {
  v.u8(r.value1);
  v.str(r.mobile, 32, "mobile");
  v.str(r.email, 254, "email");
  v.u8(r.value2);
  v.u8(r.value3);
  v.u8(r.value4);
  v.u8(r.value5);
  v.str(r.career, 64, "career");
  v.str(r.school, 64, "school");
  v.str(r.homepage, 254, "homepage");
  v.str(r.describe, 254, "describe");
  v.str(r.reservstr, 254, "reservstr");
}

template <class V>
void fields(V& v, gep_login_info& r) {
  v.i64(r.value1);
  v.fixed16(r.sid, "sid", Fixed16::kSplit);
  v.fixed16(r.serverid, "serverid", Fixed16::kSplit);
  v.str(r.text1, 0, "text1");
  v.i64(r.value2);
  v.i64(r.value3);
  v.i64(r.value4);
  v.str(r.text2, 0, "text2");
}

template <class V>
void fields(V& v, gep_lookup_item& r) {
  v.i64(r.value1);
  v.str(r.text1, 0, "text1");
  v.str(r.text2, 0, "text2");
  v.u32(r.value2);
  v.u8(r.value3);
}

template <class V>
void fields(V& v, gep_post_item& r) {
  v.u32(r.type);
  v.i64(r.user_id);
  v.u32(r.value1);
  v.i64(r.value2);
  v.i64(r.value3);
  v.u32(r.value4);
  v.str(r.kadmessage, 2048, "kadmessage");
}

template <class V>
void fields(V& v, gep_room_head& r) {
  v.i64(r.room_id);
  v.str(r.text, 0, "text");
  v.u32(r.value1);
  v.i64(r.value2);
  v.i64(r.value3);
  v.i64(r.value4);
  v.u8(r.value5);
  v.str(r.rpasswd, 64, "rpasswd");
  v.u32(r.value6);
  v.u32(r.value7);
}

template <class V>
void fields(V& v, gep_room_record& r) {
  // The cast selects the overload for the base part. Without it the call would match this very
  // function and recurse without end. A field added to gep_room_head also shifts everything after
  // the head in gep_room_detail.
  fields(v, static_cast<gep_room_head&>(r));
  v.list(r.posts);
}

template <class V>
void fields(V& v, gep_name_value& r) {
  v.str(r.name, 254, "name");
  v.str(r.value, 8192, "value");
}

// The element kind of the name/value run inside a room detail (gep_element_kinds.h).
struct IE_0106;

template <class V>
void fields(V& v, gep_room_detail& r) {
  fields(v, static_cast<gep_room_head&>(r));
  v.u8(r.value8);
  v.u8(r.value9);
  v.str(r.text2, 0, "text2");
  v.list(r.posts);
  // The run carries no count, so reading goes on until read_element returns 0 for another kind or
  // fewer than 4 bytes are left. An empty trailer at the end of the body leaves just its 1-byte
  // prefix, which ends the run without trying another element. The template keyword is needed
  // because V is a template parameter; without it the angle bracket would parse as less-than.
  v.template element_run<IE_0106>(r.extensions);
  v.str(r.trailer, 0, "trailer");
}

template <class V>
void fields(V& v, gep_count_leaf& r) {
  v.u32(r.id);
  v.str(r.text1, 0, "text1");
  v.str(r.text2, 0, "text2");
  v.str(r.text3, 0, "text3");
  v.u32(r.value1);
  v.u32(r.value2);
  fields(v, r.address);
  v.list(r.rooms);
}

template <class V>
void fields(V& v, gep_count_node& r) {
  v.u32(r.id);
  v.str(r.text1, 0, "text1");
  v.str(r.text2, 0, "text2");
  v.str(r.text3, 0, "text3");
  // An ordinary number, separate from the prefix that v.list writes for leaves. Neither reading
  // nor writing compares the two, so whoever fills the record sets it.
  v.u32(r.count);
  v.u32(r.value1);
  v.list(r.leaves);
}

template <class V>
void fields(V& v, gep_count_group& r) {
  v.str(r.text1, 0, "text1");
  v.str(r.text2, 0, "text2");
  v.str(r.text3, 0, "text3");
  v.u32(r.value1);
  v.list(r.nodes);
}

template <class V>
void fields(V& v, gep_dir_entry& r) {
  v.u32(r.id);
  v.u32(r.value1);
  v.u32(r.value2);
  v.str(r.name, 254, "name");
  v.str(r.desc, 254, "desc");
  v.str(r.url, 254, "url");
  v.str(r.icon, 254, "icon");
  v.str(r.text, 0, "text");
  v.u32(r.value3);
  fields(v, r.address);
  v.u32(r.value4);
}

template <class V>
void fields(V& v, gep_dir_branch& r) {
  fields(v, r.entry);
  v.list(r.children);
}

template <class V>
void fields(V& v, gep_dir_tree& r) {
  fields(v, r.entry);
  v.list(r.branches);
}

template <class V>
void fields(V& v, gep_name_id& r) {
  v.str(r.name, 254, "name");
  v.i64(r.id);
}

template <class V>
void fields(V& v, gep_site_item& r) {
  v.u32(r.key);
  v.str(r.value, 0, "value");
}

template <class V>
void fields(V& v, gep_site_record& r) {
  v.str(r.text1, 0, "text1");
  v.str(r.text2, 0, "text2");
  v.list(r.items);
}

template <class V>
void fields(V& v, gep_relay_record& r) {
  v.u8(r.value1);
  v.u8(r.value2);
  v.u8(r.value3);
  v.u8(r.value4);
  fields(v, r.relay);
  // Unlike fixed16, this has a length prefix and 16 is only the upper bound: a full guid takes 1 +
  // 16 = 17 bytes and an empty one takes 1.
  v.bytes(r.guid, 16, "guid");
}

template <class V>
void fields(V& v, gep_platform_relay& r) {
  fields(v, static_cast<gep_relay_record&>(r));
  v.i64(r.value5);
}

// Fixed at 6 * 4 = 24 bytes, so a list of ten needs 240 bytes after its count or the reader
// refuses it before allocating.
template <class V>
void fields(V& v, gep_format_record& r) {
  v.u32(r.value1);
  v.u32(r.value2);
  v.u32(r.value3);
  v.u32(r.value4);
  v.u32(r.value5);
  v.u32(r.value6);
}

template <class V>
void fields(V& v, gep_entry_record& r) {
  v.u32(r.value1);
  v.str(r.type, 64, "type");
  v.str(r.id, 64, "id");
  v.str(r.name, 64, "name");
  v.str(r.url, 254, "url");
  v.str(r.desc, 254, "desc");
}

template <class V>
void fields(V& v, gep_user_spec& r) {
  v.i64(r.id);
  v.str(r.nick, 64, "nick");
  v.u32(r.level_value);
  v.i64(r.value1);
  v.i64(r.value2);
  v.u32(r.value3);
  v.str(r.ipaddr, 64, "ipaddr");
  v.u16(r.value4);
  v.u8(r.value5);
  v.u8(r.value6);
  v.u32(r.value7);
}

template <class V>
void fields(V& v, gep_user_extra& r) {
  v.u32(r.value1);
  v.str(r.text1, 0, "text1");
  v.u32(r.value2);
  v.str(r.text2, 0, "text2");
  v.u32(r.value3);
  v.u8(r.value4);
}

template <class V>
void fields(V& v, gep_user_title& r) {
  v.i64(r.value1);
  v.str(r.title, 254, "title");
  v.u32(r.value2);
  v.u32(r.value3);
}

// The smallest form is 42 bytes of gep_user_spec, 18 of own numbers and 1 for each empty list, 62
// in all; a count of 1,000 therefore needs at least 62,000 bytes behind it. The two lists carry no
// type, so their order alone tells extras from titles.
template <class V>
void fields(V& v, gep_room_user& r) {
  fields(v, static_cast<gep_user_spec&>(r));
  v.u32(r.role_value);
  v.u32(r.flags);
  v.u8(r.value8);
  v.u8(r.value9);
  v.i64(r.value10);
  v.list(r.extras);
  v.list(r.titles);
}

template <class V>
void fields(V& v, gep_room_credentials& r) {
  v.i64(r.user_id);
  v.i64(r.room_id);
  v.fixed16(r.sessionid, "sessionid", Fixed16::kExact);
  v.fixed16(r.srvsessionid, "srvsessionid", Fixed16::kExact);
  // Here rpasswd is 16 raw bytes, not the text of up to 64 units found in gep_room_head. The
  // caller must supply 16 bytes even when there is nothing to send, or the write fails.
  v.fixed16(r.rpasswd, "rpasswd", Fixed16::kExact);
  v.u8(r.value1);
  v.u8(r.value2);
  v.u8(r.value3);
  v.u32(r.value4);
  fields(v, r.server);
}

template <class V>
void fields(V& v, gep_update_user& r) {
  v.i64(r.user_id);
  v.i64(r.value1);
  v.str(r.nick, 64, "nick");
  v.u32(r.value2);
  v.u32(r.value3);
}

template <class V>
void fields(V& v, gep_window_record& r) {
  v.i64(r.user_id);
  v.u32(r.value1);
  v.u32(r.value2);
  v.u32(r.flags);
}

template <class V>
void fields(V& v, gep_slot_record& r) {
  v.i64(r.user_id);
  v.u32(r.value1);
  v.u32(r.mic_type);
  v.u16(r.value2);
  v.u8(r.value3);
  v.u8(r.value4);
  v.u32(r.value5);
}

// Takes 8 + 4 + 8 = 20 bytes, with value3 directly after value2, whereas the struct in memory is
// usually padded; the record cannot be copied as a block.
template <class V>
void fields(V& v, gep_slot_link& r) {
  v.i64(r.value1);
  v.u32(r.value2);
  v.i64(r.value3);
}

template <class V>
void fields(V& v, gep_force_enter& r) {
  v.i64(r.value1);
  v.i64(r.value2);
  v.i64(r.value3);
  v.i64(r.value4);
  v.str(r.text, 0, "text");
}

template <class V>
void fields(V& v, gep_song_record& r) {
  v.i64(r.value1);
  v.str(r.songname, 64, "songname");
  v.str(r.text, 0, "text");
}

template <class V>
void fields(V& v, gep_netstatus& r) {
  v.i64(r.user_id);
  v.u32(r.value1);
  v.u32(r.value2);
  v.u32(r.value3);
  v.u32(r.value4);
  v.str(r.up_mss_srv, 64, "up_mss_srv");
  v.str(r.down_mss_srv, 64, "down_mss_srv");
}

template <class V>
void fields(V& v, gep_game_record& r) {
  v.i64(r.value1);
  v.i64(r.value2);
  v.str(r.gameid, 64, "gameid");
  v.u32(r.value3);
}

template <class V>
void fields(V& v, gep_platform_room& r) {
  v.i64(r.value1);
  v.u32(r.value2);
  v.u32(r.value3);
  v.u32(r.value4);
  v.u32(r.value5);
  v.i64(r.value6);
  v.str(r.text, 0, "text");
  v.u32(r.value7);
  v.u32(r.value8);
}

template <class V>
void fields(V& v, gep_chat_message& r) {
  v.i64(r.user_id);
  v.i64(r.target_id);
  v.u32(r.value1);
  v.u32(r.mode);
  v.str(r.srcnick, 64, "srcnick");
  // The limit is not a byte count: 4,096 units of three-byte characters make 12,288 bytes of UTF-8
  // plus a 5-byte prefix. A character outside the basic plane uses up two units.
  v.str(r.message, 4096, "message");
}

template <class V>
void fields(V& v, gep_chat_item& r) {
  v.i64(r.value1);
  v.str(r.text, 0, "text");
  v.i64(r.value2);
}

template <class V>
void fields(V& v, gep_prop_record& r) {
  v.u32(r.value1);
  v.i64(r.user_id);
  v.i64(r.target_id);
  v.u32(r.prop_id);
  v.u32(r.serial);
  v.u32(r.count);
  v.u32(r.total);
  v.i64(r.value2);
  v.i64(r.value3);
  v.u32(r.value4);
  v.str(r.send_nick, 64, "send_nick");
  v.str(r.message, 2048, "message");
}

template <class V>
void fields(V& v, gep_setroom_record& r) {
  v.str(r.text, 0, "text");
  v.str(r.rpasswd, 64, "rpasswd");
  v.u32(r.value1);
}

// Begins with the same three fields as gep_setroom_record but shares no base with it, so a change
// to the common part has to be made in both.
template <class V>
void fields(V& v, gep_room_option& r) {
  v.str(r.text, 0, "text");
  v.str(r.rpasswd, 64, "rpasswd");
  v.u32(r.value1);
  v.u8(r.value2);
  v.u8(r.value3);
}

template <class V>
void fields(V& v, gep_record_020f& r) {
  v.i64(r.value1);
  v.u32(r.value2);
  v.u32(r.value3);
}

// Two texts follow the numbers, so even the numbers have no fixed offset; the smallest form is 5 *
// 1 + 3 * 4 = 17 bytes.
template <class V>
void fields(V& v, gep_record_0213& r) {
  v.str(r.text1, 0, "text1");
  v.str(r.text2, 0, "text2");
  v.str(r.text3, 0, "text3");
  v.u32(r.value1);
  v.u32(r.value2);
  v.u32(r.value3);
  v.str(r.text4, 0, "text4");
  v.str(r.text5, 0, "text5");
}

}  // namespace gep_codec_detail
