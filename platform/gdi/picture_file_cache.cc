/*
 * Keeps decoded pixels of picture files by path and request, so that a second read of an unchanged
 * file needs only a stat and a copy. The readers further down pass their decode as a callback to
 * the cache's lookup, which runs it on a miss without holding the lock and then judges whether the
 * result may be kept. A callback that returns no value asks for nothing to be kept, while an empty
 * picture is a refusal worth remembering. The list, its index and the byte count change together
 * under one mutex, and each entry holds a charge on the shared picture budget, which can call back
 * to have the entry dropped.
 */
#include "platform/gdi/picture_file_cache.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>

#include "platform/base/file.h"
#include "platform/gdi/cancellable_decode.h"
#include "platform/gdi/picture_feed.h"
#include "platform/gdi/picture_worker.h"
#include "platform/gdi/pictures_to_come.h"
#include "platform/gdi/uncached_picture_readers.h"

namespace platform::gdi {

namespace {

// Wider than the tick of any file system's clock, and than the skew between a file server's
// clock and ours.
constexpr int64_t kSettledAfterNs = 1'000'000'000;

// A file written twice within one clock tick can carry the same time both times, so a fresh stamp
// proves little. The window is open on both sides: a file stamped 0.7 s ago or 0.7 s ahead of our
// clock counts as late, one stamped 5 s away in either direction does not.
bool ModifiedLately(const FileStamp& stamp) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t now_ns = static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  const int64_t age = now_ns - stamp.modified_ns;
  return age > -kSettledAfterNs && age < kSettledAfterNs;
}

// An estimate, not a measurement: a single 100 x 100 frame counts 40,000 bytes of pixels plus
// sizeof(KeptFrame), the path's length and 128.
size_t BytesOf(const std::string& path, const KeptPicture& picture) {
  size_t bytes = path.size() + 128;  // the entry and its index
  for (const KeptFrame& frame : picture)
    bytes += sizeof(KeptFrame) + frame.pixels.size() * sizeof(uint32_t);
  return bytes;
}

// Copies, because a kept picture is shared between callers and must stay as it is.
DecodedPicture DecodedOf(const KeptFrame& frame) {
  DecodedPicture picture;
  picture.width = frame.width;
  picture.height = frame.height;
  picture.pixels.assign(frame.pixels.begin(), frame.pixels.end());
  return picture;
}

// Takes the pixels away from the frame, so it is for frames the caller alone owns, such as the
// plain bitmap that bypasses the cache.
DecodedPicture DecodedOf(KeptFrame&& frame) {
  DecodedPicture picture;
  picture.width = frame.width;
  picture.height = frame.height;
  picture.pixels = std::move(frame.pixels);
  return picture;
}

// New bitmaps of the kept frames; false (and none) when one cannot be made.
bool BitmapsOf(const KeptPicture& picture, std::vector<AnimationFrame>* frames) {
  for (const KeptFrame& kept : picture) {
    HBITMAP bitmap = BitmapFromPicture(DecodedOf(kept));
    if (bitmap == nullptr) {
      // Bitmaps already made for earlier frames go as well, so a caller gets the whole animation
      // or nothing.
      FreeAnimation(frames);
      return false;
    }
    frames->push_back({bitmap, kept.delay_ms});
  }
  // An empty kept picture, which is how a refusal is remembered, ends here as false.
  return !frames->empty();
}

}  // namespace

// A path that cannot be read by stat, or is no regular file, gives a stamp with `known` false, and
// Get then neither looks up nor keeps anything for it. Links are followed, so the stamp is that of
// the target.
FileStamp StampOfFile(const std::string& native_path) {
  FileStamp stamp;
  struct stat st {};
  if (::stat(native_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return stamp;
  stamp.known = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return stamp;
}

PictureFileCache::PictureFileCache(size_t max_bytes, size_t max_entries)
    : max_bytes_(max_bytes), max_entries_(max_entries) {}

// The result is never null: failure is an empty picture. Two threads that miss on the same key
// both decode, and the later one to finish replaces the other's entry.
std::shared_ptr<const KeptPicture> PictureFileCache::Get(
    const std::string& native_path, const PictureRequest& request,
    const std::function<std::optional<KeptPicture>()>& decode) {
  Key key{native_path, request};
  // Taken before the file is read, so that a change made during the decode shows up when the stamp
  // is compared again afterwards.
  const FileStamp before = StampOfFile(native_path);
  if (before.known) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = index_.find(key);
    if (found != index_.end()) {
      if (found->second->stamp == before) {
        // Moves the entry to the front as the most recently used. Splicing within a list leaves
        // its iterators valid, so the index needs no change.
        entries_.splice(entries_.begin(), entries_, found->second);
        return found->second->picture;
      }
      DropLocked(found->second);  // the file was replaced or rewritten
    }
  }
  // The decode runs on this thread, so comparing the thread's counters before and after tells
  // whether this decode was the one cut short.
  const uint64_t stops_before = StoppedAtBudgetOnThisThread();
  const uint64_t no_room_before = DecodesRefusedForRoomOnThisThread();
  std::optional<KeptPicture> decoded = decode();
  if (!decoded) return std::make_shared<const KeptPicture>();
  auto picture = std::make_shared<const KeptPicture>(std::move(*decoded));
  // A decode stopped at its CPU budget tells the thread's pace, not what the file holds; one
  // refused for room tells what other pictures hold now.
  if (StoppedAtBudgetOnThisThread() != stops_before ||
      DecodesRefusedForRoomOnThisThread() != no_room_before)
    return picture;
  // Kept only when the stamp taken before the decode is known, is old enough to be trusted to
  // change on the next write, and still matches the file now.
  if (!before.known || ModifiedLately(before) || StampOfFile(native_path) != before) return picture;
  const size_t bytes = BytesOf(native_path, *picture);
  // Turned away here because the eviction loop below would otherwise empty the whole cache and
  // then drop this picture too.
  if (bytes > max_bytes_) return picture;
  uint64_t serial = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each insertion gets its own number, by which the budget's callback can tell this entry from
    // a later one under the same key.
    serial = ++serial_;
  }
  // Charged outside the lock: the budget may let other entries go, which takes it.
  PictureCharge charge(Pictures().Charge(bytes, PictureBudget::Holder::kAnyThread,
                                         [this, key, serial] { LetGo(key, serial); }));
  // Without room in the budget the caller still gets the picture; it is just not kept.
  if (!charge) return picture;
  std::lock_guard<std::mutex> lock(mutex_);
  // The lock was free during the decode, so another thread may have kept the same key meanwhile.
  // That entry must go first, since emplace does not overwrite an existing index entry.
  if (const auto found = index_.find(key); found != index_.end()) DropLocked(found->second);
  entries_.push_front(Entry{key, before, picture, bytes, serial, std::move(charge)});
  // The key is moved only here, after the entry took its copy.
  index_.emplace(std::move(key), entries_.begin());
  bytes_ += bytes;
  // Drops from the least recently used end. With a cap of 100 bytes, two entries of 40 and a new
  // one of 30, the total of 110 is over, the older 40 goes and 70 remain.
  while (bytes_ > max_bytes_ || entries_.size() > max_entries_)
    DropLocked(std::prev(entries_.end()));
  return picture;
}

// The caller holds the mutex. The iterator is taken by value because callers pass the one stored
// in the index node that is erased here, and the index goes first because its key is read from the
// entry.
void PictureFileCache::DropLocked(Entries::iterator entry) {
  bytes_ -= entry->bytes;
  index_.erase(entry->key);
  entries_.erase(entry);
}

// Called by the budget, perhaps after the entry has been dropped or replaced. If serial 5 was
// replaced by serial 6, a late call for 5 finds 6 and leaves it alone.
void PictureFileCache::LetGo(const Key& key, uint64_t serial) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = index_.find(key);
  if (found == index_.end() || found->second->serial != serial) return;
  found->second->charge.Forget();  // the budget knows it no more
  DropLocked(found->second);
}

// Pictures already handed out live on, as their callers share ownership of them.
void PictureFileCache::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  index_.clear();
  entries_.clear();
  bytes_ = 0;
}

size_t PictureFileCache::entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

size_t PictureFileCache::bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

PictureFileCache& PictureFiles() {
  static auto* cache = new PictureFileCache;  // never destroyed: workers may still use it at exit
  return *cache;
}

// The readers of image.h: on a miss the window thread's part of the decode, and what it cannot
// do handed to the picture worker, which keeps the whole picture under the same request; new
// bitmaps of the kept pixels otherwise.

ImageFileRead ReadImageFileForBitmap(const std::string& native_path, int width, int height) {
  // One missing side means the picture's own size, so 200 x 0 and 0 x 0 share one cache key.
  if (width <= 0 || height <= 0) width = height = 0;
  const PictureRequest request{PictureRequest::Reader::kImageFile, width, height, 0};
  bool hand_over = false;
  ImageFileRead out;
  out.size = SIZE{width, height};
  const uint64_t no_room_before = DecodesRefusedForRoomOnThisThread();
  SIZE declared{0, 0};
  // A plain bitmap file goes straight into the caller's bitmap: a kept copy would only double
  // its memory, and copying it out again costs what reading the file does.
  KeptPicture plain;
  const auto kept = PictureFiles().Get(native_path, request, [&]() -> std::optional<KeptPicture> {
    ReaderResult read = ReadImageFileUncached(native_path, width, height, ReaderPlace{});
    // Remembered outside the callback because a refusal for want of room leaves no picture to take
    // the size from.
    declared = width > 0 ? SIZE{width, height} : SIZE{read.width, read.height};
    hand_over = read.outcome == ReaderResult::Outcome::kHandOver;
    if (hand_over) {
      // With no size asked for, the caller learns the picture's own size now, before the worker
      // has any pixels.
      if (width == 0) out.size = SIZE{read.width, read.height};
      return std::nullopt;
    }
    if (read.outcome != ReaderResult::Outcome::kDecoded) return KeptPicture{};
    if (read.stored_plain) {
      plain = std::move(read.frames);
      return std::nullopt;
    }
    return std::move(read.frames);
  });
  // Checked before the pixels, as `kept` is empty here just as it is after a failure.
  if (hand_over) {
    out.job = DecodeOnPictureWorker(native_path, request);
    return out;
  }
  if (!plain.empty())
    out.picture = DecodedOf(std::move(plain.front()));
  else if (!kept->empty())
    out.picture = DecodedOf(kept->front());
  out.size = SIZE{out.picture.width, out.picture.height};
  // Only a decode refused for room, with a size within the limits, is reported as such; other
  // failures leave a size of 0 x 0 and no flag.
  if (out.picture.width == 0 && DecodesRefusedForRoomOnThisThread() != no_room_before &&
      PictureWithinLimits(declared.cx, declared.cy)) {
    out.no_room = true;
    out.size = declared;
  }
  return out;
}

// Gives one of three bitmaps: a placeholder of the declared size when there was no room, one to be
// filled by the worker's job, or one made from the pixels at hand.
HBITMAP LoadImageFile(const std::string& native_path, int width, int height) {
  if (width <= 0 || height <= 0) width = height = 0;
  ImageFileRead read = ReadImageFileForBitmap(native_path, width, height);
  if (read.no_room)
    return PlaceholderBitmap(static_cast<int>(read.size.cx), static_cast<int>(read.size.cy),
                             BitmapSource::File(native_path, width, height));
  const HBITMAP bitmap = read.job != nullptr
                             ? BitmapToCome(std::move(read.job), static_cast<int>(read.size.cx),
                                            static_cast<int>(read.size.cy))
                             : BitmapFromPicture(std::move(read.picture));
  if (bitmap != nullptr)
    KeepUnderBudget(AsBitmap(bitmap), BitmapSource::File(native_path, width, height));
  return bitmap;
}

bool LoadAnimation(const std::string& native_path, std::vector<AnimationFrame>* frames,
                   size_t max_frames, int max_side, size_t max_bytes, PendingPicture* pending) {
  if (pending != nullptr) *pending = PendingPicture();
  if (!frames) return false;
  frames->clear();
  // All three limits are part of the key, so an animation cut short by a small limit is not served
  // to a caller who allows more.
  const PictureRequest request{PictureRequest::Reader::kAnimation,
                               static_cast<long long>(max_frames), max_side,
                               static_cast<long long>(max_bytes)};
  ReaderResult handed;
  const auto kept = PictureFiles().Get(native_path, request, [&]() -> std::optional<KeptPicture> {
    ReaderResult read =
        ReadAnimationUncached(native_path, max_frames, max_side, max_bytes, ReaderPlace{});
    if (read.outcome == ReaderResult::Outcome::kHandOver) {
      handed = std::move(read);
      return std::nullopt;
    }
    if (read.outcome != ReaderResult::Outcome::kDecoded) return KeptPicture{};
    return std::move(read.frames);
  });
  // On a cache hit the callback does not run and `handed` keeps its default outcome, so the kept
  // frames are used.
  if (handed.outcome != ReaderResult::Outcome::kHandOver) return BitmapsOf(*kept, frames);
  auto job = DecodeOnPictureWorker(native_path, request);
  if (pending != nullptr) {
    pending->job = std::move(job);
    pending->width = handed.width;
    pending->height = handed.height;
  }
  if (!handed.frames.empty()) BitmapsOf(handed.frames, frames);
  // With `pending` given, true can come with no frames at all, so the caller must be ready to wait
  // for the job.
  return !frames->empty() || pending != nullptr;
}

// The job's picture is read only once the job is done. `frames` is emptied first, so it is empty
// whenever this returns false.
bool TakeWholeAnimation(const PendingPicture& pending, std::vector<AnimationFrame>* frames) {
  frames->clear();
  if (!pending.Done() || pending.job->picture == nullptr || pending.job->picture->empty())
    return false;
  return BitmapsOf(*pending.job->picture, frames);
}

namespace {

// A worker's decode of a file's first frame through the cache: `decode` decodes the bytes into
// the picture, false when it refused them; `stopped` says whether it was told to stop.
bool FirstFrameOfFile(const std::string& native_path, const PictureRequest& request,
                      size_t max_bytes,
                      const std::function<bool(const std::string&, DecodedPicture*)>& decode,
                      const std::function<bool()>& stopped, DecodedPicture* out) {
  *out = DecodedPicture();
  // Tells a miss from a hit: on a miss the decode has already written into `out`, on a hit the
  // pixels must be copied from the cache.
  bool ran = false;
  const auto kept = PictureFiles().Get(native_path, request, [&]() -> std::optional<KeptPicture> {
    ran = true;
    std::string bytes;
    if (ReadRegularFile(native_path, max_bytes, bytes) != RegularFileRead::kOk ||
        !decode(bytes, out)) {
      *out = DecodedPicture();
      // A stop says nothing about the file, so nothing is kept; any other failure is remembered as
      // an empty picture.
      if (stopped()) return std::nullopt;
      return KeptPicture{};
    }
    KeptFrame frame;
    frame.width = out->width;
    frame.height = out->height;
    frame.pixels.assign(out->pixels.begin(), out->pixels.end());
    return KeptPicture{std::move(frame)};
  });
  if (!ran && !kept->empty()) *out = DecodedOf(kept->front());
  return out->width > 0;
}

}  // namespace

// Its stop test is constantly false, so a failed read or decode counts as a refusal by the file.
bool DecodePictureFile(const std::string& native_path, int max_side, size_t max_bytes,
                       DecodedPicture* out) {
  return FirstFrameOfFile(
      native_path,
      {PictureRequest::Reader::kFirstFrame, max_side, static_cast<long long>(max_bytes), 0},
      max_bytes,
      [max_side](const std::string& bytes, DecodedPicture* picture) {
        return DecodePicture(bytes.data(), bytes.size(), picture, max_side);
      },
      [] { return false; }, out);
}

bool DecodePictureFileUnlessStopped(const std::string& native_path, size_t max_bytes,
                                    const std::function<bool()>& stop, DecodedPicture* out,
                                    SIZE shown) {
  // A box with a side missing means no shrinking and gives 0 below. Otherwise the width fills the
  // high 32 bits and the height the low ones: 64 x 48 becomes 274,877,906,992, and 48 x 64 gets a
  // different key.
  if (shown.cx <= 0 || shown.cy <= 0) shown = SIZE{0, 0};
  // Kept under the size it was shrunk to: a face shown in a small box keeps the box's pixels.
  const long long scaled = static_cast<long long>(shown.cx) << 32 | static_cast<uint32_t>(shown.cy);
  // With no box, the request equals that of DecodePictureFile at kMaxPictureSide and the same byte
  // limit, so the two share an entry.
  return FirstFrameOfFile(
      native_path,
      {PictureRequest::Reader::kFirstFrame, kMaxPictureSide, static_cast<long long>(max_bytes),
       scaled},
      max_bytes,
      [&stop, shown](const std::string& bytes, DecodedPicture* picture) {
        return DecodePictureUnlessStopped(bytes.data(), bytes.size(), picture, stop,
                                          kMaxPictureSide, shown);
      },
      stop, out);
}

}  // namespace platform::gdi
