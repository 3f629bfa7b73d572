// kyupdate_check: start a recorded, verified, newer setup, or clear a stale or broken record.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "kyupdate/kyupdate.h"
#include "kyupdate/library_state.h"
#include "kyupdate/log.h"
#include "kyupdate/md5.h"
#include "kyupdate/paths.h"
#include "kyupdate/update_record.h"
#include "kyupdate/version_compare.h"
#include "kyupdate/version_files.h"
#include "platform/base/codepage.h"
#include "platform/base/known_folders.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"

namespace kyupdate {
namespace {

constexpr size_t kMaxVersionUnits = 260;
constexpr size_t kMaxTextUnits = 1024;
constexpr size_t kMaxParameterUnits = 1023;

// The parent of the executable's folder, where the setup installs.
std::optional<std::string> InstallFolder() {
  std::string path = platform::ExecutablePath();
  for (int cut = 0; cut < 2; ++cut) {
    const size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos) return std::nullopt;
    path.resize(slash);
  }
  if (path.empty()) path = "/";
  return path;
}

bool SetupMatches(const std::string& path, const std::u16string& md5) {
  uint8_t want[16], have[16];
  return md5.size() == 32 && md5_text_to_digest(md5, want) && Md5OfFile(path, have) &&
         std::memcmp(want, have, 16) == 0;
}

// How an attempt to start the recorded setup ended. Nothing on this system asks the user for
// elevation, so there is no "refused" outcome: a setup the system will not run is a failure of
// its own, which must never end the client (it would end at every start until the record goes
// stale).
enum class SetupStart {
  kStarted,
  kNotStartable,  // the system refused to run it: no execute permission, a file system mounted
                  // without exec, an unknown format, a missing interpreter
  kNoInstallFolder,
};

// Starts the setup with /D="<install folder>" as one argument.
SetupStart StartSetup(const std::string& setup_path) {
  const auto folder = InstallFolder();
  if (!folder) return SetupStart::kNoInstallFolder;
  std::string parameter = "/D=\"" + *folder + "\"";
  if (platform::Utf8ToUtf16(parameter).size() > kMaxParameterUnits) {
    return SetupStart::kNoInstallFolder;
  }
  // A downloaded file carries no execute permission; the digest has just been checked.
  if (::chmod(setup_path.c_str(), 0700) != 0) {
    KYLOG("kyupdate_check: cannot mark executable, %s (%s)", setup_path.c_str(),
          std::strerror(errno));
  }
  const platform::SpawnResult result = platform::SpawnProcess(setup_path, {parameter}, {});
  if (result.error == 0) return SetupStart::kStarted;
  KYLOG("kyupdate_check: cannot execute, %s (%s)", setup_path.c_str(), std::strerror(result.error));
  return SetupStart::kNotStartable;
}

void DeleteRecord(const std::u16string& product) {
  RegDeleteTreeW(HKEY_CURRENT_USER, RecordKeyPath(product).c_str());
}

}  // namespace
}  // namespace kyupdate

extern "C" int kyupdate_check(const WCHAR* name) {
  using namespace kyupdate;
  if (!name) return 0;
  const std::u16string product(name);
  KYLOG("kyupdate_check: %s", U8(product).c_str());
  SetProductName(product);
  if (product.empty()) {  // no record of its own; never touch the records of other products
    KYLOG("kyupdate_check: clear all");
    return 0;
  }

  HKEY key = nullptr;
  const bool opened = RegOpenKeyExW(HKEY_CURRENT_USER, RecordKeyPath(product).c_str(), 0, KEY_READ,
                                    &key) == ERROR_SUCCESS;
  std::u16string version, md5, setup, noreboot;
  bool kept = false;
  if (opened) {
    const auto v = ReadRegString(key, u"version", kMaxVersionUnits);
    const auto m = ReadRegString(key, u"md5", kMaxTextUnits);
    const auto s = ReadRegString(key, u"setup", kMaxTextUnits);
    const auto t = ReadRegDword(key, u"time");
    if (v && m && s && t && m->size() == 32 && IsRecordFresh(*t, NowSeconds())) {
      KYLOG("kyupdate_check: open registry ok, version = %s, md5 = %s, setup = %s", U8(*v).c_str(),
            U8(*m).c_str(), U8(*s).c_str());
      if (const auto path = get_update_folder_path(*s)) {
        if (SetupMatches(*path, *m)) {
          version = *v;
          md5 = *m;
          setup = *s;
          noreboot = ReadRegString(key, u"noreboot", kMaxTextUnits).value_or(u"");
          kept = true;
        } else {
          KYLOG("kyupdate_check: check md5 failed, %s", path->c_str());
          RemoveFile(*path);
        }
      }
    }
    RegCloseKey(key);
  }
  if (!kept) {
    if (opened) DeleteRecord(product);
    KYLOG("kyupdate_check: clear all");
    return 0;
  }

  parse_ver_xml(nullptr);
  if (!is_newer_version(version, CurrentVersion())) return 0;  // stays until it turns stale
  const auto path = get_update_folder_path(setup);
  if (!path || !SetupMatches(*path, md5)) return 0;

  KYLOG("kyupdate_check: begin to execute, %s", path->c_str());
  // Any failure to start keeps the record for the next check and lets the client go on; the
  // caller tells the user, who would otherwise wait for an update that never comes.
  if (StartSetup(*path) != SetupStart::kStarted) return KYUPDATE_SETUP_NOT_STARTED;
  KYLOG("kyupdate_check: execute ok, %s", path->c_str());
  DeleteRecord(product);
  if (noreboot != u"true") EndProcess(0);
  return 0;
}
