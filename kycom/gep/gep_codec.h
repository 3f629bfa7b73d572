// The lowest layer of the gep message codec: big-endian integers, the 1- or 5-byte length prefix
// and wire strings (UTF-8 on the wire, UTF-16 in records).
//
// Result convention of every primitive here and of every element reader and writer built on
// them: >= 0 bytes written or consumed; GEP_CODEC_E_SHORT when the room or the input is too
// small; GEP_CODEC_E_STRING when a string prefix announces more bytes than the input holds;
// GEP_CODEC_E_INVALID for an invalid length. Nothing is stored on failure unless said so.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int GEP_CODEC_E_SHORT = -0xffff;
constexpr int GEP_CODEC_E_STRING = -0xfffe;
constexpr int GEP_CODEC_E_INVALID = -0xfffd;

// Unchecked writers and readers: the caller has made sure of the room / the input.
int gep_write_u16(uint16_t value, uint8_t* dst);
int gep_write_u32(uint32_t value, uint8_t* dst);
int gep_write_u64(uint64_t value, uint8_t* dst);
int gep_read_u16(const uint8_t* src, uint16_t* value);
int gep_read_u32(const uint8_t* src, uint32_t* value);
int gep_read_u64(const uint8_t* src, uint64_t* value);

// Checked forms; `room` / `available` are the bytes usable at dst / src.
int gep_write_u32_checked(uint32_t value, uint8_t* dst, int64_t room);
int gep_read_u16_checked(const uint8_t* src, uint16_t* value, int64_t available);
int gep_read_u32_checked(const uint8_t* src, uint32_t* value, int64_t available);
int gep_read_u64_checked(const uint8_t* src, uint64_t* value, int64_t available);
// Copies one 16-byte id.
int gep_copy_sid(const uint8_t* src, uint8_t* dst, int64_t available);

// Length prefix: 0..254 as one byte, anything larger as 0xFF + big-endian u32.
int gep_codec_write_length(int64_t value, uint8_t* dst, int64_t room);
// Accepts the 5-byte form for any value. A value that does not fit a signed 32-bit length is
// GEP_CODEC_E_INVALID, so a caller can never step backwards with it.
int gep_codec_read_length(const uint8_t* src, int64_t available, int32_t* value);
// A length prefix used as a count of repeated items of at least `min_item_size` bytes each: a
// count that cannot fit the input left after the prefix is GEP_CODEC_E_INVALID, so nothing is
// ever allocated for it.
int gep_codec_read_count(const uint8_t* src, int64_t available, int32_t* count,
                         int min_item_size = 1);
// Bytes the prefix of `value` takes (1 or 5).
int gep_codec_length_size(int64_t value);

// Wire strings: length prefix + UTF-8 bytes, no terminator.
int gep_codec_write_string(uint8_t* dst, std::u16string_view text, int64_t room);
// Bytes gep_codec_write_string would write for `text`.
int64_t gep_codec_string_size(std::u16string_view text);
// A length of 0 leaves `out` as it was; otherwise `out` becomes exactly the decoded text
// (invalid UTF-8 sequences become U+FFFD).
int gep_codec_read_string(int64_t available, const uint8_t* src, std::u16string* out);
