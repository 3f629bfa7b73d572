// The pictures decoded from files, kept so that a file is decoded once for each size asked: a
// picker that previews the face under the pointer, a chat that shows the same face on every
// line, a list that reloads its pictures, each pay the decode once. A refusal is kept as well,
// so a hostile file costs its refusal once and not once a mouse move.
//
// Every reader of picture files goes through it: LoadImageFile and LoadAnimation (image.h, and
// through them the face picture object and CGifImage) on the window thread, the picture worker
// (picture_worker.h) for what those hand over, keeping it under their request, DecodePictureFile
// (PictureFileLoader's workers) and DecodePictureFileUnlessStopped (the HTML views' local
// pictures) on any thread.
//
// An entry is found by the file's name, by what tells its content on disk (device, inode, size,
// modification time: a pack file replaced or rewritten is read anew) and by what the reader was
// asked (which reader, the size or the limits). A file modified within the last second is
// decoded but not kept, since a second write within the same tick of the file system's clock
// would leave its size and time as they were. Neither is a decode stopped at its CPU budget
// (image.h): where it stopped tells the machine's pace, not what the file holds. At most
// kPictureCacheBytes of pixels are kept; the entries used longest ago go first. What is kept is
// charged to the budget of decoded pictures (picture_budget.h) as well: an entry the budget
// lets go is dropped, and a picture it cannot hold is handed over and not kept.
//
// Ownership: the cache keeps its own pixels and hands copies. Every bitmap a reader returns is
// the caller's, as it was before, whether it was decoded now or copied from the cache.
// Threads: any; one lock, never held while a file is read or decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/image.h"
#include "platform/gdi/picture_budget.h"

namespace platform::gdi {

inline constexpr size_t kPictureCacheBytes = 16u << 20;
inline constexpr size_t kPictureCacheEntries = 1024;

// One frame as kept: 32-bit premultiplied pixels, top-down rows, in the pixel blocks bitmaps
// use, so that a decoded picture is kept without a copy.
struct KeptFrame {
  int width = 0;
  int height = 0;
  int delay_ms = 0;
  PixelWords pixels;
};
// What a reader gave for a file: its frames, none when it refused the file.
using KeptPicture = std::vector<KeptFrame>;

// What a reader was asked beside the file: which reader, and the size or the limits it was
// given (each reader's own numbers).
struct PictureRequest {
  enum class Reader { kImageFile, kAnimation, kFirstFrame };
  Reader reader = Reader::kImageFile;
  long long a = 0, b = 0, c = 0;
  auto operator<=>(const PictureRequest&) const = default;
};

// What tells a file's content on disk; `known` is false when the path names no regular file
// (nothing is kept for it, and it is read each time, as the readers refuse it at once).
struct FileStamp {
  bool known = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOfFile(const std::string& native_path);

class PictureFileCache {
 public:
  explicit PictureFileCache(size_t max_bytes = kPictureCacheBytes,
                            size_t max_entries = kPictureCacheEntries);
  PictureFileCache(const PictureFileCache&) = delete;
  PictureFileCache& operator=(const PictureFileCache&) = delete;

  // The picture kept for the file as asked when the file is still the one it was read from;
  // else what `decode` gives, kept unless the file changed while it was decoded or was
  // modified within the last second, or a decode stopped at its budget meanwhile. A `decode`
  // that gives nothing (it was told to stop) keeps nothing and hands an empty picture; nor is a
  // refusal kept when the decode did not fit in the budget of decoded pictures (there may be room
  // later). Never
  // null. `decode` runs outside the lock; two threads asking for one file at once may both
  // decode it.
  std::shared_ptr<const KeptPicture> Get(const std::string& native_path,
                                         const PictureRequest& request,
                                         const std::function<std::optional<KeptPicture>()>& decode);

  // Forgets every entry.
  void Clear();
  // What is kept: entries, and their pixel bytes.
  size_t entries() const;
  size_t bytes() const;

 private:
  struct Key {
    std::string path;
    PictureRequest request;
    auto operator<=>(const Key&) const = default;
  };
  struct Entry {
    Key key;
    FileStamp stamp;
    std::shared_ptr<const KeptPicture> picture;
    size_t bytes = 0;
    uint64_t serial = 0;  // tells the entry a let-go of the budget is meant for
    PictureCharge charge;
  };
  using Entries = std::list<Entry>;  // most recently used first

  void DropLocked(Entries::iterator entry);
  // The budget let the entry go.
  void LetGo(const Key& key, uint64_t serial);

  const size_t max_bytes_;
  const size_t max_entries_;
  mutable std::mutex mutex_;
  Entries entries_;
  std::map<Key, Entries::iterator> index_;
  size_t bytes_ = 0;
  uint64_t serial_ = 0;
};

// The process's cache, which the readers use.
PictureFileCache& PictureFiles();

// What LoadImageFile reads for a bitmap (window thread): the picture decoded, or the job the
// picture worker decodes it in with the size it will have (`job` set, `picture` empty), or
// neither: when the file holds no picture within the limits, or when its decode did not fit in
// the budget of decoded pictures (`no_room`, with the size its header declares).
struct ImageFileRead {
  DecodedPicture picture;
  std::shared_ptr<const PictureJob> job;
  SIZE size{0, 0};
  bool no_room = false;
};
ImageFileRead ReadImageFileForBitmap(const std::string& native_path, int width, int height);

// As PictureFileLoader decodes a file on a worker: read as platform::ReadRegularFile reads it
// (no blocking open, a regular file of at most max_bytes) and decoded with DecodePicture (its
// first frame, refused from its header when a side is over max_side). False when the file
// cannot be read or holds no picture within those limits (`out` is then empty). Any thread.
bool DecodePictureFile(const std::string& native_path, int max_side, size_t max_bytes,
                       DecodedPicture* out);
// The same for a worker that may be told to stop (DecodePictureUnlessStopped, the largest side
// allowed): a decode that `stop` ended is not kept. With `shown`, the picture is decoded and
// kept at no more than that size on each side (a picture a page shows smaller than it is).
bool DecodePictureFileUnlessStopped(const std::string& native_path, size_t max_bytes,
                                    const std::function<bool()>& stop, DecodedPicture* out,
                                    SIZE shown = SIZE{0, 0});

}  // namespace platform::gdi
