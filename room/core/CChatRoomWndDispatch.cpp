// The room's server messages: admission (current session only, the chat lines a view shows
// through the chat queue), dispatch by type and the chat queue's timer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "client/CheckedFormat.h"
#include "platform/base/tick_clock.h"
#include "platform/wnd/message_loop.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/KeyedFields.h"
#include "shell/CTextConfig.h"

namespace {

// Shown once per lane after a backlog in which lines of it were dropped to keep the pace: the
// lane's word, and the count. Lines addressed to the own user are told apart, in a line of
// their own.
constexpr WCHAR kDroppedLinesText[] = u"%s消息过多，已略过 %d 条";
constexpr WCHAR kDroppedToOwnUserText[] = u"发给您的%s消息过多，已略过 %d 条";

// Each lane's word: from the string table where it has one.
struct LaneWord {
  UINT string;  // 0: the text below
  const WCHAR* text;
};
constexpr LaneWord kLaneWords[kChatLaneCount] = {
    {0, u"公聊"},      // public
    {0, u"私聊"},      // whisper
    {10216, u""},      // small horn: "小喇叭"
    {10347, u""},      // temporary bulletin: "临时公告"
    {10221, u""},      // world horn: "世界喇叭"
    {0, u"短信"},      // short message
    {0, u"进出房间"},  // members entering and leaving
    {0, u"礼物"},      // gift records
    {0, u"幸运"},      // luck records
    {0, u"系统"},      // notices and system lines
};

CString LaneWordOf(size_t lane) {
  const LaneWord& word = kLaneWords[lane];
  return word.string != 0 ? LoadResString(word.string) : CString(word.text);
}

// What a waiting chat line will cost the window thread: its text, and its faces ("[/N]").
size_t ChatLineWork(const gep_msg_272* chat) {
  if (chat == nullptr) return 0;
  const std::u16string_view text(chat->message.message);
  size_t faces = 0;
  for (size_t at = text.find(u"[/"); at != text.npos; at = text.find(u"[/", at + 2)) ++faces;
  return ChatQueue::WorkOf(text.size() + chat->message.srcnick.size(), faces);
}

// The bound's lanes of gift and luck records dropped before they reached the window (past the
// chat kinds' lanes, those addressed to the own user among them).
constexpr int kGiftPostedLane = 2 * kChatKindLaneCount;
constexpr int kLuckPostedLane = kGiftPostedLane + 1;

// Whether the luck record is the own user's (his own luck, or one he was given).
bool OwnLuck(const gep_msg_296& luck, int64_t own) {
  if (own == 0) return false;
  const KeyedFields fields{CString(luck.value.c_str())};
  for (const char16_t* field : {u"uid", u"realuid", u"dstuid"})
    if (fields.Number(field) == own) return true;
  return false;
}

// What a chat line, a gift record or a keyed notice posted by the connection holds, and how its
// bound counts a drop: by lane, the lines addressed to the own user after the others' (told
// apart, as the chat queue tells them). The own user's lines are never dropped there, nor the
// gifts he sent or was given (his gift answers among them), nor his luck; of the keyed notices
// only others' luck records are, the rest may change the room.
KyComSession::PostedMeasure MeasurePosted(const SessionMessageRecord& record, int64_t own) {
  if (WM_SESSION_BASE + record.code == WM_SESSION_KEYED) {
    KyComSession::PostedMeasure measure{KeyedRecordBytes(record), -1};
    const gep_msg_296* keyed = record.Payload<gep_msg_296>();
    if (keyed != nullptr && keyed->key == u"luck" && !OwnLuck(*keyed, own))
      measure.lane = kLuckPostedLane;
    return measure;
  }
  if (WM_SESSION_BASE + record.code == WM_SESSION_GIFT) {
    KyComSession::PostedMeasure measure{GiftRecordBytes(record), -1};
    const gep_msg_274* gift = record.Payload<gep_msg_274>();
    if (gift == nullptr || (own != 0 && (gift->prop.user_id == own || gift->prop.target_id == own)))
      return measure;
    measure.lane = kGiftPostedLane;
    return measure;
  }
  KyComSession::PostedMeasure measure{ChatRecordBytes(record), -1};
  const gep_msg_272* chat = record.Payload<gep_msg_272>();
  if (chat == nullptr || CChatRoomWnd::ChatKindOf(*chat) > 6) return measure;
  if (own != 0 && chat->message.user_id == own) return measure;
  const ChatLane lane = ChatLaneOf(CChatRoomWnd::ChatKindOf(*chat));
  const bool to_user =
      lane == ChatLane::kPublic || lane == ChatLane::kWhisper || lane == ChatLane::kShortMessage;
  const bool to_own = to_user && own != 0 && chat->message.target_id == own;
  measure.lane = static_cast<int>(lane) + (to_own ? static_cast<int>(kChatKindLaneCount) : 0);
  return measure;
}
static_assert(kLuckPostedLane < KyComSession::kPostedLanes);

}  // namespace

void CChatRoomWnd::AdoptSession(std::unique_ptr<KyComSession> session) {
  CloseSession();
  // Chat lines wait for the chat queue's tick anyway: a flood of them need not wake the
  // window's thread once each.
  if (session) {
    session->SetPostWithin(WM_SESSION_CHAT - WM_SESSION_BASE, kChatQueueTickMs);
    // And what of them, of gift records and of keyed notices waits for the window's thread is
    // bounded in bytes: a burst of gifts or of luck fills the window's queue as a flood of
    // lines does.
    session->BoundPosted({WM_SESSION_CHAT - WM_SESSION_BASE, WM_SESSION_GIFT - WM_SESSION_BASE,
                          WM_SESSION_KEYED - WM_SESSION_BASE},
                         ChatFloodBound::kPosted, &MeasurePosted);
    session->SetPostedKept(m_pOwnUser != nullptr ? OwnId() : 0);
  }
  m_pSession = std::move(session);
}

void CChatRoomWnd::CloseSession() {
  DropLoginInProgress();
  if (!m_pSession) return;
  m_pSession->Close();  // joins the reactor thread: nothing of it is posted after this
  m_pSession.reset();
}

bool CChatRoomWnd::IsCurrentSessionRecord(LPARAM session,
                                          const SessionMessageRecord& record) const {
  // The address alone is not enough: a new session may live where a deleted one did, so the
  // record's attempt must be the session's current one as well.
  return m_pSession && session == reinterpret_cast<LPARAM>(m_pSession.get()) &&
         m_pSession->IsCurrent(record);
}

bool CChatRoomWnd::WaitsInChatQueue(UINT message, const SessionMessageRecord& record) {
  // Only chat notifications have a chat kind; their answers (0x111) never wait.
  if (message != WM_SESSION_CHAT) return false;
  const gep_msg_272* chat = record.Payload<gep_msg_272>();
  if (chat == nullptr) return true;
  // Every kind a view shows waits: horns, bulletins and short messages cost the window thread
  // as public lines do. Other kinds show nothing.
  return ChatKindOf(*chat) <= 6;
}

ChatQueue::Entry CChatRoomWnd::ChatQueueEntry(UINT message, SessionRecordPtr record,
                                              LPARAM session) const {
  const gep_msg_272* chat = record->Payload<gep_msg_272>();
  ChatQueue::Entry entry{message, nullptr, session};
  if (chat != nullptr) {
    // A flood may drop others' lines, never untold the own user's or those addressed to him.
    const int64_t own = m_pOwnUser != nullptr ? OwnId() : 0;
    const bool from_own = own != 0 && chat->message.user_id == own;
    entry.lane = ChatLaneOf(ChatKindOf(*chat));
    // A horn's target is the level it reaches, and a bulletin's is no one: only public lines,
    // whispers and short messages are addressed to a user.
    const bool to_user = entry.lane == ChatLane::kPublic || entry.lane == ChatLane::kWhisper ||
                         entry.lane == ChatLane::kShortMessage;
    entry.toOwnUser = to_user && own != 0 && !from_own && chat->message.target_id == own;
    entry.keep = from_own || entry.toOwnUser;
    entry.own = from_own;
    entry.work = ChatLineWork(chat);
  }
  entry.bytes = ChatRecordBytes(*record);
  entry.record = std::move(record);
  return entry;
}

void CChatRoomWnd::OnSessionMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  SessionRecordPtr record(reinterpret_cast<SessionMessageRecord*>(wparam));
  if (!record) return;
  // Taken from the queue: the connection's bound on posted lines no longer counts it.
  KyComSession::NoteTaken(*record);
  if (!IsCurrentSessionRecord(lparam, *record)) return;  // a replaced or closed connection
  const bool chat_line = WaitsInChatQueue(message, *record);
  // Gift and luck records share the chat lines' bound: those it dropped are told as the
  // queue's are.
  if (!chat_line && (message == WM_SESSION_GIFT || message == WM_SESSION_KEYED) &&
      TakeRefusedLines())
    StartChatQueueTimer();
  if (chat_line) TakeRefusedLines();
  if (m_loginAnswer) {
    HoldDuringLogin(HeldEntry(message, std::move(record), lparam));
    return;
  }
  if (!chat_line) {
    DispatchSessionMessage(message, record.release(), lparam);
    return;
  }
  if (m_chatQueue.Push(ChatQueueEntry(message, std::move(record), lparam)))
    NoteQueueFull(m_chatQueue);
  StartChatQueueTimer();
}

void CChatRoomWnd::NoteQueueFull(const ChatBacklog& backlog) {
  const DWORD now = GetTickCount();
  if (m_lastDropLogTick != 0 && now - m_lastDropLogTick < 1000) return;
  m_lastDropLogTick = now;
  std::fprintf(stderr,
               "room: %s full (%zu lines, %zu characters of work), dropping the oldest lines\n",
               &backlog == &m_chatQueue ? "chat queue" : "records held during the login",
               backlog.size(), backlog.work());
}

ChatQueue::Entry CChatRoomWnd::HeldEntry(UINT message, SessionRecordPtr record,
                                         LPARAM session) const {
  if (WaitsInChatQueue(message, *record))
    return ChatQueueEntry(message, std::move(record), session);
  ChatQueue::Entry entry{message, nullptr, session};
  entry.pinned = true;  // what changes the room's state is never dropped
  const int64_t own = m_pOwnUser != nullptr ? OwnId() : 0;
  const auto own_among = [own](std::initializer_list<int64_t> ids) {
    return own != 0 && std::find(ids.begin(), ids.end(), own) != ids.end();
  };
  if (message == WM_SESSION_GIFT) {
    if (const gep_msg_274* gift = record->Payload<gep_msg_274>()) {
      // The own user's gifts, given or received, count in his statistics and charges.
      entry.pinned = own_among({gift->prop.user_id, gift->prop.target_id});
      entry.lane = ChatLane::kGift;
      entry.work = ChatQueue::WorkOf(gift->prop.message.size() + gift->prop.send_nick.size(), 0);
      entry.bytes = GiftRecordBytes(*record);
    }
  } else if (message == WM_SESSION_KEYED) {
    const gep_msg_296* keyed = record->Payload<gep_msg_296>();
    if (keyed != nullptr && keyed->key == u"luck") {
      // The own user's luck also goes to the luck strip.
      const KeyedFields fields{CString(keyed->value.c_str())};
      entry.pinned =
          own_among({fields.Number(u"uid"), fields.Number(u"realuid"), fields.Number(u"dstuid")});
      entry.lane = ChatLane::kLuck;
      entry.work = ChatQueue::WorkOf(keyed->value.size(), 0);
      entry.bytes = KeyedRecordBytes(*record);
    }
  }
  entry.record = std::move(record);
  return entry;
}

void CChatRoomWnd::HoldDuringLogin(ChatQueue::Entry entry) {
  // The records held are bound as the chat queue is, kept lines too (a flood of whispers to the
  // own user during a long login would otherwise wait whole), and dropped as it drops them:
  // others' lines first, the oldest first.
  if (m_heldDuringLogin.Push(std::move(entry))) NoteQueueFull(m_heldDuringLogin);
  m_chatQueue.CountDropped(m_heldDuringLogin.TakeDropped());
  ChargeHeld();
}

void CChatRoomWnd::DispatchSessionMessage(UINT message, SessionMessageRecord* raw, LPARAM session) {
  (void)session;
  SessionRecordPtr record(raw);
  if (!record || message < WM_SESSION_BASE || message > kLastSessionMessage) return;
  const uint32_t code = message - WM_SESSION_BASE;
  const RoomDispatchTable::Thunk handler = m_dispatch.Find(code);
  if (handler == nullptr) return;
  try {
    handler(*this, *record);
    if (std::exchange(m_holdLoginAnswer, false)) m_loginAnswer = std::move(record);
  } catch (const std::exception& e) {
    m_holdLoginAnswer = false;
    // Allocation failures are the only throws; the record is freed and the room carries on.
    std::fprintf(stderr, "room: message 0x%x dropped: %s\n", code, e.what());
  }
}

void CChatRoomWnd::StartChatQueueTimer() {
  // Started only when not running: restarting it on every arrival would keep a flood of lines
  // less than one tick apart from ever being released.
  if (m_chatTimerRunning || m_hWnd == nullptr) return;
  // Read before the timer is set, so that no tick comes before its period in the pace.
  const uint64_t now = GetTickCount64();
  if (SetTimer(ROOM_TIMER_CHAT_QUEUE, kChatQueueTickMs, nullptr) != 0) {
    m_chatTimerRunning = true;
    m_chatQueue.StartPace(now, kChatQueueTickMs);
  }
}

bool CChatRoomWnd::TakeRefusedLines() {
  if (!m_pSession) return false;
  // The own user may have logged in since the session was adopted.
  m_pSession->SetPostedKept(m_pOwnUser != nullptr ? OwnId() : 0);
  const auto refused = m_pSession->TakeRefused();
  bool any = false;
  for (size_t lane = 0; lane < 2 * kChatKindLaneCount; ++lane)
    if (refused[lane] > 0) {
      m_chatQueue.CountDropped(static_cast<ChatLane>(lane % kChatKindLaneCount),
                               lane >= kChatKindLaneCount, refused[lane]);
      any = true;
    }
  if (const size_t gifts = refused[kGiftPostedLane]; gifts > 0) {
    m_chatQueue.CountDropped(ChatLane::kGift, false, gifts);
    any = true;
  }
  if (const size_t luck = refused[kLuckPostedLane]; luck > 0) {
    m_chatQueue.CountDropped(ChatLane::kLuck, false, luck);
    any = true;
  }
  return any;
}

ChatFloodBytes CChatRoomWnd::HeldChatBytes() const {
  ChatFloodBytes bytes;
  bytes.posted = m_pSession ? m_pSession->posted_bytes() : 0;
  bytes.queued = m_chatQueue.bytes() + m_heldDuringLogin.bytes();
  for (int view : kLineViews) {
    bytes.views += m_html[view].LinesBytes(0);
    bytes.pictures += m_html[view].ImageBytes();
  }
  return bytes;
}

void CChatRoomWnd::OnChatQueueTimer() {
  TakeRefusedLines();
  if (m_chatQueue.empty()) {
    KillTimer(ROOM_TIMER_CHAT_QUEUE);
    m_chatTimerRunning = false;
    ShowDroppedLines(m_chatQueue.TakeDropped());
    TellUnlistedMembers();
    return;
  }
  const uint64_t now = GetTickCount64();
  size_t due = m_chatQueue.DueLines(now);
  const auto deadline = std::chrono::steady_clock::now() + m_chatCatchUpBudget;
  for (; due > 0 && !m_chatQueue.empty() && m_chatQueue.HasCredit() && !m_shutDown; --due) {
    ChatQueue::Entry entry = m_chatQueue.Pop();
    m_chatQueue.NoteReleased(entry.work);
    // What the line writes, and the text it posts for its views, goes at once.
    ++m_releasing;
    if (entry.view >= 0)
      WriteAtPlace(entry.html, entry.view);
    else
      DispatchSessionMessage(entry.message, entry.record.release(), entry.session);
    --m_releasing;
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  // Lines that arrive after the queue ran dry wait their own period: no debt is carried to them.
  if (m_chatQueue.empty()) m_chatQueue.ForgiveDebt(now);
}

void CChatRoomWnd::ShowDroppedLines(const ChatQueue::Dropped& dropped) {
  if (dropped.total() == 0) return;
  std::fprintf(stderr, "room: %zu lines dropped during a backlog\n", dropped.total());
  // The queue's own report goes at once: it is what the person must not miss.
  ++m_releasing;
  const auto show = [this](const WCHAR* text, size_t lane, size_t count) {
    if (count > 0)
      ShowSystemLine(FormatChecked(text, {LaneWordOf(lane), static_cast<int64_t>(count)}), 0x110,
                     LineKind::kNotice);
  };
  for (size_t lane = 0; lane < kChatLaneCount; ++lane)
    show(kDroppedLinesText, lane, dropped.others[lane]);
  for (size_t lane = 0; lane < kChatLaneCount; ++lane)
    show(kDroppedToOwnUserText, lane, dropped.toOwnUser[lane]);
  --m_releasing;
}
