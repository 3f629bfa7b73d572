#include "platform/base/bzip2_buffers.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/base/bzip2_library.h"

namespace platform {
namespace {

// A call's arrays in use and those kept between calls; a call needs at most four (packing:
// its state and three arrays). Kept arrays are matched by size, which the block size decides.
class WorkArrays {
 public:
  static constexpr size_t kMostKept = 6;

  ~WorkArrays() {
    for (auto [size, block] : kept_) std::free(block);
  }

  void* Take(size_t size) {
    for (size_t i = kept_.size(); i-- > 0;) {
      if (kept_[i].first != size) continue;
      void* block = kept_[i].second;
      kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
      figures_.kept_bytes -= size;
      ++figures_.reused;
      in_use_.emplace_back(size, block);
      return block;
    }
    void* block = std::malloc(size);
    if (block == nullptr) return nullptr;
    ++figures_.allocated;
    in_use_.emplace_back(size, block);
    return block;
  }

  void Give(void* block) {
    auto used = std::find_if(in_use_.begin(), in_use_.end(),
                             [block](const auto& b) { return b.second == block; });
    if (used == in_use_.end()) return;  // not one of ours: the library frees only what it took
    kept_.push_back(*used);
    figures_.kept_bytes += used->first;
    in_use_.erase(used);
    if (kept_.size() > kMostKept) {  // the longest unused goes
      figures_.kept_bytes -= kept_.front().first;
      std::free(kept_.front().second);
      kept_.erase(kept_.begin());
    }
  }

  const Bzip2WorkFigures& figures() const { return figures_; }

 private:
  std::vector<std::pair<size_t, void*>> in_use_;
  std::vector<std::pair<size_t, void*>> kept_;  // the longest unused first
  Bzip2WorkFigures figures_;
};

thread_local WorkArrays t_work;

void* TakeArray(void*, int count, int size) {
  if (count <= 0 || size <= 0) return nullptr;
  return t_work.Take(static_cast<size_t>(count) * static_cast<size_t>(size));
}

void GiveArray(void*, void* block) {
  if (block != nullptr) t_work.Give(block);
}

bz_stream StreamOverThreadArrays() {
  bz_stream stream{};
  stream.bzalloc = TakeArray;
  stream.bzfree = GiveArray;
  return stream;
}

}  // namespace

int Bzip2Pack(char* dest, unsigned int* dest_length, const char* source, unsigned int source_length,
              int block_size_100k) {
  const Bzip2Api* bzip2 = Bzip2();
  if (bzip2 == nullptr) return BZ_CONFIG_ERROR;
  if (dest == nullptr || dest_length == nullptr || source == nullptr || block_size_100k < 1 ||
      block_size_100k > 9)
    return BZ_PARAM_ERROR;
  bz_stream stream = StreamOverThreadArrays();
  int rc = bzip2->bzCompressInit(&stream, block_size_100k, 0, 0);
  if (rc != BZ_OK) return rc;
  stream.next_in = const_cast<char*>(source);
  stream.avail_in = source_length;
  stream.next_out = dest;
  stream.avail_out = *dest_length;
  rc = bzip2->bzCompress(&stream, BZ_FINISH);
  if (rc == BZ_STREAM_END) {
    *dest_length -= stream.avail_out;
    rc = BZ_OK;
  } else if (rc == BZ_FINISH_OK) {
    rc = BZ_OUTBUFF_FULL;  // the output ran out before the end
  }
  bzip2->bzCompressEnd(&stream);
  return rc;
}

int Bzip2Unpack(char* dest, unsigned int* dest_length, const char* source,
                unsigned int source_length) {
  const Bzip2Api* bzip2 = Bzip2();
  if (bzip2 == nullptr) return BZ_CONFIG_ERROR;
  if (dest == nullptr || dest_length == nullptr || source == nullptr) return BZ_PARAM_ERROR;
  bz_stream stream = StreamOverThreadArrays();
  int rc = bzip2->bzDecompressInit(&stream, 0, 0);
  if (rc != BZ_OK) return rc;
  stream.next_in = const_cast<char*>(source);
  stream.avail_in = source_length;
  stream.next_out = dest;
  stream.avail_out = *dest_length;
  rc = bzip2->bzDecompress(&stream);
  if (rc == BZ_STREAM_END) {
    *dest_length -= stream.avail_out;
    rc = BZ_OK;
  } else if (rc == BZ_OK) {
    // Stopped short of the stream's end: the output is full, or the input ended early.
    rc = stream.avail_out > 0 ? BZ_UNEXPECTED_EOF : BZ_OUTBUFF_FULL;
  }
  bzip2->bzDecompressEnd(&stream);
  return rc;
}

Bzip2WorkFigures Bzip2WorkOnThisThread() { return t_work.figures(); }

}  // namespace platform
