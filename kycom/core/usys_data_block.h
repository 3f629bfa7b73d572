// A reference-counted byte buffer with a read and a write position: the unread data is
// [rd_pos, wr_pos). Messages are built, queued, received and decoded in these blocks. A block is
// used by one thread at a time (it changes hands through a queue or a message dispatch).
#pragma once

#include <cstdint>

#include "kycom/core/usys_smartptr.h"

class usys_data_block : public virtual usys_smartptr_mtbase {
 public:
  // Empty holder when the buffer cannot be allocated (or for a negative capacity).
  static usys_smartptr<usys_data_block> create(int64_t capacity);
  ~usys_data_block() override;

  int32_t capacity() const { return size_; }
  int32_t rd_pos() const { return rd_pos_; }
  int32_t wr_pos() const { return wr_pos_; }
  int32_t length() const { return wr_pos_ - rd_pos_; }
  uint8_t* base() const { return buffer_; }
  uint8_t* rd_ptr() const { return buffer_ + rd_pos_; }
  uint8_t* wr_ptr() const { return buffer_ + wr_pos_; }
  int32_t space() const { return size_ - wr_pos_; }

  void rd_advance(int32_t n);
  void wr_advance(int32_t n);
  void set_rd_pos(int32_t pos) { rd_pos_ = pos; }
  void set_wr_pos(int32_t pos) { wr_pos_ = pos; }
  // False (and nothing copied) when the bytes do not fit.
  bool append(const void* src, int32_t n);
  // Grows the buffer to n bytes, moving the unread bytes to its start (read position 0).
  // Nothing changes when n is not larger or the allocation fails; returns whether it grew.
  bool grow(int32_t n);
  // Moves the unread bytes to the start of the buffer.
  void compact();

 private:
  usys_data_block(uint8_t* buffer, int32_t size) : buffer_(buffer), size_(size) {}
  uint8_t* buffer_;
  int32_t size_;
  int32_t rd_pos_ = 0;
  int32_t wr_pos_ = 0;
};

using usys_data_block_ptr = usys_smartptr<usys_data_block>;
