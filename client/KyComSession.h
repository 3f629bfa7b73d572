// KyComSession: one server connection of a window (the lobby's login session and probes, a
// room window's session), or the site query that finds the lobby servers.
//
// The connection form holds a list of candidate servers and connects to them round robin
// through one `kycom` per attempt; a server whose attempt ended in a close is passed over
// (status 255) until every server is marked. The site-query form owns a `kyudp` instead and
// sends the query when it is built.
//
// Everything the library reports arrives at the owner window as a posted message
// WM_SESSION_BASE + code (events: 0x10401 connected, 0x10402 closed; messages: 0x10400 + type)
// with wParam = a SessionMessageRecord* and lParam = the session. Failed and timed-out answers
// are dropped here and never reach the window.
//
// Records: created and freed only through NewSessionRecord / FreeSessionRecord, and posted with
// FreeQueuedSessionRecord as their freer (platform/wnd/posted_records.h). The receiver frees
// every record it gets. A record whose post fails is freed at once, and records still queued
// for a window that is destroyed are freed by the queue.
//
// Attempts and generations: every Connect starts a new attempt with a process-unique
// generation number, carried by every record of that attempt. A handler first checks that
// lParam is one of its own live sessions, then that the record is current (IsCurrent): a
// record of a replaced or closed attempt is freed and ignored. The event record's payload is
// the reporting kycom object, kept only for diagnostics: it may already be deleted and must
// never be dereferenced.
//
// Threads: built, connected, closed and deleted on the UI thread. The callbacks run on the
// attempt's reactor thread (the kyudp thread for the site query); they read only what their
// attempt fixed when it started, write the attempted server's status and `connecting`
// (atomics), and post. Close() joins the reactor thread, so no callback of that attempt runs
// after it returns.
// REQUIRES: the owner calls Close() before deleting a connection session.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "client/ServerEntry.h"
#include "kycom/kycom.h"
#include "platform/base/CString.h"
#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"

class kyudp;

constexpr UINT WM_SESSION_BASE = 0x10400;
// Every message a session can post lies in WM_SESSION_BASE .. kLastSessionMessage.
constexpr UINT kLastSessionMessage = 0x303FF;
constexpr UINT WM_SESSION_CONNECTED = WM_SESSION_BASE + KYCOM_EVENT_CONNECTED;
constexpr UINT WM_SESSION_CLOSED = WM_SESSION_BASE + KYCOM_EVENT_CLOSED;

// The record of one posted session message. Only NewSessionRecord makes one.
struct SessionMessageRecord {
  int32_t result = 0;  // KYCOM_RESULT_OK for messages and events
  uint32_t code = 0;   // message type, or KYCOM_EVENT_CONNECTED / KYCOM_EVENT_CLOSED
  // Messages: the heap copy of the decoded record for the types that carry one (see Payload),
  // else null; owned by the record. Events: the reporting kycom object, not owned, never to be
  // dereferenced.
  const void* payload = nullptr;
  void* context = nullptr;  // the context given to kycom::send with the request; null for events
  kycom_context_header header;  // a copy of the message's addressing header; zero for events
  uint64_t generation = 0;      // the attempt that produced the record
  bool owns_payload = false;
  // The bytes the record counts in its session's posted records (KyComSession::BoundPosted),
  // and that count; given back when the owner takes the record or it is freed.
  size_t posted_bytes = 0;
  std::shared_ptr<std::atomic<size_t>> posted_count;

  // The payload as the record type of this message, or null when the record carries none.
  // T must be the record type of `code` (gep_msg_type<code>::record).
  template <typename T>
  const T* Payload() const {
    return owns_payload ? static_cast<const T*>(payload) : nullptr;
  }
  // The same for the record's one holder, to move parts out (to free them later, a part at a
  // time); the record stays valid to free.
  template <typename T>
  T* MutablePayload() {
    return owns_payload ? static_cast<T*>(const_cast<void*>(payload)) : nullptr;
  }
};

// Makes a record. For a message with a record type in the copy table, `record` (read only) is
// deep-copied into the payload; for an event, `record` is the reporting object and is stored
// as it is. Never null (allocation failure ends the process, as everywhere).
SessionMessageRecord* NewSessionRecord(int32_t result, uint32_t code, bool is_event,
                                       const void* record, void* context,
                                       const kycom_context_header& header, uint64_t generation);
// Frees the record and the payload copy it owns (its bytes leave its session's count of
// posted records). Null is allowed.
void FreeSessionRecord(SessionMessageRecord* record);
// True for the message types whose answers carry a payload copy.
bool SessionTypeHasPayload(uint32_t type);

// The queue's freer of a posted session message: frees the record in wParam.
void FreeQueuedSessionRecord(UINT message, WPARAM wparam, LPARAM lparam);

class KyComSession {
 public:
  // Connection form: stores a copy of `servers`; connects nothing.
  KyComSession(HWND owner, const CString& name, const std::vector<ServerEntry>& servers,
               int32_t preferred_id);
  // Site-query form: builds the kyudp object and sends the query for this program's series
  // and site at once. Only the first answer of the process is taken (posted as 0x10400 + 129);
  // the kyudp object is released then.
  KyComSession(HWND owner, const CString& name);
  // Frees the list and the name; the site-query form also releases its kyudp object. A
  // connection that is still open is closed as well, so nothing outlives the session.
  ~KyComSession();
  KyComSession(const KyComSession&) = delete;
  KyComSession& operator=(const KyComSession&) = delete;

  // Starts one connection attempt on the next usable server (see the class comment). Does
  // nothing for an empty list or while an attempt is pending.
  void Connect();
  // Ends the connection: clears active and connecting, deletes the kycom object (joining its
  // thread) and clears the pointer. The attempt's records still queued are no longer current
  // (generation() is 0 until the next Connect).
  void Close();

  // The current connection object (null before Connect and after Close): the owner sends its
  // requests through it with kycom::send.
  kycom* connection() const { return connection_.get(); }
  // Sends through the current connection; -1 without one.
  int Send(uint32_t type, const void* record, void* context = nullptr,
           const kycom_context_header* header = nullptr);

  // True when `record` came from this session's current attempt.
  bool IsCurrent(const SessionMessageRecord& record) const {
    return record.generation != 0 && record.generation == generation_;
  }
  uint64_t generation() const { return generation_; }

  HWND owner() const { return owner_; }
  const CString& name() const { return name_; }
  void set_name(const CString& name) { name_ = name; }
  int32_t index() const { return index_; }
  void set_index(int32_t index) { index_ = index; }
  bool active() const { return active_; }
  void set_active(bool active) { active_ = active; }
  bool connecting() const { return connecting_.load(); }
  // False when the last Connect could not start its attempt (no host, port 0, no socket): no
  // event of that attempt will ever come. UI thread.
  bool started() const { return started_; }
  int32_t preferred_id() const { return preferred_id_; }
  void set_preferred_id(int32_t id) { preferred_id_ = id; }
  // The index of the server the current (or last) attempt went to; -1 before the first.
  int32_t attempted_index() const { return attempted_index_; }
  bool is_site_query() const { return site_query_; }

  size_t server_count() const { return servers_.size(); }
  // The candidate list with the statuses the attempts gave it.
  std::vector<ServerEntry> servers() const;
  // Replaces the list (statuses as given). REQUIRES: no attempt pending (call Close first or
  // after the event).
  void SetServers(const std::vector<ServerEntry>& servers);

  // Turns one answer into a posted record (reactor thread). Public for the site query's path
  // and for tests; `generation` is the attempt the answer belongs to.
  void OnMessage(int result, uint32_t type, const void* record, void* context,
                 const kycom_context_header& header, uint64_t generation);

  // Messages of type `code` may wait for the owner thread's next wake, at most `within_ms`,
  // before it takes them (platform::wnd::PostMessageWithin): for messages that wait for a paced
  // queue anyway, so that a flood of them does not wake the thread once each. One type at a
  // time: a later call replaces the setting; `within_ms` 0 ends it. Any thread.
  void SetPostWithin(uint32_t code, uint32_t within_ms);
  // Posts a record to the owner as the reactor thread does; false when the owner's queue
  // refused it or the bound below did (the record is freed then). Public for benches that
  // stand in for the network.
  bool Post(SessionMessageRecord* record) const;

  // Records of the types `codes` posted and not yet taken by the owner hold at most `bytes`
  // together, as `measure` counts each: a record that would take them past it is dropped on the
  // reactor thread instead of posted, unless `measure` keeps it (no lane), and counted by the
  // lane `measure` gives it (TakeRefused). The owner's queue bounds only how many messages wait,
  // and a flood the owner's thread cannot keep up with would otherwise pile up as many decoded
  // records as that allows, whatever their size. One bound at a time, over at most
  // kBoundTypes types (a later call replaces the setting; codes past that are not bound);
  // `bytes` 0 only counts them, a null `measure` ends both. Any thread; `measure` runs on the
  // reactor thread and must read only the record and `kept`.
  static constexpr size_t kPostedLanes = 16;
  static constexpr size_t kBoundTypes = 4;
  struct PostedMeasure {
    size_t bytes = 0;
    int lane = -1;  // < kPostedLanes; negative: kept, never dropped
  };
  using PostedMeasurer = PostedMeasure (*)(const SessionMessageRecord& record, int64_t kept);
  void BoundPosted(std::initializer_list<uint32_t> codes, size_t bytes, PostedMeasurer measure);
  // The value `measure` is given as `kept` (the owner's user, whose lines are kept). Any thread.
  void SetPostedKept(int64_t kept) { posted_kept_.store(kept); }
  // The bytes of the bounded type posted and not yet taken or freed.
  size_t posted_bytes() const { return posted_count_->load(); }
  // The records the bound dropped since the last call, by lane; resets the counts. Any thread.
  std::array<size_t, kPostedLanes> TakeRefused();
  // The owner took `record` from its queue: its bytes no longer count as posted.
  static void NoteTaken(SessionMessageRecord& record);

  // Forgets that the process has taken its site answer (tests only).
  static void ResetSiteAnswerForTests();

 private:
  struct Attempt;
  static void MessageCallback(kycom* com, void* user, int result, unsigned int type,
                              const void* record, void* context,
                              const kycom_context_header& header);
  static void EventCallback(kycom* com, void* user, int event, uint32_t address, uint16_t port);
  static void SiteQueryCallback(kyudp* udp, void* user, unsigned int type, const void* record,
                                const struct sockaddr_in* from);
  void OnEvent(kycom* com, const Attempt& attempt, int event);
  bool IsBoundType(uint32_t code) const;
  void ReplaceConnection(std::unique_ptr<kycom> next, std::unique_ptr<Attempt> attempt);

  HWND owner_;
  CString name_;
  std::unique_ptr<kycom> connection_;
  std::unique_ptr<Attempt> attempt_;  // fixed while its connection lives
  std::mutex udp_lock_;               // guards udp_ between the UI and the kyudp thread
  kyudp* udp_ = nullptr;
  int32_t index_ = 0;
  // SetPostWithin's type (high half) and milliseconds (low half); read by the reactor thread.
  std::atomic<uint64_t> post_within_{0};
  // BoundPosted's setting, the bytes it counts and the records it refused.
  // The bound types, each as its code + 1 (0: no type).
  std::array<std::atomic<uint64_t>, kBoundTypes> posted_codes_{};
  std::atomic<size_t> posted_bound_{0};
  std::atomic<PostedMeasurer> posted_measure_{nullptr};
  std::atomic<int64_t> posted_kept_{0};
  std::shared_ptr<std::atomic<size_t>> posted_count_ = std::make_shared<std::atomic<size_t>>(0);
  mutable std::array<std::atomic<size_t>, kPostedLanes> refused_{};
  bool active_ = true;
  std::atomic<bool> connecting_{false};
  std::vector<ServerEntry> servers_;  // statuses live in statuses_
  std::unique_ptr<std::atomic<uint8_t>[]> statuses_;
  int32_t preferred_id_ = 0;
  int32_t attempted_index_ = -1;
  uint64_t generation_ = 0;
  bool site_query_ = false;
  bool started_ = false;
};
