// ChatFloodBound: the one bound, in bytes, on what a flood of chat lines fills in the room,
// whatever its kind and however many members send it at once. Each place a line passes through
// on its way to a view has its share, and the shares add up to kTotal:
//   - kPosted: lines and gift records the connection decoded and posted to the room's window,
//     not yet taken (KyComSession::BoundPosted drops others' past it on the reactor thread);
//   - kQueued: lines waiting in the chat queue for their turn (ChatQueue::kMaxBytes);
//   - kViews: the chat views' lines, as HTML; what a view parses, lays out and keeps of a line
//     grows with its HTML (CChatRoomWnd::DropOverBytes);
//   - kPictures: the pictures the chat views keep decoded beyond those on screen: each keeps the
//     kViewPictures it used last, faces (a flood's lines bring dozens each) of kFacePixelBytes.
// Every drop is counted by its lane and told in the room once the flood has passed, as the
// chat queue tells its own, lines addressed to the own user apart from the others; the own
// user's lines are never dropped before they reach the queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "client/KyComSession.h"
#include "kycom/msg/gep_msg_records.h"

struct ChatFloodBound {
  static constexpr size_t kKiB = 1024;
  // About thirty of the protocol's longest lines, or a few seconds of ordinary chat.
  static constexpr size_t kPosted = 256 * kKiB;
  static constexpr size_t kQueued = 256 * kKiB;
  static constexpr size_t kViews = 1024 * kKiB;
  static constexpr size_t kViewPictures = 64;
  static constexpr size_t kFacePixelBytes = 32 * 32 * 4;
  static constexpr size_t kLineViews = 6;
  static constexpr size_t kPictures = kLineViews * kViewPictures * kFacePixelBytes;
  static constexpr size_t kTotal = kPosted + kQueued + kViews + kPictures;
};

// What a flood fills at a moment, by share.
struct ChatFloodBytes {
  size_t posted = 0;
  size_t queued = 0;
  size_t views = 0;
  size_t pictures = 0;
  size_t total() const { return posted + queued + views + pictures; }
};

// The bytes a text holds on the heap (none while it fits inside its string).
inline size_t ChatTextBytes(const std::u16string& text) {
  return text.capacity() > 7 ? (text.capacity() + 1) * sizeof(char16_t) : 0;
}

// The bytes a chat line's record holds on the heap: its decoded copy and every text in it (the
// line, the nick, its items and extensions, each up to its protocol limit).
inline size_t ChatRecordBytes(const gep_msg_272& chat) {
  size_t bytes =
      sizeof chat + ChatTextBytes(chat.message.srcnick) + ChatTextBytes(chat.message.message);
  bytes += chat.items.capacity() * sizeof(gep_chat_item);
  for (const gep_chat_item& item : chat.items) bytes += ChatTextBytes(item.text);
  bytes += chat.extensions.capacity() * sizeof(gep_name_value);
  for (const gep_name_value& pair : chat.extensions)
    bytes += ChatTextBytes(pair.name) + ChatTextBytes(pair.value);
  return bytes;
}

// The same for a posted session record, the record included (one without a chat line: the
// record alone).
inline size_t ChatRecordBytes(const SessionMessageRecord& record) {
  const gep_msg_272* chat = record.Payload<gep_msg_272>();
  return sizeof record + (chat != nullptr ? ChatRecordBytes(*chat) : 0);
}

// The bytes a gift record holds on the heap: its decoded copy, its texts (the greeting up to its
// protocol limit) and its blobs.
inline size_t GiftRecordBytes(const gep_msg_274& gift) {
  size_t bytes =
      sizeof gift + ChatTextBytes(gift.prop.send_nick) + ChatTextBytes(gift.prop.message);
  bytes += gift.texts.capacity() * sizeof(gep_text);
  for (const gep_text& text : gift.texts) bytes += ChatTextBytes(text);
  bytes += gift.blobs.capacity() * sizeof(gep_bytes);
  for (const gep_bytes& blob : gift.blobs) bytes += blob.capacity();
  return bytes;
}

// The same for a posted gift record, the record included.
inline size_t GiftRecordBytes(const SessionMessageRecord& record) {
  const gep_msg_274* gift = record.Payload<gep_msg_274>();
  return sizeof record + (gift != nullptr ? GiftRecordBytes(*gift) : 0);
}

// The same for a posted keyed notification, the record included: its key and its text.
inline size_t KeyedRecordBytes(const SessionMessageRecord& record) {
  const gep_msg_296* keyed = record.Payload<gep_msg_296>();
  return sizeof record +
         (keyed != nullptr ? sizeof *keyed + ChatTextBytes(keyed->key) + ChatTextBytes(keyed->value)
                           : 0);
}
