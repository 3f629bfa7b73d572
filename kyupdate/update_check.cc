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
constexpr int kShellAccessDenied = 5;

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

// Starts the setup with /D="<install folder>" as one argument. Returns the shell's result form:
// above 32 when started, 5 when access was denied, something else otherwise.
int StartSetup(const std::string& setup_path) {
  const auto folder = InstallFolder();
  if (!folder) return -1;
  std::string parameter = "/D=\"" + *folder + "\"";
  if (platform::Utf8ToUtf16(parameter).size() > kMaxParameterUnits) return -1;
  // A downloaded file carries no execute permission; the digest has just been checked.
  ::chmod(setup_path.c_str(), 0700);
  const platform::SpawnResult result = platform::SpawnProcess(setup_path, {parameter}, {});
  if (result.error == 0) return 42;
  if (result.error == EACCES || result.error == EPERM) return kShellAccessDenied;
  return 2;  // file not found or not startable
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
  std::u16string version, md5, setup, uac, noreboot;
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
          uac = ReadRegString(key, u"uac", kMaxTextUnits).value_or(u"");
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
  const int shell = StartSetup(*path);
  const bool keep_running = noreboot == u"true";
  if (shell > 32) {
    KYLOG("kyupdate_check: execute ok, %s", path->c_str());
    DeleteRecord(product);
    if (!keep_running) EndProcess(0);
  } else if (shell == kShellAccessDenied && uac == u"true") {
    KYLOG("kyupdate_check: execute canceled, %s", path->c_str());
    if (!keep_running) EndProcess(0);
  }
  return 0;
}
