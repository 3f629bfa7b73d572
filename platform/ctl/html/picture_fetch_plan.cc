/*
 * Keeps the state of one view's pictures as ids that move between queues as the caller reports
 * events. A web picture goes from queued_ through running_ to arrived_ and leaves in TakeDecode;
 * local ones go through local_, and through put_off_ when the caller puts them off. NextTransfer
 * and TransfersToEnd are const: they give advice, and the state changes once the caller answers
 * with Started, Ended, Deferred or Forget. large_holder_ spans both halves, taken during a
 * transfer and given back after the decode, with 0 meaning free.
 */
#include "platform/ctl/html/picture_fetch_plan.h"

#include <algorithm>
#include <tuple>

namespace platform::ctl::html {

std::string PictureFetchPlan::ServerOf(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t end = url.find_first_of("/?#", start);
  std::string server = url.substr(0, end == std::string::npos ? url.size() : end);
  for (char& c : server)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return server;
}

void PictureFetchPlan::AskWeb(Id id, const std::string& url, Ms now) {
  queued_.push_back({id, ServerOf(url), false});
  last_asked_ = now;
}

void PictureFetchPlan::AskLocal(Id id, Ms now) {
  local_.push_back(id);
  last_asked_ = now;
}

void PictureFetchPlan::PutOff(Id id, Ms now) { put_off_.push_back({id, true, 0, 0, now}); }

bool PictureFetchPlan::Holding(const Running& r, Ms now) const {
  if (now - r.started < kFreshMs) return true;
  // Counts the raw bytes of the open window, so a transfer that speeds up holds a slot as soon as
  // 16384 bytes are in, without waiting for the window to close.
  if (r.bytes - r.window_start_bytes >= kSlotBytesPerSecond) return true;  // this window's
  return r.had_window && r.last_window_bytes >= kSlotBytesPerSecond;
}

size_t PictureFetchPlan::UnderWayFrom(const std::string& server) const {
  return static_cast<size_t>(std::count_if(running_.begin(), running_.end(),
                                           [&](const Running& r) { return r.server == server; }));
}

std::optional<PictureFetchPlan::Id> PictureFetchPlan::NextTransfer(Ms now) const {
  if (queued_.empty() || !RoomToWait()) return std::nullopt;
  size_t holding = 0, elsewhere = 0;
  for (const Running& r : running_) {
    // The page's own server is left out of both counts, so its transfers take no room from the
    // others.
    if (IsHome(r.server)) continue;
    ++elsewhere;
    if (Holding(r, now)) ++holding;
  }
  const bool room_elsewhere = holding < kHoldingTransfers && elsewhere < kMostTransfers;
  // Ranked by: a large one asked for again once the place is free, then the page's own server,
  // then the server with the fewest under way, then the order asked.
  std::optional<std::tuple<int, size_t, size_t>> best;
  std::optional<Id> pick;
  for (size_t i = 0; i < queued_.size(); ++i) {
    const Queued& q = queued_[i];
    // Passed over rather than waited for, so plain pictures behind it can still start.
    if (q.large && large_holder_ != 0) continue;
    const size_t under_way = UnderWayFrom(q.server);
    if (under_way >= kTransfersPerServer) continue;
    const bool mine = IsHome(q.server);
    if (!mine && !room_elsewhere) continue;
    // The lowest rank wins. Of two other servers with 3 and 1 under way, {2, 1, 5} beats {2, 3,
    // 0}; the index breaks ties in favour of the one asked first.
    const std::tuple<int, size_t, size_t> rank{q.large ? 0 : mine ? 1 : 2, mine ? 0 : under_way, i};
    if (!best || rank < *best) {
      best = rank;
      pick = q.id;
    }
  }
  return pick;
}

void PictureFetchPlan::Started(Id id, Ms now) {
  const auto it =
      std::find_if(queued_.begin(), queued_.end(), [&](const Queued& q) { return q.id == id; });
  if (it == queued_.end()) return;
  Running r;
  r.id = id;
  r.server = it->server;
  r.large = it->large;
  r.started = r.window_start = r.slow_start = now;
  // One asked for again as large takes the place at its start, so GrowLarge refuses others from
  // then on.
  if (it->large) large_holder_ = id;
  queued_.erase(it);
  running_.push_back(std::move(r));
}

// `bytes` is the total received so far, not the amount since the last call.
void PictureFetchPlan::Progress(Id id, size_t bytes, Ms now) {
  for (Running& r : running_) {
    if (r.id != id) continue;
    r.bytes = bytes;
    if (now - r.window_start >= 1000) {
      // Scaled to a full second because reports come at uneven times: 24576 bytes over 1500 ms
      // count as 16384.
      r.last_window_bytes = static_cast<size_t>(static_cast<double>(bytes - r.window_start_bytes) *
                                                1000.0 / static_cast<double>(now - r.window_start));
      r.window_start = now;
      r.window_start_bytes = bytes;
      r.had_window = true;
    }
    // A window that brought enough starts the next; one that did not ends the transfer.
    const Ms slow_for = now - r.slow_start;
    // Multiplied out instead of divided: over exactly 5000 ms at least 2560 bytes are needed.
    // TransfersToEnd makes the opposite test, so a transfer that falls silent is ended though no
    // Progress comes.
    if (slow_for >= kSlowMs && (bytes - r.slow_start_bytes) * 1000 >=
                                   kSlowBytesPerSecond * static_cast<size_t>(slow_for)) {
      r.slow_start = now;
      r.slow_start_bytes = bytes;
    }
    return;
  }
}

std::vector<PictureFetchPlan::Id> PictureFetchPlan::TransfersToEnd(Ms now) const {
  std::vector<Id> out;
  for (const Running& r : running_) {
    const Ms slow_for = now - r.slow_start;
    const bool too_slow =
        slow_for >= kSlowMs &&
        (r.bytes - r.slow_start_bytes) * 1000 < kSlowBytesPerSecond * static_cast<size_t>(slow_for);
    if (now - r.started >= transfer_ms_ || too_slow) out.push_back(r.id);
  }
  // With every place taken while slots are free, the pictures of other servers waiting are not
  // held until the slow transfers' time is up: the slowest of those that had kSlowMs give way.
  size_t holding = 0, elsewhere = 0;
  std::vector<const Running*> slow;
  for (const Running& r : running_) {
    // Transfers already due to end are leaving anyway, so they count neither as holding nor as
    // under way.
    if (IsHome(r.server) || std::find(out.begin(), out.end(), r.id) != out.end()) continue;
    ++elsewhere;
    if (Holding(r, now))
      ++holding;
    else if (now - r.started >= kSlowMs)
      slow.push_back(&r);
  }
  if (elsewhere < kMostTransfers || holding >= kHoldingTransfers || slow.empty()) return out;
  size_t waiting = 0;
  // Counts the pictures that could start in a freed place; ending a transfer for one held back by
  // its server's limit or the large place would gain nothing.
  for (const Queued& q : queued_)
    if (!IsHome(q.server) && !(q.large && large_holder_ != 0) &&
        UnderWayFrom(q.server) < kTransfersPerServer)
      ++waiting;
  // With 10 waiting, 4 holding and 20 slow ones, min(10, 6 - 4, 20) ends 2.
  const size_t give_way = std::min({waiting, kHoldingTransfers - holding, slow.size()});
  std::partial_sort(slow.begin(), slow.begin() + static_cast<std::ptrdiff_t>(give_way), slow.end(),
                    [](const Running* a, const Running* b) {
                      return a->last_window_bytes < b->last_window_bytes;
                    });
  for (size_t i = 0; i < give_way; ++i) out.push_back(slow[i]->id);
  return out;
}

bool PictureFetchPlan::GrowLarge(Id id) {
  // Marked large even when refused below, so PlainToCome stops counting it as a possible plain
  // picture.
  for (Running& r : running_)
    if (r.id == id) r.large = true;
  if (large_holder_ != 0 && large_holder_ != id) return false;
  large_holder_ = id;
  return true;
}

void PictureFetchPlan::Arrived(Id id, bool costly, uint64_t cost, size_t bytes, Ms now) {
  // The large place is kept here, unlike in Ended: the body is still in memory until Decoded.
  std::erase_if(running_, [&](const Running& r) { return r.id == id; });
  arrived_.push_back({id, costly, cost, bytes, now});
}

void PictureFetchPlan::Ended(Id id) {
  std::erase_if(running_, [&](const Running& r) { return r.id == id; });
  ReleaseLarge(id);
}

void PictureFetchPlan::Deferred(Id id, Ms) {
  const auto it =
      std::find_if(running_.begin(), running_.end(), [&](const Running& r) { return r.id == id; });
  if (it == running_.end()) return;
  // Goes to the back of the queue, but its large mark ranks it first once the place is free. The
  // server is copied before the running entry is erased.
  queued_.push_back({id, it->server, true});
  running_.erase(it);
  ReleaseLarge(id);
}

void PictureFetchPlan::Forget(Id id) {
  std::erase_if(queued_, [&](const Queued& q) { return q.id == id; });
}

bool PictureFetchPlan::RoomToWait() const {
  size_t bytes = 0;
  // The large body is left out, or it could block new transfers by itself.
  for (const Waiting& w : arrived_)
    if (w.id != large_holder_) bytes += w.bytes;
  return bytes < kMostWaitingBytes;
}

bool PictureFetchPlan::PlainToCome() const {
  return std::any_of(queued_.begin(), queued_.end(), [](const Queued& q) { return !q.large; }) ||
         std::any_of(running_.begin(), running_.end(), [](const Running& r) { return !r.large; });
}

// Says whether a costly picture waiting since `since` may be decoded; if not, lowers *retry_at to
// the earliest time that could change. Waiting since 1000 with the last request at 3500 and
// nothing plain to come, it is due at 4000 but settled at 3800, so 3800 is kept.
bool PictureFetchPlan::CostlyMayGo(Ms since, Ms now, std::optional<Ms>* retry_at) const {
  const auto later = [&](Ms at) {
    if (!*retry_at || at < **retry_at) *retry_at = at;
  };
  const Ms due = since + kCostlyWaitMs;
  // Full waiting room lets costly ones through, since decoding them is what makes room for
  // transfers again.
  if (due <= now || !RoomToWait()) return true;
  const bool plain_to_come = PlainToCome();
  const Ms settled = last_asked_ ? *last_asked_ + kAskingSettledMs : now;
  if (!plain_to_come && settled <= now) return true;
  later(due);
  if (!plain_to_come) later(settled);
  return false;
}

PictureFetchPlan::Decode PictureFetchPlan::TakeDecode(Ms now) {
  Decode d;
  if (!local_.empty()) {
    d.kind = Decode::kLocal;
    d.id = local_.front();
    local_.pop_front();
    return d;
  }
  int best = -1;
  for (size_t i = 0; i < arrived_.size(); ++i) {
    const Waiting& w = arrived_[i];
    if (w.costly && !CostlyMayGo(w.since, now, &d.retry_at)) continue;
    if (best >= 0) {
      const Waiting& b = arrived_[static_cast<size_t>(best)];
      // false sorts before true, so a plain picture beats a costly one whatever their costs; then
      // the lower cost, then the lower id.
      if (std::tuple(w.costly, w.cost, w.id) >= std::tuple(b.costly, b.cost, b.id)) continue;
    }
    best = static_cast<int>(i);
  }
  const bool plain_next = best >= 0 && !arrived_[static_cast<size_t>(best)].costly;
  // A put-off local picture goes ahead of a costly web one. The front has waited longest, so
  // testing it is enough.
  if (!plain_next && !put_off_.empty() && CostlyMayGo(put_off_.front().since, now, &d.retry_at)) {
    d.kind = Decode::kLocal;
    d.id = put_off_.front().id;
    put_off_.pop_front();
    // Candidates refused earlier in this call may have set a retry time, which has no meaning
    // beside a picture.
    d.retry_at.reset();
    return d;
  }
  if (best >= 0) {
    d.kind = Decode::kWeb;
    d.id = arrived_[static_cast<size_t>(best)].id;
    arrived_.erase(arrived_.begin() + best);
    d.retry_at.reset();
  }
  return d;
}

void PictureFetchPlan::Decoded(Id id) { ReleaseLarge(id); }

void PictureFetchPlan::DropAll() {
  queued_.clear();
  // Frees the large place if a waiting body holds it; a transfer under way keeps it until Ended.
  for (const Waiting& w : arrived_) ReleaseLarge(w.id);
  arrived_.clear();
  local_.clear();
  put_off_.clear();
}

}  // namespace platform::ctl::html
