// Whole-file reads and writes of the shell services, for client paths in Windows form.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/CString.h"

namespace shell {

// False when the file cannot be opened or read, is no regular file (opened without blocking: a
// FIFO or a device is refused, never waited on), or holds more than max_bytes. A save of this
// process not yet on disk is read in the file's place.
bool ReadFileBytes(const CString& path, std::string& bytes, size_t max_bytes = SIZE_MAX);
// Replaces the file whole or not at all, in the background when the program saves its settings
// so (platform/base/background_file_writer.h). False when it cannot be written.
bool WriteFileBytes(const CString& path, const std::string& bytes);

}  // namespace shell
