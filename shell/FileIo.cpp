#include "shell/FileIo.h"

#include <cstdio>
#include <memory>

#include "platform/base/background_file_writer.h"
#include "platform/base/file.h"
#include "platform/base/path.h"

namespace shell {

bool ReadFileBytes(const CString& path, std::string& bytes, size_t max_bytes) {
  bytes.clear();
  // A save of this process still on its way to the disk is the file's content.
  if (platform::PendingFileContent(platform::NativePath(path), bytes)) {
    if (bytes.size() <= max_bytes) return true;
    bytes.clear();
    return false;
  }
  // Many of these files come from outside (the site's descriptions, the pack's catalogues): a
  // FIFO or a device put in a file's place is refused at once, never waited on.
  return platform::ReadRegularFile(platform::NativePath(path), max_bytes, bytes) ==
         platform::RegularFileRead::kOk;
}

bool WriteFileBytes(const CString& path, const std::string& bytes) {
  // The phrase and reply lists are saved from their dialogs' handlers on the window thread.
  return platform::SaveSettingsFile(platform::NativePath(path), bytes, 0644);
}

}  // namespace shell
