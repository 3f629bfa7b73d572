/*
 * Walks a RIFF file's chunks by absolute 64-bit offsets and loads a PCM wave that way. Open
 * records the file's size, DescendRiff bounds the form by it, FindChunk bounds a chunk by the
 * form, and reads stay inside that chunk, so the calls must come in this order. Each access seeks
 * first, so the stream's own position carries no state between calls.
 */
#include "platform/media/riff_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace platform::media {
namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

RiffFile::~RiffFile() { Close(); }

bool RiffFile::Open(const std::string& native_path) {
  Close();
  file_ = std::fopen(native_path.c_str(), "rb");
  if (!file_) return false;
  struct stat st;
  // Only a regular file has a size and offsets the later bounds can rest on; a pipe or directory
  // is refused.
  if (fstat(fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    return false;
  }
  file_size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

void RiffFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  file_size_ = form_start_ = form_end_ = chunk_pos_ = chunk_end_ = 0;
}

bool RiffFile::DescendRiff(const char form[4]) {
  if (!file_ || std::fseek(file_, 0, SEEK_SET) != 0) return false;
  uint8_t header[12];
  if (std::fread(header, 1, sizeof header, file_) != sizeof header) return false;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, form, 4) != 0) return false;
  uint64_t declared = Le32(header + 4);  // counts the form type and the sub-chunks
  if (declared < 4) return false;
  form_start_ = 12;
  // A declared size of 100 in a 60-byte file ends the form at 60, not 108.
  form_end_ = std::min<uint64_t>(8 + declared, file_size_);
  chunk_pos_ = chunk_end_ = form_start_;
  return true;
}

bool RiffFile::FindChunk(const char id[4], uint32_t* size) {
  if (!file_ || form_end_ == 0) return false;
  // Search on from the end of the current chunk, then from the start of the form.
  uint64_t starts[2] = {chunk_end_ + (chunk_end_ & 1), form_start_};
  for (uint64_t pos : starts) {
    while (pos + 8 <= form_end_) {
      uint8_t header[8];
      if (std::fseek(file_, static_cast<long>(pos), SEEK_SET) != 0 ||
          std::fread(header, 1, sizeof header, file_) != sizeof header)
        break;
      uint64_t data = pos + 8;
      uint64_t end = std::min<uint64_t>(data + Le32(header + 4), form_end_);
      if (std::memcmp(header, id, 4) == 0) {
        chunk_pos_ = data;
        chunk_end_ = end;
        if (size) *size = static_cast<uint32_t>(end - data);
        return true;
      }
      // A chunk at 12 with 5 data bytes ends at 25, so the next header is at 26. Even an empty
      // chunk moves pos on by 8, so the loop ends.
      pos = end + (end & 1);  // chunks are word aligned
    }
  }
  return false;
}

bool RiffFile::Read(void* buffer, uint32_t count) {
  if (!file_ || chunk_pos_ + count > chunk_end_) return false;
  if (std::fseek(file_, static_cast<long>(chunk_pos_), SEEK_SET) != 0 ||
      std::fread(buffer, 1, count, file_) != count)
    return false;
  // Moves only after a full read, so a failed one leaves the position unchanged.
  chunk_pos_ += count;
  return true;
}

bool RiffFile::ReadChunk(std::vector<uint8_t>* data) {
  if (!data || !file_ || chunk_end_ < chunk_pos_) return false;
  data->resize(static_cast<size_t>(chunk_end_ - chunk_pos_));
  // An empty chunk succeeds without a read.
  return data->empty() || Read(data->data(), static_cast<uint32_t>(data->size()));
}

bool ReadPcmWave(const std::string& native_path, WAVEFORMATEX* format, std::vector<uint8_t>* data) {
  RiffFile file;
  uint32_t size = 0;
  if (!file.Open(native_path) || !file.DescendRiff("WAVE") || !file.FindChunk("fmt ", &size) ||
      size < 16)
    return false;
  std::memset(format, 0, sizeof *format);
  if (!file.Read(format, 16) || format->wFormatTag != WAVE_FORMAT_PCM) return false;
  // A data chunk stored before the format chunk is still found, by FindChunk's second pass.
  return file.FindChunk("data", &size) && file.ReadChunk(data);
}

}  // namespace platform::media
