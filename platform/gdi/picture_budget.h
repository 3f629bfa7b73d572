// One budget for every decoded picture the program keeps: the HTML views' pictures, the copies
// the picture file cache keeps, and whatever else holds decoded pixels beyond a paint. A holder
// charges the bytes of a picture before it keeps it; when the pictures kept would then pass the
// budget, the copies no window draws from (the file cache's, kept by any thread) go first, then
// the least recently shown pictures (their holders free them and decode them again when they
// are next shown). A picture shown within the last kPinnedMs is not let go: the
// windows showing it would ask for it again at their next paint, and the two would take turns
// for ever. A charge that cannot be met without letting go of such a picture is refused; the
// holder then shows the picture's placeholder, and the budget says so in the log, once for
// each refusal.
//
// Decodes in progress are held to the same budget: a reader asks RoomForDecode before it
// allocates a picture's pixels (or a decoder's working memory) and refuses what does not fit.
//
// Threads: any; one lock, never held while a holder's let_go runs. A holder says which thread
// its pictures live on. A charge made for a window-thread holder (made on the window thread)
// may let go of any picture; a charge made for an any-thread holder lets go only of other
// any-thread pictures, since the window thread's pictures may not be touched from elsewhere.
// let_go runs on the charging thread, after the picture's bytes were taken off the budget; it
// must free the picture (the budget no longer knows the id) and may charge or release others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace platform::gdi {

// What all decoded pictures together may keep, in bytes of pixels.
inline constexpr size_t kPictureBudgetBytes = 24u << 20;

class PictureBudget {
 public:
  enum class Holder { kWindowThread, kAnyThread };
  using Id = uint64_t;  // 0: none
  static constexpr uint64_t kPinnedMs = 1000;

  explicit PictureBudget(size_t limit = kPictureBudgetBytes);
  PictureBudget(const PictureBudget&) = delete;
  PictureBudget& operator=(const PictureBudget&) = delete;

  // Charges `bytes` for a picture about to be kept, letting go of pictures shown longest ago
  // as needed; the picture counts as shown now. 0 when it does not fit: the caller keeps
  // nothing. `what` names the picture in the log line of a refusal (none when empty).
  Id Charge(size_t bytes, Holder holder, std::function<void()> let_go, const char* what = "");
  // The picture was shown (drawn) now.
  void Shown(Id id);
  // The holder freed the picture itself; its let_go is not called. An unknown id is ignored.
  void Release(Id id);

  // Bytes a decode may allocate now: the budget less what may not be let go at the moment.
  size_t RoomForDecode() const;
  // Whether a decode of that many bytes fits; when not, a log line names `what`.
  bool DecodeFits(size_t bytes, const char* what) const;

  size_t limit() const;
  size_t charged() const;
  size_t pictures() const;
  // For tests: another limit (pictures over it are let go at the next charge). Returns the old.
  size_t SetLimit(size_t limit);
  uint64_t refusals() const;

 private:
  struct Entry {
    size_t bytes = 0;
    Holder holder = Holder::kAnyThread;
    uint64_t shown_serial = 0;  // order of showing
    uint64_t shown_ms = 0;
    std::function<void()> let_go;
  };
  bool PinnedLocked(const Entry& e, uint64_t now) const;
  size_t PinnedBytesLocked(uint64_t now) const;

  mutable std::mutex mutex_;
  size_t limit_;
  size_t charged_ = 0;
  uint64_t next_id_ = 1;
  uint64_t serial_ = 0;
  uint64_t refusals_ = 0;
  std::map<Id, Entry> entries_;
  std::multimap<uint64_t, Id> by_showing_;  // shown_serial -> id, least recently shown first
};

// The process's budget.
PictureBudget& Pictures();

// How many decodes DecodeFits refused on the calling thread so far: a reader tells a picture
// refused for room (not its fault, and shown later) from one it could not read.
uint64_t DecodesRefusedForRoomOnThisThread();

// A charge held by an object: released when it goes. Window thread or any, as its holder.
class PictureCharge {
 public:
  PictureCharge() = default;
  explicit PictureCharge(PictureBudget::Id id) : id_(id) {}
  ~PictureCharge() { Reset(); }
  PictureCharge(PictureCharge&& o) noexcept : id_(o.id_) { o.id_ = 0; }
  PictureCharge& operator=(PictureCharge&& o) noexcept {
    if (this != &o) {
      Reset();
      id_ = o.id_;
      o.id_ = 0;
    }
    return *this;
  }
  void Reset() {
    if (id_) Pictures().Release(id_);
    id_ = 0;
  }
  // Forgets the id without releasing it: the budget let it go already.
  void Forget() { id_ = 0; }
  PictureBudget::Id id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

 private:
  PictureBudget::Id id_ = 0;
};

}  // namespace platform::gdi
