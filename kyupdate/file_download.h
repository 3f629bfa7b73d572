// Downloads one URL into one file, optionally resuming what the file already holds, with
// progress reported after the response head was accepted ("prepared") and after every piece.
// Used by the update download, the heavy downloads and the download queue, which differ only in
// their options and in what they do with the outcome.
//
// Threads: Run blocks its thread; the progress callbacks run on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kyupdate/http_transfer.h"

namespace kyupdate {

struct FileDownloadOptions {
  bool resume = true;  // continue a partial file with a range request
  bool reload = true;  // ask caches for a fresh copy
  size_t piece_size = 32768;
};

enum class FileDownloadOutcome {
  kComplete,       // the file holds the whole resource and is closed
  kPrepareFailed,  // no usable answer or the file could not be opened: nothing was written
  kReadFailed,     // the transfer broke off after the file was prepared; the partial file stays
  kStopped         // TransferControl::Stop; the partial file stays
};

struct FileDownloadProgress {
  // Once, after the answer was accepted and the file opened (done may be > 0 when resuming).
  std::function<void(uint64_t done, uint64_t total)> prepared;
  // After each piece written.
  std::function<void(uint64_t done, uint64_t total)> piece;
};

FileDownloadOutcome RunFileDownload(const std::string& url_utf8, const std::string& native_path,
                                    const FileDownloadOptions& options,
                                    const FileDownloadProgress& progress,
                                    TransferControl* control = nullptr);

// done * 100 / total without overflow, clamped to 0 .. 100.
int PercentOf(uint64_t done, uint64_t total);

}  // namespace kyupdate
