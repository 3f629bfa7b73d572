/*
 * Manages a malloc'ed byte buffer whose unread bytes lie between a read and a write position.
 * Appending copies to the write position; growing and compacting move the unread bytes, so
 * pointers taken earlier from the block must be fetched again.
 */
#include "kycom/core/usys_data_block.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "kycom/core/usys_log.h"

usys_smartptr<usys_data_block> usys_data_block::create(int64_t capacity) {
  if (capacity < 0 || capacity > std::numeric_limits<int32_t>::max()) return {};
  // Capacity 0 still asks for one byte, because malloc(0) may return null, which would look like a
  // failure.
  auto* buffer = static_cast<uint8_t*>(std::malloc(capacity > 0 ? capacity : 1));
  if (buffer == nullptr) return {};
  auto* block = new (std::nothrow) usys_data_block(buffer, static_cast<int32_t>(capacity));
  if (block == nullptr) {
    std::free(buffer);
    return {};
  }
  return usys_smartptr<usys_data_block>(block);
}

usys_data_block::~usys_data_block() { std::free(buffer_); }

void usys_data_block::rd_advance(int32_t n) {
  rd_pos_ += n;
  USYS_ASSERT(rd_pos_ < size_);
}

void usys_data_block::wr_advance(int32_t n) {
  wr_pos_ += n;
  USYS_ASSERT(wr_pos_ <= size_);
}

bool usys_data_block::append(const void* src, int32_t len) {
  // The assertion only logs; the test after it refuses the copy. Both add in 64 bits, so a large
  // len cannot overflow.
  USYS_ASSERT(static_cast<int64_t>(wr_pos_) + len <= size_);
  if (len < 0 || static_cast<int64_t>(wr_pos_) + len > size_) return false;
  if (len > 0) std::memcpy(buffer_ + wr_pos_, src, static_cast<size_t>(len));
  wr_pos_ += len;
  return true;
}

bool usys_data_block::grow(int32_t n) {
  if (n <= size_) return false;
  auto* bigger = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n)));
  if (bigger == nullptr) return false;
  const int32_t unread = length();
  if (unread > 0) std::memcpy(bigger, buffer_ + rd_pos_, static_cast<size_t>(unread));
  std::free(buffer_);
  buffer_ = bigger;
  size_ = n;
  wr_pos_ = unread;
  rd_pos_ = 0;
  return true;
}

void usys_data_block::compact() {
  if (rd_pos_ == 0) return;
  const int32_t unread = length();
  // The ranges overlap when more bytes are unread than were consumed, hence memmove.
  if (unread > 0) std::memmove(buffer_, buffer_ + rd_pos_, static_cast<size_t>(unread));
  rd_pos_ = 0;
  wr_pos_ = unread;
}
