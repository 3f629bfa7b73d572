#include "room/admin/RoomPictureUpload.h"

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

#include "client/LobbyWebAddress.h"
#include "platform/base/codepage.h"
#include "platform/base/curl_library.h"
#include "platform/base/file.h"
#include "platform/base/path.h"
#include "platform/base/worker_threads.h"
#include "platform/gdi/image.h"
#include "platform/wnd/message_loop.h"

namespace {

constexpr long kConnectTimeoutMs = 10000;
constexpr size_t kMaxAnswerBytes = 64 * 1024;

std::atomic<int> g_running{0};
std::atomic<RoomPictureCheckHook> g_check_hook{nullptr};

// One upload as the worker takes it: plain UTF-8 copies, nothing shared with the window.
struct UploadJob {
  std::string url;
  std::string native;  // the chosen file, as written
  // The file that was at that name when the upload was asked for: the worker reads it only
  // when it is still there (a link or another file put in its place since is not read).
  platform::FileIdentity chosen;
  bool identified = false;
  std::string name;    // the name that goes with it
  long timeout_ms = 0;
  HWND window = nullptr;
  UINT message = 0;
};

bool StartsWith(std::string_view bytes, std::string_view head) {
  return bytes.size() >= head.size() && bytes.substr(0, head.size()) == head;
}

bool HasPictureSignature(std::string_view bytes) {
  return StartsWith(bytes, "\xFF\xD8\xFF") || StartsWith(bytes, "\x89PNG\r\n\x1A\n") ||
         StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a") || StartsWith(bytes, "BM");
}

size_t CollectAnswer(char* data, size_t size, size_t count, void* user) {
  auto* answer = static_cast<std::string*>(user);
  const size_t n = size * count;
  if (n > kMaxAnswerBytes - answer->size()) return 0;
  answer->append(data, n);
  return n;
}

// The program is ending: the upload gives up rather than hold the end for its time-out.
int GiveUpAtTheEnd(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return platform::WorkerThreadsEnding() ? 1 : 0;
}

RoomPictureResult ReadPictureFile(const std::string& native, const platform::FileIdentity* chosen,
                                  std::string* bytes) {
  if (native.empty()) return RoomPictureResult::kUnreadable;
  const platform::RegularFileRead read =
      chosen != nullptr
          ? platform::ReadIdentifiedFile(native, *chosen, kMaxRoomPictureBytes, *bytes)
          : platform::ReadRegularFile(native, kMaxRoomPictureBytes, *bytes);
  switch (read) {
    case platform::RegularFileRead::kOk: break;
    case platform::RegularFileRead::kTooLarge: return RoomPictureResult::kTooLarge;
    case platform::RegularFileRead::kMissing:
    case platform::RegularFileRead::kNotRegular:
    case platform::RegularFileRead::kFailed: return RoomPictureResult::kUnreadable;
  }
  return IsRoomPicture(*bytes) ? RoomPictureResult::kSent : RoomPictureResult::kNotPicture;
}

RoomPictureResult SendPicture(const UploadJob& job, const std::string& bytes) {
  const platform::CurlApi* http = platform::Curl();
  if (http == nullptr) return RoomPictureResult::kNotAccepted;  // the loader said why, once
  std::unique_ptr<CURL, void (*)(CURL*)> handle(http->easy_init(), http->easy_cleanup);
  if (!handle) return RoomPictureResult::kNotAccepted;
  CURL* c = handle.get();
  std::unique_ptr<curl_mime, void (*)(curl_mime*)> form(http->mime_init(c), http->mime_free);
  curl_mimepart* part = http->mime_addpart(form.get());
  http->mime_name(part, "picture");
  http->mime_data(part, bytes.data(), bytes.size());
  http->mime_filename(part, job.name.c_str());
  std::string answer;
  http->SetOption(c, CURLOPT_URL, job.url.c_str());
  http->SetOption(c, CURLOPT_PROTOCOLS_STR, "http,https");
  http->SetOption(c, CURLOPT_FOLLOWLOCATION, 0L);
  http->SetOption(c, CURLOPT_NOSIGNAL, 1L);
  http->SetOption(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  http->SetOption(c, CURLOPT_TIMEOUT_MS, job.timeout_ms);
  http->SetOption(c, CURLOPT_MIMEPOST, form.get());
  http->SetOption(c, CURLOPT_WRITEFUNCTION, CollectAnswer);
  http->SetOption(c, CURLOPT_WRITEDATA, &answer);
  http->SetOption(c, CURLOPT_XFERINFOFUNCTION, GiveUpAtTheEnd);
  http->SetOption(c, CURLOPT_NOPROGRESS, 0L);
  if (http->easy_perform(c) != CURLE_OK) return RoomPictureResult::kNotAccepted;
  long status = 0;
  http->GetInfo(c, CURLINFO_RESPONSE_CODE, &status);
  return status >= 200 && status <= 299 ? RoomPictureResult::kSent
                                        : RoomPictureResult::kNotAccepted;
}

// Reads, checks and sends; a job with a window hears when the check passed.
RoomPictureResult RunUpload(const UploadJob& job) {
  if (RoomPictureCheckHook hook = g_check_hook.load()) hook();
  if (!job.identified) return RoomPictureResult::kUnreadable;
  std::string bytes;
  const RoomPictureResult read = ReadPictureFile(job.native, &job.chosen, &bytes);
  if (read != RoomPictureResult::kSent) return read;
  if (job.window != nullptr) PostMessageW(job.window, job.message, kRoomPictureChecked, 0);
  return SendPicture(job, bytes);
}

// The job of an upload, its texts converted on the caller's thread; empty url for an address
// that is not http or https.
UploadJob MakeJob(const CString& url, const CString& path, long timeout_ms) {
  UploadJob job;
  if (IsWebAddress(url)) job.url = platform::Utf16ToUtf8(url.view());
  if (!path.IsEmpty()) job.native = platform::NativePathAsWritten(path);
  job.identified = !job.native.empty() && platform::IdentifyFile(job.native, &job.chosen);
  job.name = platform::Utf16ToUtf8(PictureFileName(path).view());
  job.timeout_ms = timeout_ms;
  return job;
}

}  // namespace

bool IsRoomPicture(std::string_view bytes) {
  if (bytes.empty() || !HasPictureSignature(bytes)) return false;
  platform::gdi::DecodedPicture picture;
  return platform::gdi::DecodePicture(bytes.data(), bytes.size(), &picture, kMaxRoomPictureSide) &&
         picture.width > 0 && picture.height > 0;
}

RoomPictureResult ReadRoomPicture(const CString& path, std::string* bytes) {
  bytes->clear();
  return ReadPictureFile(path.IsEmpty() ? std::string() : platform::NativePathAsWritten(path),
                         nullptr, bytes);
}

CString PictureFileName(const CString& path) {
  int cut = -1;
  for (int i = 0; i < path.GetLength(); ++i)
    if (path[i] == u'\\' || path[i] == u'/') cut = i;
  const CString name = path.Mid(cut + 1);
  return name.IsEmpty() || name == u"." || name == u".." ? CString(u"picture") : name;
}

RoomPictureResult UploadRoomPicture(const CString& url, const CString& path, long timeout_ms) {
  const UploadJob job = MakeJob(url, path, timeout_ms);
  if (job.url.empty()) return RoomPictureResult::kBadAddress;
  return RunUpload(job);
}

bool StartRoomPictureUpload(const CString& url, const CString& path, HWND window, UINT message,
                            long timeout_ms) {
  auto job = std::make_unique<UploadJob>(MakeJob(url, path, timeout_ms));
  job->window = window;
  job->message = message;
  if (job->url.empty()) {
    PostMessageW(window, message, kRoomPictureDone,
                 static_cast<LPARAM>(RoomPictureResult::kBadAddress));
    return true;
  }
  platform::Curl();  // set up here: never on the worker
  ++g_running;
  // The program's end joins it: its transfer gives up then. The job travels as a shared
  // pointer: the worker's body must be copyable.
  std::shared_ptr<UploadJob> shared(std::move(job));
  if (!platform::StartWorkerThread([shared]() mutable {
        const RoomPictureResult result = RunUpload(*shared);
        PostMessageW(shared->window, shared->message, kRoomPictureDone,
                     static_cast<LPARAM>(result));
        shared.reset();
        --g_running;
      })) {
    --g_running;
    return false;
  }
  return true;
}

int RoomPictureUploadsRunning() { return g_running.load(); }

void SetRoomPictureCheckHookForTests(RoomPictureCheckHook hook) { g_check_hook = hook; }
