// The local version file "ver.xml" next to the executable and the remote version file, read with
// libxml2 (no network access, no external entities). Plain functions; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kyupdate {

// One installed file the local version file lists, with its MD5 text.
struct LocalFile {
  std::u16string path;  // relative to the executable's folder
  std::u16string md5;
};

// Reads the local version file: sets the installed version when none is known yet and, when
// `list` is given, appends the files with a non-empty "path" and a 32-character "md5".
void parse_ver_xml(std::vector<LocalFile>* list);

// True when every listed file with a valid digest text still has that digest.
bool check_local_files(const std::vector<LocalFile>& list);

// A setup the remote version file offers: the root's whole setup, or an update setup of a child.
struct SetupEntry {
  bool has_attributes = false;
  std::optional<std::u16string> ver, md5, setup, uac, noreboot;
};

enum class RemoteParse { kOk, kParseFailed, kNoRoot };

struct RemoteVersionFile {
  SetupEntry root;
  std::vector<SetupEntry> children;  // element children in document order
};

// `bytes` in the ANSI code page (GBK), as the server sent them.
RemoteParse ParseRemoteVersionFile(std::string_view bytes, RemoteVersionFile& out);

}  // namespace kyupdate
