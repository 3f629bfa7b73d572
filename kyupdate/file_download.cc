/*
 * Fetches one URL into one file, adding to the bytes already there when resuming is asked for and
 * the answer allows it. RunFileDownload drives RunHttpGet: the head callback turns the response
 * into a resume plan and opens the file to match, then the body callback writes each piece and
 * reports it. Both callbacks share the descriptor, the plan and the byte counts with the request
 * loop, which reads them afterwards to choose between a second request and an outcome.
 */
#include "kyupdate/file_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "kyupdate/paths.h"
#include "kyupdate/resume_plan.h"

namespace kyupdate {
namespace {

// write() may take fewer bytes than offered, so the loop carries on from where it stopped. An
// interrupted call is repeated; a return of 0 counts as failure, which keeps the loop from
// spinning.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int PercentOf(uint64_t done, uint64_t total) {
  // A zero total must leave before the division. Results round down, so 999 of 1000 gives 99, and
  // 100 appears only once done reaches total.
  if (total == 0) return 0;
  if (done >= total) return 100;
  // done < total, so done * 100 overflows only for totals above 2^57; divide first there.
  const unsigned __int128 wide = static_cast<unsigned __int128>(done) * 100u / total;
  return static_cast<int>(wide);
}

FileDownloadOutcome RunFileDownload(const std::string& url_utf8, const std::string& native_path,
                                    const FileDownloadOptions& options,
                                    const FileDownloadProgress& progress,
                                    TransferControl* control) {
  uint64_t existing = 0;
  // When no size can be read this is 0, and the request then goes out without a range.
  if (options.resume) existing = FileSize(native_path).value_or(0);

  int fd = -1;
  bool prepared = false;
  uint64_t done = 0, total = 0;
  ResumePlan plan;

  // At most two requests: a ranged one, then a whole one when the ranged answer is unusable.
  for (int attempt = 0; attempt < 2; ++attempt) {
    HttpRequest request;
    request.url = url_utf8;
    request.reload = options.reload;
    request.piece_size = options.piece_size;
    if (existing > 0) request.range_from = existing;

    auto on_head = [&](const HttpResponseHead& head) {
      plan = PlanResume(head, existing);
      switch (plan.action) {
        case ResumeAction::kFail:
        case ResumeAction::kRetryWhole:
          // Rejecting leaves prepared false; the code after the request reads plan.action to tell
          // a retry from a failure.
          return HeadVerdict::kReject;
        case ResumeAction::kComplete:
          break;
        case ResumeAction::kAppend:
          // Without O_CREAT, a file that has vanished since its size was read fails here instead
          // of receiving only the tail of the resource.
          fd = ::open(native_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
          // The file must still hold exactly the bytes the range was asked for.
          if (fd >= 0 && FileSize(native_path).value_or(UINT64_MAX) != existing) {
            ::close(fd);
            fd = -1;
          }
          if (fd < 0) return HeadVerdict::kReject;
          break;
        case ResumeAction::kRestart:
          fd = ::open(native_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          if (fd < 0) return HeadVerdict::kReject;
          break;
      }
      done = plan.done;
      total = plan.total;
      prepared = true;
      if (progress.prepared) progress.prepared(done, total);
      return plan.action == ResumeAction::kComplete ? HeadVerdict::kIgnoreBody
                                                    : HeadVerdict::kAccept;
    };
    auto on_body = [&](const char* data, size_t size) {
      // Returning false aborts the transfer, which ends as kReadFailed because the file was
      // already prepared.
      if (!WriteAll(fd, data, size)) return false;
      done += size;
      if (progress.piece) progress.piece(done, total);
      return true;
    };

    const HttpResult result = RunHttpGet(request, on_head, on_body, control);
    // Closed before any outcome is returned, so the caller may remove or use the file at once.
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
    if (result == HttpResult::kStopped) return FileDownloadOutcome::kStopped;
    if (prepared) {
      if (result != HttpResult::kOk) return FileDownloadOutcome::kReadFailed;
      return FileDownloadOutcome::kComplete;
    }
    // Only a refused ranged request earns a retry. Clearing existing makes the second request
    // whole, so the same plan action cannot loop again.
    if (result == HttpResult::kRejected && plan.action == ResumeAction::kRetryWhole &&
        existing > 0) {
      existing = 0;
      continue;
    }
    return FileDownloadOutcome::kPrepareFailed;
  }
  return FileDownloadOutcome::kPrepareFailed;
}

}  // namespace kyupdate
