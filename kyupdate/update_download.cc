// The update download: fetch the chosen setup with resume, verify its MD5, write the record.
#include <cstring>

#include "kyupdate/file_download.h"
#include "kyupdate/kyupdate.h"
#include "kyupdate/library_state.h"
#include "kyupdate/log.h"
#include "kyupdate/md5.h"
#include "kyupdate/paths.h"
#include "kyupdate/update_record.h"
#include "kyupdate/update_steps.h"
#include "platform/base/registry.h"

namespace kyupdate {

// Runs one transfer and translates its outcome into an update state. Both callbacks feed the same
// percentage, so the state moves during preparation as well as with each received piece. A stop
// and a failure both end in the error state and false; they differ in what happens to the file on
// disk.
bool download_update_file(const std::u16string& url, const std::string& path,
                          TransferControl* control) {
  FileDownloadOptions options;
  options.resume = true;
  options.reload = true;
  options.piece_size = 32768;
  FileDownloadProgress progress;
  progress.prepared = [](uint64_t done, uint64_t total) { SetUpdateState(PercentOf(done, total)); };
  progress.piece = progress.prepared;
  const std::string file = path;
  const FileDownloadOutcome outcome = RunFileDownload(U8(url), path, options, progress, control);
  if (outcome == FileDownloadOutcome::kStopped) {
    KYLOG("http_download_file: stopped, file = %s, url = %s", file.c_str(), U8(url).c_str());
    SetUpdateState(KYUPDATE_STATE_ERROR);
    return false;
  }
  if (outcome != FileDownloadOutcome::kComplete) {
    KYLOG("http_download_file: failed, file = %s, url = %s", file.c_str(), U8(url).c_str());
    SetUpdateState(KYUPDATE_STATE_ERROR);
    // A later run resumes from whatever lies at this path, so the remains of a failed transfer
    // must not stay there.
    RemoveFile(path);
    return false;
  }
  KYLOG("http_download_file: ok, file = %s, url = %s", file.c_str(), U8(url).c_str());
  // At 100 only the transfer is over; download_file still has to check the digest and write the
  // record before it reports the ready state.
  SetUpdateState(100);
  return true;
}

void download_file(const std::u16string& base, const std::u16string& uac,
                   const std::u16string& setup, const std::u16string& version,
                   const std::u16string& md5, const std::u16string& noreboot,
                   TransferControl* control) {
  uint8_t digest[16];
  // Without a usable digest no download could ever be accepted, so the run ends before it touches
  // the disk or the network.
  if (md5.size() != 32 || !md5_text_to_digest(md5, digest)) {
    SetUpdateState(KYUPDATE_STATE_ERROR);
    return;
  }
  const auto path = get_update_folder_path(setup);
  if (!path) {
    SetUpdateState(KYUPDATE_STATE_ERROR);
    return;
  }
  const std::u16string url = base + setup;
  // A partial or complete file from an earlier run may belong to another version of a setup
  // with the same name; when a resumed file fails its digest, fetch it whole once more.
  const bool resumed = FileSize(*path).value_or(0) > 0;
  bool verified = false;
  // A file fetched from nothing gets one attempt. With earlier bytes on disk, a mismatch in
  // attempt 0 deletes the file, so attempt 1 has nothing to resume and fetches all of it.
  for (int attempt = 0; attempt < (resumed ? 2 : 1) && !verified; ++attempt) {
    if (!download_update_file(url, *path, control)) return;  // state -2
    uint8_t have[16];
    verified = Md5OfFile(*path, have) && std::memcmp(have, digest, 16) == 0;
    if (!verified) RemoveFile(*path);
  }
  if (!verified) {
    SetUpdateState(KYUPDATE_STATE_ERROR);
    KYLOG("download_file: bad md5");
    return;
  }

  HKEY key = nullptr;
  // This call also opens a key that already exists, so the values of an earlier record are
  // overwritten one by one.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, RecordKeyPath(ProductName()).c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    SetUpdateState(KYUPDATE_STATE_ERROR);
    KYLOG("download_file: failed to create registry");
    return;
  }
  // The chain stops at the first write that fails, and the time goes last, so a new time is stored
  // only after the other five values.
  const bool written = WriteRegString(key, u"version", version) &&
                       WriteRegString(key, u"md5", md5) && WriteRegString(key, u"setup", setup) &&
                       WriteRegString(key, u"uac", uac) &&
                       WriteRegString(key, u"noreboot", noreboot) &&
                       WriteRegDword(key, u"time", static_cast<uint32_t>(NowSeconds()));
  RegCloseKey(key);
  if (!written) {  // a record without all its values is not used; leave none
    RegDeleteTreeW(HKEY_CURRENT_USER, RecordKeyPath(ProductName()).c_str());
    SetUpdateState(KYUPDATE_STATE_ERROR);
    KYLOG("download_file: failed to create registry");
    return;
  }
  // Set after the key is closed, so a caller who polls the state and sees it ready finds the whole
  // record in place.
  SetUpdateState(KYUPDATE_STATE_READY);
  KYLOG("download_file: finished");
}

}  // namespace kyupdate
