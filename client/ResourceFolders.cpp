/*
 * Works out the resource folders from configured paths, normalising separators so that parts can
 * be joined with a single "\". Installing and reading choose separately: one tests write access,
 * the other whether the folder exists.
 */
#include "client/ResourceFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/path.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/FileUtil.h"

namespace {

CString WithoutTrailingSeparators(CString path) {
  // The length test keeps a lone "\" and stops at an empty path.
  while (path.GetLength() > 1 && path[path.GetLength() - 1] == u'\\')
    path.Truncate(path.GetLength() - 1);
  return path;
}

}  // namespace

CString ResourceUserFolder() {
  return WithoutTrailingSeparators(GetUserDataDir(GetConfigText(u"IDS_VERSION_BACKUP_PATH")));
}

CString ResourceUpdateFolder() {
  const CString base = WithoutTrailingSeparators(GetConfigText(u"IDS_VERSION_BACKUP_PATH"));
  return WithoutTrailingSeparators(GetUserDataDir(base + u"\\update")) + u"\\";
}

CString ResourceSeriesFolder() { return WithoutTrailingSeparators(GetSeriesRootDir()); }

CString ResourceInstallFolder() {
  const CString series = ResourceSeriesFolder();
  const std::string native = platform::NativePath(series);
  struct stat info;
  // Creating entries in a directory takes both write and search permission, hence W_OK with X_OK.
  if (!series.IsEmpty() && stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
      access(native.c_str(), W_OK | X_OK) == 0)
    return series;
  return ResourceUserFolder();
}

CString FindResourceFolder(const CString& name) {
  const CString user = ResourceUserFolder() + u"\\" + name;
  if (PathExists(user)) return user;
  // Returned without an existence check, so a reader must cope with a missing folder.
  return ResourceSeriesFolder() + u"\\" + name;
}
