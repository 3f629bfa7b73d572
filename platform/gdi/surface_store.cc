#include "platform/gdi/surface_store.h"

#include <time.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>

#include "platform/base/fresh_memory.h"
#include "platform/base/thread_cpu_clock.h"
#include "platform/base/tick_clock.h"
#include "platform/gdi/dc.h"

namespace platform::gdi {
namespace {

// Four pages: small enough that an animation keeps little of the window present, large enough
// that a part packs well and a window has a few hundred of them at most.
constexpr size_t kPartBytes = 16 * 1024;
// A smaller block (a tooltip, a menu) is not worth the bookkeeping.
constexpr size_t kFewestParts = 4;
// A part that keeps coming back is put away after at most this many untouched calls (about a
// minute at the window layer's pace).
constexpr int kLongestWait = 32;
// The fastest level packs a window's picture to a few per cent at gigabytes a second.
constexpr int kPackLevel = 1;

size_t BlockBytes(const Surface& s) { return s.pixels.size() * sizeof(uint32_t); }

// The packer and unpacker of the window thread. Making a packer maps about 200 KB and an
// unpacker takes about 100 KB of the heap; giving either back makes every processor that ran one
// of the program's threads drop its cached view of those pages, which costs far more than
// packing a part. So they are kept while parts go and come back, and dropped when none has for
// longer than a part can wait, so that a settled program holds neither.
constexpr uint64_t kDropPackersAfterMs = 2 * 60 * 1000;

struct Packers {
  ZSTD_CCtx* pack = nullptr;
  ZSTD_DCtx* unpack = nullptr;
  uint64_t last_used_ms = 0;

  ZSTD_CCtx* Pack() {
    last_used_ms = GetTickCount64();
    if (!pack) pack = ZSTD_createCCtx();
    return pack;
  }
  ZSTD_DCtx* Unpack() {
    last_used_ms = GetTickCount64();
    if (!unpack) unpack = ZSTD_createDCtx();
    return unpack;
  }
  void DropWhenIdle() {
    if ((!pack && !unpack) || GetTickCount64() - last_used_ms < kDropPackersAfterMs) return;
    ZSTD_freeCCtx(pack);
    ZSTD_freeDCtx(unpack);
    pack = nullptr;
    unpack = nullptr;
  }
};

Packers& ThreadPackers() {
  static Packers packers;  // UI thread only, like the surfaces; left to the system at exit
  return packers;
}

// Unpacks `packed` into the part at `to`; a part that does not come back whole (only memory
// running out can do that) shows black rather than garbage.
void UnpackPart(const std::vector<char>& packed, char* to) {
  ZSTD_DCtx* context = ThreadPackers().Unpack();
  const size_t made =
      context ? ZSTD_decompressDCtx(context, to, kPartBytes, packed.data(), packed.size())
              : ZSTD_decompress(to, kPartBytes, packed.data(), packed.size());
  if (made != kPartBytes) {
    uint32_t* words = reinterpret_cast<uint32_t*>(to);
    std::fill(words, words + kPartBytes / sizeof(uint32_t), 0xFF000000u);
  }
}

}  // namespace

char* SurfaceStore::PartBegin(const Surface& s, size_t index) const {
  return reinterpret_cast<char*>(const_cast<uint32_t*>(s.pixels.data())) + offset_ +
         index * kPartBytes;
}

void SurfaceStore::Touch(const Surface& s, const RECT& rect, std::vector<size_t>* away) {
  const LONG left = std::max<LONG>(rect.left, 0), right = std::min<LONG>(rect.right, s.width);
  const LONG top = std::max<LONG>(rect.top, 0), bottom = std::min<LONG>(rect.bottom, s.height);
  if (left >= right || top >= bottom) return;
  const size_t row_bytes = static_cast<size_t>(s.width) * sizeof(uint32_t);
  // The bytes [begin, end) of the block.
  auto touch = [&](size_t begin, size_t end) {
    if (end <= offset_) return true;
    const size_t first = begin > offset_ ? (begin - offset_) / kPartBytes : 0;
    if (first >= parts_.size()) return false;
    const size_t last = std::min((end - 1 - offset_) / kPartBytes, parts_.size() - 1);
    for (size_t i = first; i <= last; ++i) {
      Part& p = parts_[i];
      p.touched = true;
      p.kept = false;
      if (!p.packed.empty() && (away->empty() || away->back() < i)) away->push_back(i);
    }
    return true;
  };
  if (row_bytes <= kPartBytes) {
    // Rows closer together than a part meet every part between the first row and the last.
    touch(static_cast<size_t>(top) * row_bytes + static_cast<size_t>(left) * 4,
          static_cast<size_t>(bottom - 1) * row_bytes + static_cast<size_t>(right) * 4);
  } else {
    for (LONG y = top; y < bottom; ++y) {
      const size_t row = static_cast<size_t>(y) * row_bytes;
      if (!touch(row + static_cast<size_t>(left) * 4, row + static_cast<size_t>(right) * 4)) break;
    }
  }
}

void SurfaceStore::Ready(const Surface& s, const RECT& rect) {
  if (parts_.empty()) return;
  std::vector<size_t> away;
  Touch(s, rect, &away);
  if (!away.empty()) Unpack(s, away);
}

void SurfaceStore::Ready(const Surface& s, const std::vector<RECT>& rects) {
  if (parts_.empty()) return;
  std::vector<size_t> away;
  for (const RECT& r : rects) Touch(s, r, &away);
  if (away.empty()) return;
  // Rectangles side by side meet the same parts.
  std::sort(away.begin(), away.end());
  away.erase(std::unique(away.begin(), away.end()), away.end());
  Unpack(s, away);
}

void SurfaceStore::ReadyAll(const Surface& s) {
  if (parts_.empty()) return;
  std::vector<size_t> away;
  for (size_t i = 0; i < parts_.size(); ++i) {
    parts_[i].touched = true;
    parts_[i].kept = false;
    if (!parts_[i].packed.empty()) away.push_back(i);
  }
  if (!away.empty()) Unpack(s, away);
}

void SurfaceStore::Unpack(const Surface& s, const std::vector<size_t>& away) {
  // The pages come back a run of parts at a time rather than a fault each.
  for (size_t at = 0; at < away.size();) {
    size_t end = at + 1;
    while (end < away.size() && away[end] == away[end - 1] + 1) ++end;
    PrefaultForWriting(PartBegin(s, away[at]), (end - at) * kPartBytes);
    at = end;
  }
  for (size_t i : away) {
    Part& p = parts_[i];
    UnpackPart(p.packed, PartBegin(s, i));
    std::vector<char>().swap(p.packed);
    p.wait = static_cast<uint8_t>(std::min(p.wait * 2, kLongestWait));
  }
}

void SurfaceStore::Copy(const Surface& s, const RECT& rect, char* to, size_t to_stride) const {
  const size_t row_bytes = static_cast<size_t>(s.width) * sizeof(uint32_t);
  const char* block = reinterpret_cast<const char*>(s.pixels.data());
  const size_t parts_end = offset_ + parts_.size() * kPartBytes;
  std::vector<char> unpacked;  // one part, unpacked from its packed bytes
  size_t unpacked_part = SIZE_MAX;
  for (LONG y = rect.top; y < rect.bottom; ++y, to += to_stride) {
    size_t at = static_cast<size_t>(y) * row_bytes + static_cast<size_t>(rect.left) * 4;
    const size_t end = static_cast<size_t>(y) * row_bytes + static_cast<size_t>(rect.right) * 4;
    char* out = to;
    while (at < end) {
      const bool in_parts = at >= offset_ && at < parts_end;
      const size_t part = in_parts ? (at - offset_) / kPartBytes : 0;
      // The rest of the row, up to the end of this part (or to the first part).
      size_t stop = end;
      if (in_parts)
        stop = std::min(end, offset_ + (part + 1) * kPartBytes);
      else if (at < offset_)
        stop = std::min(end, offset_);
      const size_t n = stop - at;
      if (!in_parts || parts_[part].packed.empty()) {
        std::memcpy(out, block + at, n);
      } else {
        if (unpacked_part != part) {
          unpacked.resize(kPartBytes);
          UnpackPart(parts_[part].packed, unpacked.data());
          unpacked_part = part;
        }
        std::memcpy(out, unpacked.data() + (at - offset_ - part * kPartBytes), n);
      }
      out += n;
      at = stop;
    }
  }
}

void SurfaceStore::Forget() {
  parts_.clear();
  parts_.shrink_to_fit();
  std::vector<bool>().swap(split_);
  offset_ = 0;
  next_ = 0;
}

bool SurfaceStore::SplitFirst(const Surface& s, const char* begin, size_t bytes) {
  const auto chunk = [&](const char* at) {
    return reinterpret_cast<uintptr_t>(at) / platform::kHugePageBytes -
           reinterpret_cast<uintptr_t>(s.pixels.data()) / platform::kHugePageBytes;
  };
  bool split = false;
  for (size_t c = chunk(begin), last = chunk(begin + bytes - 1); c <= last; ++c) {
    if (c >= split_.size()) split_.resize(c + 1, false);
    if (!split_[c]) split = true;
    split_[c] = true;
  }
  return split;
}

size_t SurfaceStore::PutAwayUntouched(const Surface& s) {
  size_t given = 0;
  PutAwayUntouchedFor(s, std::numeric_limits<int64_t>::max(), &given);
  return given;
}

size_t SurfaceStore::GiveBack(const Surface& s, size_t first, size_t end) {
  const size_t bytes = (end - first) * kPartBytes;
  char* begin = PartBegin(s, first);
  if (platform::GivePagesBack(begin, bytes, SplitFirst(s, begin, bytes))) return bytes;
  // Still present as they were: nothing to bring back, and not tried again until touched.
  for (size_t k = first; k < end; ++k) {
    std::vector<char>().swap(parts_[k].packed);
    parts_[k].kept = true;
  }
  return 0;
}

bool SurfaceStore::PutAwayUntouchedFor(const Surface& s, int64_t budget_ns, size_t* given) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (parts_.empty()) {
    if (page == 0 || kPartBytes % page != 0) return true;
    const auto start = reinterpret_cast<uintptr_t>(s.pixels.data());
    offset_ = static_cast<size_t>((start + page - 1) / page * page - start);
    const size_t bytes = BlockBytes(s);
    const size_t count = bytes > offset_ ? (bytes - offset_) / kPartBytes : 0;
    if (count < kFewestParts) return true;
    parts_.resize(count);
    next_ = 0;
    // A window-sized block came in huge pages for its first paint; from now on its parts go
    // and come back one by one, in small pages.
    platform::KeepSmallPages(const_cast<uint32_t*>(s.pixels.data()),
                             s.pixels.capacity() * sizeof(uint32_t));
    return true;
  }
  const int64_t started = ThreadCpuNs();
  const auto spent = [&] { return ThreadCpuNs() - started >= budget_ns; };
  Packers& packers = ThreadPackers();
  ZSTD_CCtx* context = nullptr;
  std::vector<char> scratch;
  // The pages go back a run of neighbouring packed parts at a time: each call makes every
  // processor that ran one of the program's threads drop its cached view of those pages, which
  // costs far more than the call itself. The run is [run, i).
  size_t run = SIZE_MAX;
  size_t i = next_;
  for (; i < parts_.size(); ++i) {
    Part& p = parts_[i];
    bool packed = false;
    bool worked = false;
    if (p.touched) {
      p.touched = false;
      p.untouched = 0;
    } else if (!p.kept && p.packed.empty() && ++p.untouched >= p.wait) {
      if (!context) {
        context = packers.Pack();
        if (!context) break;
        scratch.resize(ZSTD_compressBound(kPartBytes));
      }
      const size_t made = ZSTD_compressCCtx(context, scratch.data(), scratch.size(),
                                            PartBegin(s, i), kPartBytes, kPackLevel);
      worked = true;
      // A part that does not pack to well under its size (a photograph) stays as it is, and
      // is not tried again until it changes.
      if (ZSTD_isError(made) || made > kPartBytes / 2) {
        p.kept = true;
      } else {
        p.packed.assign(scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(made));
        packed = true;
        if (run == SIZE_MAX) run = i;
      }
    }
    if (!packed && run != SIZE_MAX) {
      *given += GiveBack(s, run, i);
      run = SIZE_MAX;
      worked = true;
    }
    if (worked && spent()) {
      ++i;
      break;
    }
  }
  if (run != SIZE_MAX) *given += GiveBack(s, run, i);
  if (i < parts_.size()) {
    next_ = i;
    return false;
  }
  next_ = 0;
  packers.DropWhenIdle();
  return true;
}

}  // namespace platform::gdi
