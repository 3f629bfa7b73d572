/*
 * Runs one connection at a time to a server from a list, or a single site query, and hands what
 * arrives to the owner window as posted records. Connect picks a server and starts a kycom whose
 * callbacks carry an Attempt; they lead through OnMessage or OnEvent to Post, which gives up the
 * record to the queue or frees it. Each record bears the generation of its attempt, so late ones
 * can be told from current ones. Server statuses, the connecting flag and the posted byte count
 * are atomics, because the connection's thread and the owner both use them.
 */
#include "client/KyComSession.h"

#include <netinet/in.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "kycom/kyudp.h"
#include "kycom/msg/gep_msg_type_table.h"
#include "platform/base/codepage.h"
#include "platform/base/sync.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/posted_records.h"
#include "shell/CEnvConfig.h"

namespace {

// Diagnostics of the connection life, on stderr when PLINOVO_TRACE is set.
void SessionTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SessionTrace(const char* format, ...) {
  // The environment is read on the first call only; a later change has no effect.
  static const bool enabled = std::getenv("PLINOVO_TRACE") != nullptr;
  if (!enabled) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

// Generations are unique in the process, so a record can never be taken for one of another
// session that happens to live at the same address later.
std::atomic<uint64_t> g_next_generation{1};
// The site query takes the first answer of the process only.
std::atomic<bool> g_site_answered{false};

// The message types whose answers travel with a copy of their record.
struct PayloadKind {
  uint32_t type;
  void* (*copy)(const void* record);
  void (*free)(void* copy);
};

template <uint16_t N>
constexpr PayloadKind Kind() {
  using Record = typename gep_msg_type<N>::record;
  // Copy and free are made from the same Record type, so a copy is deleted as the type it was
  // created with.
  return {
      N,
      [](const void* record) -> void* { return new Record(*static_cast<const Record*>(record)); },
      [](void* copy) { delete static_cast<Record*>(copy); }};
}

constexpr PayloadKind kPayloadKinds[] = {
    Kind<17>(),  Kind<19>(),  Kind<23>(),  Kind<25>(),  Kind<29>(),  Kind<32>(),  Kind<35>(),
    Kind<37>(),  Kind<39>(),  Kind<129>(), Kind<257>(), Kind<259>(), Kind<261>(), Kind<263>(),
    Kind<264>(), Kind<265>(), Kind<266>(), Kind<267>(), Kind<268>(), Kind<269>(), Kind<270>(),
    Kind<272>(), Kind<273>(), Kind<274>(), Kind<275>(), Kind<276>(), Kind<278>(), Kind<279>(),
    Kind<280>(), Kind<281>(), Kind<282>(), Kind<283>(), Kind<285>(), Kind<287>(), Kind<288>(),
    Kind<289>(), Kind<291>(), Kind<292>(), Kind<293>(), Kind<294>(), Kind<295>(), Kind<296>(),
    Kind<298>(), Kind<299>(), Kind<314>(), Kind<315>(),
};

const PayloadKind* FindPayloadKind(uint32_t type) {
  for (const PayloadKind& kind : kPayloadKinds)
    if (kind.type == type) return &kind;
  return nullptr;
}

}  // namespace

void FreeQueuedSessionRecord(UINT, WPARAM wparam, LPARAM) {
  FreeSessionRecord(reinterpret_cast<SessionMessageRecord*>(wparam));
}

bool SessionTypeHasPayload(uint32_t type) { return FindPayloadKind(type) != nullptr; }

SessionMessageRecord* NewSessionRecord(int32_t result, uint32_t code, bool is_event,
                                       const void* record, void* context,
                                       const kycom_context_header& header, uint64_t generation) {
  auto* out = new SessionMessageRecord;
  out->result = result;
  out->code = code;
  out->context = context;
  out->header = header;
  out->generation = generation;
  // An event stores the given pointer as it is and owns nothing; an answer gets a copy of its own,
  // which stays valid after the callback returns. An answer type without a table entry carries no
  // record.
  if (is_event) {
    out->payload = record;
  } else if (record != nullptr) {
    if (const PayloadKind* kind = FindPayloadKind(code)) {
      out->payload = kind->copy(record);
      out->owns_payload = true;
    }
  }
  return out;
}

void FreeSessionRecord(SessionMessageRecord* record) {
  if (record == nullptr) return;
  // Gives the record's bytes back to the posted count, also for records that were refused or never
  // read.
  KyComSession::NoteTaken(*record);
  if (record->owns_payload) {
    // The code chooses the deleter just as it chose the copier, so it must not change during the
    // record's life.
    if (const PayloadKind* kind = FindPayloadKind(record->code))
      kind->free(const_cast<void*>(record->payload));
  }
  delete record;
}

// What one connection attempt fixed when it started; read by its reactor thread.
struct KyComSession::Attempt {
  KyComSession* session;
  uint64_t generation;
  int32_t server;  // index of the attempted entry
};

KyComSession::KyComSession(HWND owner, const CString& name, const std::vector<ServerEntry>& servers,
                           int32_t preferred_id)
    : owner_(owner), name_(name), preferred_id_(preferred_id) {
  SetServers(servers);
}

KyComSession::KyComSession(HWND owner, const CString& name)
    : owner_(owner), name_(name), site_query_(true) {
  SetServers({});
  // Set before the kyudp exists, because SiteQueryCallback stamps its record with this value.
  generation_ = g_next_generation.fetch_add(1);
  auto* udp = new kyudp(&KyComSession::SiteQueryCallback, this);
  {
    // Stored before the query starts: the callback ignores a kyudp that is not the one in udp_, so
    // an early answer would be lost.
    std::lock_guard<std::mutex> lock(udp_lock_);
    udp_ = udp;
  }
  udp->query_bysite(GetSeriesName().GetString(), GetSiteId().GetString());
}

KyComSession::~KyComSession() {
  Close();
  // Taken out under the lock but deleted after its release. The delete waits for the kyudp thread,
  // and that thread may itself be waiting for the lock in the callback.
  kyudp* udp = nullptr;
  {
    std::lock_guard<std::mutex> lock(udp_lock_);
    udp = udp_;
    udp_ = nullptr;
  }
  delete udp;  // joins the kyudp thread; its callback finds udp_ cleared
}

void KyComSession::SetServers(const std::vector<ServerEntry>& servers) {
  servers_ = servers;
  // Kept apart from servers_ because the connection's thread writes them; servers() merges them
  // back into a copy.
  statuses_ = std::make_unique<std::atomic<uint8_t>[]>(servers_.size() + 1);
  for (size_t i = 0; i < servers_.size(); ++i) statuses_[i].store(servers_[i].status);
}

std::vector<ServerEntry> KyComSession::servers() const {
  std::vector<ServerEntry> out = servers_;
  for (size_t i = 0; i < out.size(); ++i) out[i].status = statuses_[i].load();
  return out;
}

void KyComSession::ReplaceConnection(std::unique_ptr<kycom> next,
                                     std::unique_ptr<Attempt> attempt) {
  active_ = false;
  // Cleared before the join, so an event the old thread raises from here on marks no server.
  // Connect sets it again after the join, where the old thread can no longer clear it.
  connecting_.store(false);
  connection_.reset();  // joins the old attempt's reactor thread
  // The old attempt is released only now, since its thread read it through the callbacks' user
  // pointer until the join.
  attempt_ = std::move(attempt);
  connection_ = std::move(next);
}

void KyComSession::Connect() {
  const int32_t count = static_cast<int32_t>(servers_.size());
  if (index_ >= count || connecting_.load()) return;

  // Choose the server: the first usable one from `index_` on that matches the preferred id;
  // with none, the entry where the pass began.
  if (index_ < 0) index_ = 0;
  const int32_t start = index_;
  int32_t chosen = -1;
  int32_t at = start;
  // With three servers and index_ 2 the order is 2, 0, 1. If entry 2 has status 255 and no id is
  // preferred, entry 0 is chosen and index_ becomes 1.
  for (int32_t looked = 0; looked < count; ++looked) {
    const bool usable = statuses_[at].load() != 255;
    const bool preferred = preferred_id_ == 0 || servers_[at].id == preferred_id_;
    if (usable && preferred) {
      chosen = at;
      break;
    }
    at = (at + 1) % count;
  }
  // Even a list marked 255 throughout gets an attempt, and a first event other than closed sets
  // that entry back to 0, so the mark is not final.
  if (chosen < 0) chosen = start;

  auto attempt = std::make_unique<Attempt>();
  attempt->session = this;
  attempt->generation = g_next_generation.fetch_add(1);
  attempt->server = chosen;
  auto next = std::make_unique<kycom>(&KyComSession::MessageCallback, &KyComSession::EventCallback,
                                      attempt.get());
  kycom* com = next.get();
  ReplaceConnection(std::move(next), std::move(attempt));
  // The generation and flags are set before connect, whose callbacks may run on the other thread
  // before it returns.
  generation_ = attempt_->generation;
  attempted_index_ = chosen;
  active_ = true;
  connecting_.store(true);

  const ServerEntry& server = servers_[chosen];
  SessionTrace("kycom connect %s:%hu\n", platform::Utf16ToUtf8(server.host.view()).c_str(),
               server.port);
  started_ = com->connect(server.host.GetString(), server.port) >= 0;
  // Otherwise the flag would make the next Connect return at once.
  if (!started_) connecting_.store(false);
  index_ = (chosen + 1) % count;
}

// Generations count from 1, so the 0 set here matches no record.
void KyComSession::Close() {
  ReplaceConnection(nullptr, nullptr);
  // Records the closed attempt posted before it ended may still wait in the owner's queue: they
  // are no longer current, so nothing the owner gave up on is acted on later.
  generation_ = 0;
}

int KyComSession::Send(uint32_t type, const void* record, void* context,
                       const kycom_context_header* header) {
  if (!connection_) return -1;
  return connection_->send(type, record, context, header);
}

void KyComSession::SetPostWithin(uint32_t code, uint32_t within_ms) {
  // The code sits in the upper 32 bits and the limit in the lower, so one atomic store changes
  // both and Post never pairs a code with another code's limit.
  post_within_.store(uint64_t{code} << 32 | within_ms);
}

void KyComSession::BoundPosted(std::initializer_list<uint32_t> codes, size_t bytes,
                               PostedMeasurer measure) {
  // A bound of 0 means no limit. It stands while the measurer and the codes are exchanged, and the
  // new bound is stored last.
  posted_bound_.store(0);
  posted_measure_.store(measure);
  auto code = codes.begin();
  // Codes are stored plus 1, so 0 marks a free slot and code 0 can still be listed. Widening to 64
  // bits first keeps the largest code from wrapping to 0. Codes beyond the last slot are left out.
  for (std::atomic<uint64_t>& slot : posted_codes_)
    slot.store(code != codes.end() ? uint64_t{*code++} + 1 : 0);
  posted_bound_.store(bytes);
}

bool KyComSession::IsBoundType(uint32_t code) const {
  for (const std::atomic<uint64_t>& slot : posted_codes_)
    if (slot.load() == uint64_t{code} + 1) return true;
  return false;
}

std::array<size_t, KyComSession::kPostedLanes> KyComSession::TakeRefused() {
  std::array<size_t, kPostedLanes> taken{};
  // Reading and zeroing in one step loses no refusal counted in between.
  for (size_t lane = 0; lane < kPostedLanes; ++lane) taken[lane] = refused_[lane].exchange(0);
  return taken;
}

void KyComSession::NoteTaken(SessionMessageRecord& record) {
  // Dropping the counter below makes a second call do nothing, so the bytes are subtracted once
  // even when a record is noted as taken and freed afterwards.
  if (!record.posted_count) return;
  record.posted_count->fetch_sub(record.posted_bytes);
  record.posted_count.reset();
  record.posted_bytes = 0;
}

// Takes over the record in every case: it is queued or freed, and the caller must not touch it
// afterwards.
bool KyComSession::Post(SessionMessageRecord* record) const {
  const size_t bound = posted_bound_.load();
  const PostedMeasurer measure = posted_measure_.load();
  if (measure != nullptr && IsBoundType(record->code)) {
    // A measure with a negative lane is never refused, but its bytes still count towards the
    // bound.
    const PostedMeasure m = measure(*record, posted_kept_.load());
    // Only this attempt's thread adds to the count, and the owner only takes from it: what the
    // check saw can only have become less.
    if (bound != 0 && m.lane >= 0 && posted_count_->load() + m.bytes > bound) {
      // With a bound of 1000 and 900 bytes waiting, a record of 200 is refused and one of 100
      // still fits. The refused record has no counter yet, so freeing it subtracts nothing.
      refused_[static_cast<size_t>(m.lane) % kPostedLanes].fetch_add(1);
      FreeSessionRecord(record);
      return false;
    }
    // Counted before posting, because the owner may take and free the record as soon as it is
    // queued. The record holds the counter itself, so NoteTaken needs no session.
    record->posted_bytes = m.bytes;
    record->posted_count = posted_count_;
    posted_count_->fetch_add(m.bytes);
  }
  const UINT message = WM_SESSION_BASE + record->code;
  const auto wparam = reinterpret_cast<WPARAM>(record);
  const auto lparam = reinterpret_cast<LPARAM>(this);
  const uint64_t within = post_within_.load();
  const auto within_ms = static_cast<uint32_t>(within);
  // Bytes counted above are given back by FreeSessionRecord here.
  if (message > kLastSessionMessage) {
    FreeSessionRecord(record);
    return false;
  }
  // A refused post frees the record.
  return within_ms != 0 && within >> 32 == record->code
             ? platform::wnd::PostRecordMessageWithin(owner_, message, wparam, lparam,
                                                      &FreeQueuedSessionRecord, within_ms)
             : platform::wnd::PostRecordMessage(owner_, message, wparam, lparam,
                                                &FreeQueuedSessionRecord);
}

void KyComSession::MessageCallback(kycom*, void* user, int result, unsigned int type,
                                   const void* record, void* context,
                                   const kycom_context_header& header) {
  if (user == nullptr) return;
  const auto* attempt = static_cast<const Attempt*>(user);
  SessionTrace("KyComMessageCallback 0x%x, 0x%x\n", type,
               static_cast<unsigned>(GetCurrentThreadId()));
  // Passes the attempt's own generation, not the session's current one, which may already belong
  // to a later attempt.
  attempt->session->OnMessage(result, type, record, context, header, attempt->generation);
}

void KyComSession::EventCallback(kycom* com, void* user, int event, uint32_t, uint16_t) {
  if (user == nullptr) return;
  const auto* attempt = static_cast<const Attempt*>(user);
  attempt->session->OnEvent(com, *attempt, event);
}

void KyComSession::OnEvent(kycom* com, const Attempt& attempt, int event) {
  // Only the attempt's own first event marks its server; the attempt's index was fixed when it
  // started, so a Connect on the UI thread cannot move it.
  bool expected = true;
  if (connecting_.compare_exchange_strong(expected, false) && attempt.server >= 0 &&
      static_cast<size_t>(attempt.server) < servers_.size()) {
    // A close as the first event marks the server 255, which Connect passes over; another first
    // event resets it to 0. A close after that leaves the status alone, as connecting_ is already
    // false.
    statuses_[attempt.server].store(event == KYCOM_EVENT_CLOSED ? 255 : 0);
  }
  connecting_.store(false);
  SessionTrace("KyComEventCallback 0x%x, %p, 0x%x\n", static_cast<unsigned>(event),
               static_cast<void*>(com), static_cast<unsigned>(GetCurrentThreadId()));
  // The payload is the bare kycom pointer, which means something only while the record's
  // generation is the current one.
  Post(NewSessionRecord(0, static_cast<uint32_t>(event), true, com, nullptr, kycom_context_header(),
                        attempt.generation));
}

void KyComSession::OnMessage(int result, uint32_t type, const void* record, void* context,
                             const kycom_context_header& header, uint64_t generation) {
  // Time-outs and failures end here with a trace line; the owner gets no record of them.
  if (result == KYCOM_RESULT_TIMEOUT) {
    SessionTrace("KyComSession::OnMessage KYCOM_RESULT_TIMEOUT, msgtype, %0x\n", type);
    return;
  }
  if (result == KYCOM_RESULT_FAILED) {
    SessionTrace("KyComSession::OnMessage KYCOM_RESULT_FAILED\n");
    return;
  }
  SessionTrace("KyComSession::OnMessage : 0x%x\n", type);
  Post(NewSessionRecord(result, type, false, record, context, header, generation));
}

void KyComSession::SiteQueryCallback(kyudp* udp, void* user, unsigned int type, const void* record,
                                     const sockaddr_in*) {
  auto* session = static_cast<KyComSession*>(user);
  if (session == nullptr) return;
  // Held to the end, so the destructor cannot take udp_ while the answer is being posted and the
  // kyudp deleted.
  std::lock_guard<std::mutex> lock(session->udp_lock_);
  if (session->udp_ != udp) return;  // being released by the owner
  bool expected = false;
  if (!g_site_answered.compare_exchange_strong(expected, true)) return;
  // Posted before the delete below, since the record comes from that kyudp.
  session->OnMessage(KYCOM_RESULT_OK, type, record, nullptr, kycom_context_header(),
                     session->generation_);
  // Deleting the kyudp from its own callback does not wait for this thread.
  delete session->udp_;
  // Cleared so the destructor does not delete it again.
  session->udp_ = nullptr;
}

// Lets another site query in the same process be answered.
void KyComSession::ResetSiteAnswerForTests() { g_site_answered.store(false); }
