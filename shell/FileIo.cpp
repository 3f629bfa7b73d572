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
  std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(path.GetString(), u"rb"), fclose);
  if (!file) return false;
  char block[8192];
  size_t count;
  while ((count = fread(block, 1, sizeof block, file.get())) > 0) {
    if (count > max_bytes - bytes.size()) return false;
    bytes.append(block, count);
  }
  return !ferror(file.get());
}

bool WriteFileBytes(const CString& path, const std::string& bytes) {
  // The phrase and reply lists are saved from their dialogs' handlers on the window thread.
  return platform::SaveSettingsFile(platform::NativePath(path), bytes, 0644);
}

}  // namespace shell
