// The media server answer (0x11F: where the media server is and who sits on which mike) and the
// server's publish request (0x10E: where and how to send the own camera and microphone).
#include <algorithm>
#include <cstring>

#include "client/UserId.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/core/RoomRights.h"
#include "shell/ShellValues.h"

namespace {

constexpr uint32_t kPublishAnswerType = 0x10F;
constexpr UINT kMediaRetryMs = 5000;
constexpr int kPublicFirst = 0, kPublicLast = 2;
constexpr int kPrivateFirst = 3, kPrivateLast = 12;
constexpr int kActingIndex = 13;
constexpr uint32_t kMediaVideoOff = 0x2;
constexpr uint32_t kMediaAudioOff = 0x4;
constexpr int kVipLevel = 12;
constexpr int kWatchPrivateAction = 2;

// The server's media flags as mike flag bits.
int MikeFlagsOf(uint32_t media) {
  return ((media & kMediaVideoOff) ? kMikeVideoOff : 0) |
         ((media & kMediaAudioOff) ? kMikeAudioOff : 0);
}

// The media libraries take exactly 16 key bytes: a shorter key is zero-filled, a longer one
// cut.
AvKeyBlock KeyBlockOf(const gep_bytes& bytes) {
  AvKeyBlock block;
  if (!bytes.empty())
    std::memcpy(block.bytes, bytes.data(), std::min(bytes.size(), sizeof(block.bytes)));
  return block;
}

}  // namespace

void CChatRoomWnd::RegisterMediaHandlers(RoomDispatchTable& table) {
  table.On<0x11F, &CChatRoomWnd::OnMediaServerAnswer>();
  table.On<0x10E, &CChatRoomWnd::OnUploadRequest>();
}

void CChatRoomWnd::OnMediaServerAnswer(const gep_msg_287& msg, const SessionMessageRecord&) {
  if (msg.result < 0) {
    SetTimer(ROOM_TIMER_MEDIA_ADDRESS, kMediaRetryMs, nullptr);
    return;
  }
  KillTimer(ROOM_TIMER_MEDIA_ADDRESS);
  if (!msg.relays.empty()) {
    const gep_relay_record& relay = msg.relays.front();
    const int started =
        AvMedia::StartStream(CString(relay.relay.addr.c_str()), relay.relay.port, GetGlobalString(),
                             KeyBlockOf(relay.guid), relay.relay.status);
    // A stream that cannot even start reports no loss: treat it as lost, so that capture
    // stops and the media server is asked again.
    if (started == 0 && AvMedia::decoder() != 0) PostMessage(WM_AV_PREVIEW_STATE, 1, 0);
  }

  const OwnUser* own = m_pOwnUser;
  const int own_level = own != nullptr ? own->level : 0;
  const int own_rank = own != nullptr ? own->rank : 0;
  const int own_measure = own_rank == 17 || own_rank == 18 ? own_rank : own_level;
  const int may_watch = own != nullptr && own->lobbyValue1 != 1 && own_rank >= 2 ? 1 : 0;

  for (size_t position = 0; position < msg.slots.size(); ++position) {
    const gep_slot_record& slot = msg.slots[position];
    const int i = static_cast<int>(std::min<size_t>(position, 0x7FFFFFFF));
    RoomUser* user = FindUserById(slot.user_id);
    if (user == nullptr) continue;
    const uint32_t media = slot.value3;
    const bool play_audio = (media & kMediaAudioOff) == 0;
    // The flag word for a controller: its own-mike bit kept, the server's halves applied.
    auto flags_for = [&](const CAvMikeCtrl& mike) {
      return (mike.GetState() & kMikeOwn) | MikeFlagsOf(media);
    };
    auto start_slot = [&](CAvMikeCtrl& mike, int flags) {
      if ((flags & kMikeOwn) == 0) mike.StartDecode(static_cast<int>(slot.value1), i, play_audio);
      mike.SetUser(user->idText, user->nick, i);
    };
    switch (slot.mic_type) {
      case 0: {
        user->micState = 2;
        if (i < kPublicFirst || i > kPublicLast || !m_mikes[i]) break;
        CAvMikeCtrl& mike = *m_mikes[i];
        const int flags = flags_for(mike);
        start_slot(mike, flags);
        mike.SetState(flags, 1);
        if ((flags & kMikeOwn) == 0)
          PostMessage(WM_AV_MIKE_STATE, reinterpret_cast<WPARAM>(&mike), flags);
        mike.SetPublicValue(slot.value2);
        break;
      }
      case 1:
      case 2: {
        user->micState = slot.mic_type == 1 ? 4 : 3;
        int visible = 0;
        if (slot.mic_type == 2) {
          visible = own_measure >= kVipLevel ? may_watch : 0;
        } else {
          visible = may_watch;
          if (visible == 1)
            visible =
                RoomRights::Check(kWatchPrivateAction, own_level, own_rank, user->level, user->rank)
                    ? 1
                    : 0;
        }
        if (own != nullptr && ParseUserId(own->idText) == slot.user_id) visible = 1;
        if (i < kPrivateFirst || i > kPrivateLast || !m_mikes[i]) break;
        CAvMikeCtrl& mike = *m_mikes[i];
        int flags = flags_for(mike);
        flags |= play_audio ? kMikeAudioOff | kMikeAudioSwitch : kMikeAudioOff;
        start_slot(mike, flags);
        mike.SetState(flags | kMikePrivateEntry, visible);
        if (visible == 1)
          PostMessage(WM_AV_MIKE_STATE, reinterpret_cast<WPARAM>(&mike), flags | kMikePrivateEntry);
        break;
      }
      case 3: {
        user->micState = 5;
        if (!m_mikes[kActingIndex]) break;
        CAvMikeCtrl& mike = *m_mikes[kActingIndex];
        const int flags = flags_for(mike);
        start_slot(mike, flags);
        mike.SetState(flags, 1);
        PostMessage(WM_AV_MIKE_STATE, reinterpret_cast<WPARAM>(&mike), flags);
        break;
      }
      default:
        break;
    }
    PostMemberChange(*user);
  }
  PostMessage(WM_SIZE, 0, 0);
}

void CChatRoomWnd::OnUploadRequest(const gep_msg_270& msg, const SessionMessageRecord& record) {
  if (msg.relays.empty() || msg.video_formats.empty() || msg.audio_formats.empty()) return;
  const gep_relay_record& relay = msg.relays.front();

  const gep_format_record& video = msg.video_formats.front();
  m_videoFormat.width = video.value1;
  m_videoFormat.height = video.value2;
  m_videoFormat.frame_rate = video.value3;
  m_videoFormat.quality = video.value6;
  m_videoFormat.bit_rate = video.value4;
  m_videoFormat.key_interval = video.value5;
  m_videoFormat.flags &= ~0xFFu;

  const gep_format_record& audio = msg.audio_formats.front();
  m_audioFormat.sample_rate = audio.value1;
  m_audioFormat.channels_bits = (audio.value2 & 0xFFFFu) | ((audio.value3 & 0xFFFFu) << 16);
  m_audioFormat.byte_rate = audio.value4;
  m_audioFormat.bytes_per_sample = audio.value5 / 8;
  m_audioFormat.block_ms = audio.value6;
  // The capture library checks every word against its ranges when capture starts and refuses
  // a format outside them; the room then says the camera cannot start.

  AvMedia::StartTransfer(CString(relay.relay.addr.c_str()), relay.relay.port, GetGlobalString(),
                         KeyBlockOf(relay.guid), relay.relay.status);
  if (m_pSession) {
    gep_msg_result answer;
    answer.result = 0;
    m_pSession->Send(kPublishAnswerType, &answer, nullptr, &record.header);
  }
}
