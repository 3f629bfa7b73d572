// Private to kycom/msg: the body description of every payload record, in element order. A body
// visitor (gep_body_visitors.h) walks it; the instantiating .cc files and the codec tests
// include it.
#pragma once

#include "kycom/msg/gep_body_visitors.h"

namespace gep_codec_detail {

// Gives the element sequence of each payload record as a series of calls on a visitor b, with the
// overload picked by the record's type. The visitor supplies the action for each step, so one
// sequence can serve several operations. Elements carry a tag but no field name, so the order of
// the calls is the wire layout, and moving a line changes the format even when it still compiles.
// S stands for one element, RUN for a series of one kind and ONE for an element that may be
// absent. The macros rely on parameters named b and r.
#define S(K, f) b.template single<K>(r.f)
// The word template is needed because b has a dependent type; without it the < would parse as
// less-than. For a kind whose type is itself a vector, each element of the run carries its own
// list.
#define RUN(K, f) b.template repeated<K>(r.f)
// #f hands the visitor the field's name as text, so renaming such a field also changes that text.
// S and RUN pass no field name; K::name is there for messages.
#define ONE(K, f) b.template at_most_one<K>(r.f, #f)

// Lobby and site, and the shared records.

template <class B> void body(B&, gep_msg_empty&) {}
template <class B> void body(B& b, gep_msg_result& r) { S(IE_RESULT, result); }

template <class B> void body(B& b, gep_msg_16& r) {
  S(IE_0100, client_info);
  // ie_reserve has no kind in the element table, so its number and its name are passed by hand.
  b.byte_run(r.ie_reserve, 1024, "ie_reserve");
}
// Example: a result, two servers and one extension have the tags 0x0010, 0x0104, 0x0104, 0x0106.
// At ie_nego_res, read_element sees 0x0106 instead of 0x0101, returns 0 and consumes nothing, so
// the extensions step still finds its element.
template <class B> void body(B& b, gep_msg_17& r) {
  S(IE_RESULT, result);
  RUN(IE_0104, servers);
  ONE(IE_0101, ie_nego_res);
  RUN(IE_0106, extensions);
}
// Both fields use one kind, so position alone separates them: of the strings a, b, c, the first is
// proof and b and c are texts.
template <class B> void body(B& b, gep_msg_18& r) {
  S(IE_STRING254, proof);
  RUN(IE_STRING254, texts);
}
template <class B> void body(B& b, gep_msg_19& r) {
  S(IE_RESULT, result);
  RUN(IE_0103, users);
  // The heart time follows the users here but precedes the lists in gep_msg_261; the two orders
  // are not interchangeable.
  ONE(IE_0014, ie_heart_time);
}
template <class B> void body(B& b, gep_msg_20& r) { S(IE_STRING254, text); }
// The two strings have the same tag, so swapping these lines would exchange the passwords without
// any tag mismatch.
template <class B> void body(B& b, gep_msg_22& r) {
  S(IE_STRING254, old_passwd);
  S(IE_STRING254, new_passwd);
}
template <class B> void body(B& b, gep_msg_24& r) {
  // IE_0109 has the same value type as the IE_0103 used for users in gep_msg_19, but an element
  // tagged 0x0103 does not match here.
  ONE(IE_0109, ie_basic);
  ONE(IE_010B, ie_detail);
}
template <class B> void body(B& b, gep_msg_26& r) { RUN(IE_001A, blobs); }
template <class B> void body(B& b, gep_msg_29& r) {
  S(IE_RESULT, result);
  S(IE_ULONG, server_time);
  RUN(IE_010C, groups);
  RUN(IE_010E, directories);
}
template <class B> void body(B& b, gep_msg_32& r) { S(IE_UALOGIN, login); }
template <class B> void body(B& b, gep_msg_35& r) {
  S(IE_RESULT, result);
  RUN(IE_001D, entries);
}
template <class B> void body(B& b, gep_msg_36& r) {
  S(IE_LONGLONG, value1);
  RUN(IE_STRING254, texts);
}
template <class B> void body(B& b, gep_msg_37& r) {
  S(IE_RESULT, result);
  // Each IE_001E element holds a list of lookup items, so this is a run of lists.
  RUN(IE_001E, lookups);
}
template <class B> void body(B& b, gep_msg_38& r) { S(IE_ULONG, value1); }
template <class B> void body(B& b, gep_msg_39& r) {
  S(IE_RESULT, result);
  RUN(IE_010E, directories);
}
template <class B> void body(B& b, gep_msg_40& r) { RUN(IE_STRING254, texts); }
template <class B> void body(B& b, gep_msg_41& r) {
  S(IE_RESULT, result);
  RUN(IE_010F, name_ids);
}
template <class B> void body(B& b, gep_msg_42& r) { RUN(IE_0106, extensions); }
template <class B> void body(B& b, gep_msg_45& r) {
  S(IE_RESULT, result);
  RUN(IE_0106, extensions);
}
template <class B> void body(B& b, gep_msg_128& r) {
  S(IE_ULONG, value1);
  S(IE_STRING254, series);
  S(IE_STRING254, site);
}
template <class B> void body(B& b, gep_msg_129& r) {
  S(IE_RESULT, result);
  RUN(IE_0080, sites);
  RUN(IE_0104, servers);
}



// Room login, users and administration.
template <class B> void body(B& b, gep_msg_256& r) { S(IE_LONGLONG, user_id); }
template <class B> void body(B& b, gep_msg_257& r) {
  S(IE_RESULT, result);
  ONE(IE_010A, ie_spec);
}
template <class B> void body(B& b, gep_msg_258& r) { S(IE_LONGLONG, room_id); }
template <class B> void body(B& b, gep_msg_259& r) {
  S(IE_RESULT, result);
  // These texts are IE_STRING, tag 0x0019, while most other texts runs use IE_STRING254, tag
  // 0x0018; a reader of one does not match the other.
  RUN(IE_STRING, texts);
  RUN(IE_0104, servers);
  RUN(IE_0207, rooms);
}
template <class B> void body(B& b, gep_msg_260& r) {
  S(IE_0202, credentials);
  RUN(IE_0106, extensions);
}
// Each run covers neighbouring elements of its own tag, so the lists must be sent in this order. A
// window placed after the first room comes when the windows step has already passed.
template <class B> void body(B& b, gep_msg_261& r) {
  S(IE_RESULT, result);
  ONE(IE_0014, ie_heart_time);
  RUN(IE_0201, user_lists);
  RUN(IE_KTV_WINDOW, windows);
  RUN(IE_0207, rooms);
  RUN(IE_0106, extensions);
  RUN(IE_001D, entries);
  RUN(IE_001F, id_lists);
  RUN(IE_020C, room_details);
  RUN(IE_020A, slots);
  RUN(IE_020E, songs);
}
template <class B> void body(B& b, gep_msg_262& r) { S(IE_KTV_UPDATEUSER, update); }
// user_id comes before actor_id, as in gep_msg_266 and gep_msg_280; both are IE_LONGLONG, so a
// swap would go unnoticed by the tag check.
template <class B> void body(B& b, gep_msg_264& r) {
  S(IE_LONGLONG, user_id);
  S(IE_LONGLONG, actor_id);
  S(IE_ULONG, kind);
  S(IE_STRING254, reason);
}
template <class B> void body(B& b, gep_msg_266& r) {
  S(IE_LONGLONG, user_id);
  S(IE_LONGLONG, actor_id);
  S(IE_ULONG, value1);
  S(IE_ULONG, value2);
}
template <class B> void body(B& b, gep_msg_276& r) {
  S(IE_ULONG, event);
  RUN(IE_0201, user_lists);
}
// One element per id: three ids cost three 6-byte headers, 18 bytes, where an IE_001F list would
// need one header.
template <class B> void body(B& b, gep_msg_284& r) { RUN(IE_LONGLONG, room_ids); }
template <class B> void body(B& b, gep_msg_285& r) {
  S(IE_RESULT, result);
  RUN(IE_0207, rooms);
  RUN(IE_001D, entries);
}
template <class B> void body(B& b, gep_msg_292& r) {
  S(IE_LONGLONG, room_id);
  S(IE_KTV_SETROOM, setroom);
  RUN(IE_020B, room_options);
}
template <class B> void body(B& b, gep_msg_296& r) {
  S(IE_STRING254, key);
  S(IE_LONGLONG, user_id);
  S(IE_STRING, value);
}
template <class B> void body(B& b, gep_msg_298& r) {
  S(IE_UCHAR, state);
  S(IE_LONGLONG, user_id);
  RUN(IE_001F, id_lists);
}
template <class B> void body(B& b, gep_msg_330& r) {
  S(IE_KTV_UPDATEUSER, update);
  S(IE_LONGLONG, value1);
  // values uses IE_0015, not IE_ULONG, although both hold a uint32_t.
  RUN(IE_0015, values);
  RUN(IE_0106, extensions);
}

// Chat, gifts, mics and media.
template <class B> void body(B& b, gep_msg_270& r) {
  RUN(IE_0105, relays);
  // Video and audio formats share a record type, and the tags 0x0107 and 0x0108 are what ends one
  // run and starts the next.
  RUN(IE_0107, video_formats);
  RUN(IE_0108, audio_formats);
}
template <class B> void body(B& b, gep_msg_272& r) {
  S(IE_KTV_MESSAGE, message);
  RUN(IE_010D, items);
  RUN(IE_0106, extensions);
}
template <class B> void body(B& b, gep_msg_273& r) {
  S(IE_RESULT, result);
  RUN(IE_LONGLONG, ids);
}
template <class B> void body(B& b, gep_msg_274& r) {
  S(IE_KTV_PROP, prop);
  RUN(IE_STRING254, texts);
  RUN(IE_001A, blobs);
}
template <class B> void body(B& b, gep_msg_278& r) {
  S(IE_ULONG, slot);
  S(IE_KTV_WINDOW, window);
  S(IE_LONGLONG, user_id);
  RUN(IE_020A, slots);
  RUN(IE_STRING254, texts);
  RUN(IE_0210, links);
}
template <class B> void body(B& b, gep_msg_279& r) {
  S(IE_RESULT, result);
  RUN(IE_0015, values);
}
template <class B> void body(B& b, gep_msg_280& r) {
  S(IE_LONGLONG, user_id);
  S(IE_LONGLONG, actor_id);
}
// A single element holds the whole list, so even an empty list is sent with its 6-byte header.
template <class B> void body(B& b, gep_msg_282& r) { S(IE_KTV_POST, posts); }
template <class B> void body(B& b, gep_msg_286& r) {
  S(IE_0104, server);
  b.byte_run(r.byte_values, 0, "byte_values");
  b.byte_run(r.ie_reserve, 1024, "ie_reserve");
}
template <class B> void body(B& b, gep_msg_287& r) {
  S(IE_RESULT, result);
  RUN(IE_0105, relays);
  RUN(IE_KTV_WINDOW, windows);
  RUN(IE_020A, slots);
  // Here each byte value is an element with its own header, unlike the byte_run used for the field
  // of the same name in gep_msg_286.
  RUN(IE_UCHAR, byte_values);
  RUN(IE_0210, links);
}
template <class B> void body(B& b, gep_msg_290& r) {
  S(IE_LONGLONG, value1);
  S(IE_LONGLONG, value2);
  S(IE_ULONG, value3);
}
template <class B> void body(B& b, gep_msg_314& r) {
  S(IE_LONGLONG, user_id);
  S(IE_LONGLONG, target_id);
  S(IE_UCHAR, value1);
  S(IE_ULONG, seal);
  S(IE_LONGLONG, value2);
  S(IE_STRING, text);
}
template <class B> void body(B& b, gep_msg_315& r) {
  S(IE_RESULT, result);
  S(IE_LONGLONG, user_id);
  S(IE_LONGLONG, target_id);
  S(IE_UCHAR, value1);
  S(IE_ULONG, seal);
}
template <class B> void body(B& b, gep_msg_326& r) {
  S(IE_ULONG, value1);
  S(IE_LONGLONG, value2);
  S(IE_LONGLONG, value3);
  RUN(IE_020A, slots);
  RUN(IE_STRING254, texts);
  RUN(IE_0105, relays);
  RUN(IE_0105, relays2);
  RUN(IE_0107, video_formats);
  RUN(IE_0108, audio_formats);
}
// Matches gep_msg_278 without the window. Reading that record with this sequence would fail to
// match at the second element, where tag 0x0204 stands in place of 0x0017.
template <class B> void body(B& b, gep_msg_342& r) {
  S(IE_ULONG, slot);
  S(IE_LONGLONG, user_id);
  RUN(IE_020A, slots);
  RUN(IE_STRING254, texts);
  RUN(IE_0210, links);
}

// Songs, games, network status and further room messages.
template <class B> void body(B& b, gep_msg_300& r) {
  S(IE_LONGLONG, user_id);
  S(IE_ULONG, value1);
}
template <class B> void body(B& b, gep_msg_302& r) { S(IE_KTV_FORCEENTERROOM, entry); }
template <class B> void body(B& b, gep_msg_303& r) {
  S(IE_RESULT, result);
  S(IE_KTV_FORCEENTERROOM, entry);
}
template <class B> void body(B& b, gep_msg_305& r) {
  S(IE_RESULT, result);
  S(IE_LONGLONG, value1);
  RUN(IE_020E, songs);
}
template <class B> void body(B& b, gep_msg_306& r) {
  S(IE_LONGLONG, value1);
  S(IE_UCHAR, value2);
  S(IE_LONGLONG, value3);
  S(IE_STRING, text);
}
// Repeats the sequence of gep_msg_306 after a result, so a change to the shared fields has to be
// made in both.
template <class B> void body(B& b, gep_msg_307& r) {
  S(IE_RESULT, result);
  S(IE_LONGLONG, value1);
  S(IE_UCHAR, value2);
  S(IE_LONGLONG, value3);
  S(IE_STRING, text);
}
// The text sits between the two 64-bit values; gep_msg_310 is the same sequence without the last
// one.
template <class B> void body(B& b, gep_msg_308& r) {
  S(IE_LONGLONG, value1);
  S(IE_STRING, text);
  S(IE_LONGLONG, value2);
}
template <class B> void body(B& b, gep_msg_310& r) {
  S(IE_LONGLONG, value1);
  S(IE_STRING, text);
}
template <class B> void body(B& b, gep_msg_312& r) {
  S(IE_LONGLONG, value1);
  S(IE_STRING, text);
  RUN(IE_020E, songs);
}
template <class B> void body(B& b, gep_msg_316& r) {
  S(IE_LONGLONG, value1);
  S(IE_LONGLONG, value2);
  RUN(IE_STRING254, texts);
}
template <class B> void body(B& b, gep_msg_317& r) {
  S(IE_RESULT, result);
  S(IE_LONGLONG, value1);
  S(IE_LONGLONG, value2);
  RUN(IE_STRING254, texts);
}
template <class B> void body(B& b, gep_msg_322& r) {
  S(IE_LONGLONG, value1);
  S(IE_LONGLONG, value2);
  S(IE_ULONG, value3);
  S(IE_ULONG, value4);
  RUN(IE_STRING254, texts);
}
// Lacks the value4 of gep_msg_322. Given that record, the texts step would meet tag 0x0016 instead
// of 0x0018 and match no strings.
template <class B> void body(B& b, gep_msg_324& r) {
  S(IE_LONGLONG, value1);
  S(IE_LONGLONG, value2);
  S(IE_ULONG, value3);
  RUN(IE_STRING254, texts);
}
template <class B> void body(B& b, gep_msg_328& r) { S(IE_LONGLONG, value1); }
template <class B> void body(B& b, gep_msg_329& r) {
  S(IE_RESULT, result);
  S(IE_LONGLONG, value1);
  RUN(IE_020F, items);
}
template <class B> void body(B& b, gep_msg_332& r) {
  S(IE_KTV_NETSTATUS, netstatus);
  RUN(IE_0106, extensions);
}
template <class B> void body(B& b, gep_msg_334& r) {
  S(IE_LONGLONG, value1);
  RUN(IE_0106, extensions);
}
template <class B> void body(B& b, gep_msg_335& r) {
  S(IE_RESULT, result);
  S(IE_KTV_NETSTATUS, netstatus);
  RUN(IE_0106, extensions);
}
template <class B> void body(B& b, gep_msg_336& r) {
  S(IE_KTV_KTV_GAME, game);
  RUN(IE_0106, extensions);
}
template <class B> void body(B& b, gep_msg_337& r) {
  S(IE_RESULT, result);
  S(IE_KTV_KTV_GAME, game);
}
template <class B> void body(B& b, gep_msg_338& r) {
  S(IE_KTV_KTV_GAME, game);
  // value1 follows the game record, and gep_msg_339 keeps the same order after its result.
  S(IE_ULONG, value1);
  RUN(IE_0106, extensions);
}
template <class B> void body(B& b, gep_msg_339& r) {
  S(IE_RESULT, result);
  S(IE_KTV_KTV_GAME, game);
  S(IE_ULONG, value1);
  RUN(IE_0106, extensions);
}
// With no extensions this body contains no elements.
template <class B> void body(B& b, gep_msg_340& r) { RUN(IE_0106, extensions); }
template <class B> void body(B& b, gep_msg_341& r) {
  S(IE_RESULT, result);
  RUN(IE_0213, items);
}

// Platform.
template <class B> void body(B& b, gep_msg_1280& r) {
  S(IE_0202, credentials);
  S(IE_LONGLONG, value1);
  // The blob is a single element, so it holds its place between the two integers even when it has
  // no bytes.
  S(IE_001A, blob);
  S(IE_ULONG, value2);
  RUN(IE_0106, extensions);
}
template <class B> void body(B& b, gep_msg_1281& r) {
  S(IE_RESULT, result);
  // The heart time comes straight after the result, as in gep_msg_261.
  ONE(IE_0014, ie_heart_time);
  RUN(IE_001D, entries);
  RUN(IE_0500, rooms);
}
template <class B> void body(B& b, gep_msg_1282& r) {
  S(IE_ULONG, value1);
  RUN(IE_0500, rooms);
}
template <class B> void body(B& b, gep_msg_1284& r) {
  S(IE_RESULT, result);
  RUN(IE_0501, relays);
}
// The expected tags are 0x0017, 0x0016, 0x0017, 0x0018; the numbers in the field names follow
// position, not width.
template <class B> void body(B& b, gep_msg_1286& r) {
  S(IE_LONGLONG, value1);
  S(IE_ULONG, value2);
  S(IE_LONGLONG, value3);
  S(IE_STRING254, text);
}
// Both parts are runs, so either may be empty, and the change of tag from 0x0017 to 0x0106 marks
// where the ids end.
template <class B> void body(B& b, gep_msg_1290& r) {
  RUN(IE_LONGLONG, ids);
  RUN(IE_0106, extensions);
}

#undef S
#undef RUN
#undef ONE

}  // namespace gep_codec_detail
