// Private to kycom/msg: the element kinds. Each kind is a traits struct: its 16-bit tag, the name
// the missing-element text prints, the in-memory type of its value and the value's description
// (a single integer or string, a structured value of gep_value_fields.h, or an inner list).
#pragma once

#include <cstdint>
#include <vector>

#include "kycom/msg/gep_value_fields.h"

namespace gep_codec_detail {

// Builds the table that ties a 16-bit element tag to a C++ type and to a single description of the
// value's layout. A struct made here is the K of read_element, element_size and write_element,
// which compare or write K::tag and hand K::value a ValueReader, ValueSizer or ValueWriter. Since
// the same expression runs for all three, the measured size, the written bytes and the read order
// agree. value takes x by non-const reference so that a reader can fill it; the sizing and writing
// paths cast const away, so a description must not change x itself.
#define GEP_KIND(Kind, Tag, Type, Value)       \
  struct Kind {                                \
    static constexpr uint16_t tag = Tag;       \
    static constexpr const char* name = #Kind; \
    using type = Type;                         \
    template <class V>                         \
    static void value(V& v, type& x) {         \
      Value;                                   \
    }                                          \
  };

// The tag is what identifies a kind on the wire. Some rows share a type and description and differ
// just in tag, such as IE_0107 and IE_0108, or IE_0015 and IE_ULONG: swapping them still compiles,
// but read_element then returns 0 on the peer's element. A std::vector row is one element whose
// value holds the whole list. A Type with a comma outside parentheses would be split into two
// macro arguments; the commas in v.str(x, 254, "val") are protected by its own parentheses.
GEP_KIND(IE_RESULT, 0x0010, int32_t, v.i32(x))
GEP_KIND(IE_UCHAR, 0x0012, uint8_t, v.u8(x))
GEP_KIND(IE_0014, 0x0014, uint16_t, v.u16(x))
GEP_KIND(IE_0015, 0x0015, uint32_t, v.u32(x))
GEP_KIND(IE_ULONG, 0x0016, uint32_t, v.u32(x))
GEP_KIND(IE_LONGLONG, 0x0017, int64_t, v.i64(x))
GEP_KIND(IE_STRING254, 0x0018, gep_text, v.str(x, 254, "val"))
GEP_KIND(IE_STRING, 0x0019, gep_text, v.str(x, 0, "val"))
GEP_KIND(IE_001A, 0x001a, gep_bytes, v.bytes(x, 0, "bytes"))
GEP_KIND(IE_UALOGIN, 0x001c, gep_login_info, fields(v, x))
GEP_KIND(IE_001D, 0x001d, gep_entry_record, fields(v, x))
GEP_KIND(IE_001E, 0x001e, std::vector<gep_lookup_item>, v.list(x))
GEP_KIND(IE_001F, 0x001f, std::vector<int64_t>, v.list(x))
GEP_KIND(IE_0080, 0x0080, gep_site_record, fields(v, x))
GEP_KIND(IE_0100, 0x0100, gep_client_info, fields(v, x))
GEP_KIND(IE_0101, 0x0101, gep_server_hello, fields(v, x))
GEP_KIND(IE_0103, 0x0103, gep_user_profile, fields(v, x))
GEP_KIND(IE_0104, 0x0104, gep_addr_record, fields(v, x))
GEP_KIND(IE_0105, 0x0105, gep_relay_record, fields(v, x))
GEP_KIND(IE_0106, 0x0106, gep_name_value, fields(v, x))
GEP_KIND(IE_0107, 0x0107, gep_format_record, fields(v, x))
GEP_KIND(IE_0108, 0x0108, gep_format_record, fields(v, x))
GEP_KIND(IE_0109, 0x0109, gep_user_profile, fields(v, x))
GEP_KIND(IE_010A, 0x010a, gep_user_spec, fields(v, x))
GEP_KIND(IE_010B, 0x010b, gep_user_detail, fields(v, x))
GEP_KIND(IE_010C, 0x010c, gep_count_group, fields(v, x))
GEP_KIND(IE_010D, 0x010d, gep_chat_item, fields(v, x))
GEP_KIND(IE_010E, 0x010e, gep_dir_tree, fields(v, x))
GEP_KIND(IE_010F, 0x010f, gep_name_id, fields(v, x))
GEP_KIND(IE_0201, 0x0201, std::vector<gep_room_user>, v.list(x))
GEP_KIND(IE_0202, 0x0202, gep_room_credentials, fields(v, x))
GEP_KIND(IE_KTV_UPDATEUSER, 0x0203, gep_update_user, fields(v, x))
GEP_KIND(IE_KTV_WINDOW, 0x0204, gep_window_record, fields(v, x))
GEP_KIND(IE_KTV_MESSAGE, 0x0205, gep_chat_message, fields(v, x))
GEP_KIND(IE_KTV_PROP, 0x0206, gep_prop_record, fields(v, x))
GEP_KIND(IE_0207, 0x0207, gep_room_record, fields(v, x))
GEP_KIND(IE_KTV_POST, 0x0208, std::vector<gep_post_item>, v.list(x))
GEP_KIND(IE_KTV_SETROOM, 0x0209, gep_setroom_record, fields(v, x))
GEP_KIND(IE_020A, 0x020a, gep_slot_record, fields(v, x))
GEP_KIND(IE_020B, 0x020b, gep_room_option, fields(v, x))
GEP_KIND(IE_020C, 0x020c, gep_room_detail, fields(v, x))
GEP_KIND(IE_KTV_FORCEENTERROOM, 0x020d, gep_force_enter, fields(v, x))
GEP_KIND(IE_020E, 0x020e, gep_song_record, fields(v, x))
GEP_KIND(IE_020F, 0x020f, gep_record_020f, fields(v, x))
GEP_KIND(IE_0210, 0x0210, gep_slot_link, fields(v, x))
GEP_KIND(IE_KTV_NETSTATUS, 0x0211, gep_netstatus, fields(v, x))
GEP_KIND(IE_KTV_KTV_GAME, 0x0212, gep_game_record, fields(v, x))
GEP_KIND(IE_0213, 0x0213, gep_record_0213, fields(v, x))
GEP_KIND(IE_0500, 0x0500, gep_platform_room, fields(v, x))
GEP_KIND(IE_0501, 0x0501, gep_platform_relay, fields(v, x))

#undef GEP_KIND

}  // namespace gep_codec_detail
