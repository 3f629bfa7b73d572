// Reading RIFF files (WAV) chunk by chunk, the way the multimedia file functions do it:
// descend into the "RIFF" chunk of a form, find a sub-chunk by its four-character id, read
// from it. Every size is checked against what the enclosing chunk and the file still hold, so
// a damaged or hostile header can neither make us read past the file nor allocate more than
// the file's size. One object per file; not shared between threads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/media/mmsystem.h"

namespace platform::media {

class RiffFile {
 public:
  RiffFile() = default;
  ~RiffFile();
  RiffFile(const RiffFile&) = delete;
  RiffFile& operator=(const RiffFile&) = delete;

  // Opens the file (native path) for buffered reading.
  bool Open(const std::string& native_path);
  void Close();

  // Enters the top-level "RIFF" chunk whose form type is 'form' (e.g. "WAVE").
  bool DescendRiff(const char form[4]);
  // Finds the next sub-chunk 'id' of the RIFF chunk, searching from the current position
  // and then once more from the start of the form, and positions at its data. *size receives
  // its declared size, cut to what the RIFF chunk and the file hold.
  bool FindChunk(const char id[4], uint32_t* size);
  // Reads exactly 'count' bytes from the current chunk; false (and nothing consumed that
  // matters) when the chunk or the file has fewer.
  bool Read(void* buffer, uint32_t count);
  // Reads the whole current chunk.
  bool ReadChunk(std::vector<uint8_t>* data);

 private:
  FILE* file_ = nullptr;
  uint64_t file_size_ = 0;
  uint64_t form_start_ = 0;  // first sub-chunk
  uint64_t form_end_ = 0;
  uint64_t chunk_pos_ = 0;  // read position inside the current chunk (absolute)
  uint64_t chunk_end_ = 0;
};

// Reads a PCM WAV file (native path): the "fmt " chunk's first 16 bytes into *format (the rest
// zeroed) and the whole "data" chunk. False for anything but PCM or a file without both chunks.
bool ReadPcmWave(const std::string& native_path, WAVEFORMATEX* format, std::vector<uint8_t>* data);

}  // namespace platform::media
