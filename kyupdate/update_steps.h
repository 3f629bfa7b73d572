// The steps of an update run, each callable on its own (the update thread runs them in order).
// They report through the update state of library_state.h and run on the calling thread.
#pragma once

#include <optional>
#include <string>

namespace kyupdate {

class TransferControl;

// Largest version file accepted; a stated length above it is refused before allocating.
constexpr uint64_t kMaxVersionFileBytes = 4 * 1024 * 1024;

// The body of the update thread: compare the remote version file with the local one, choose a
// setup and download it. Sets the state to -2, -3, or through download_file to 0 .. 101 / -2.
// Each step's transfer is stopped by `control` (may be null), and the run ends there.
void update_url(const std::u16string& url, TransferControl* control = nullptr);

// A whole HTTP resource (status 200, non-zero Content-Length) into memory; nullopt and state -2
// on failure or a stop.
std::optional<std::string> get_http_file(const std::u16string& url,
                                         TransferControl* control = nullptr);

// Fetches base + setup into the download folder (resuming), verifies its MD5 and writes the
// update record; state 101 on success, -2 on any failure.
void download_file(const std::u16string& base, const std::u16string& uac,
                   const std::u16string& setup, const std::u16string& version,
                   const std::u16string& md5, const std::u16string& noreboot,
                   TransferControl* control = nullptr);

// Resumable download of url into path, state 0 .. 100 while it runs; on failure the file is
// deleted and the state is -2. A download stopped through `control` keeps what it wrote, for
// the next run to resume.
bool download_update_file(const std::u16string& url, const std::string& path,
                          TransferControl* control = nullptr);

}  // namespace kyupdate
