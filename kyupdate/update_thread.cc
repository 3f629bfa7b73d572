// kyupdate_update, kyupdate_percent and the update thread's decision: which setup, if any.
#include <mutex>
#include <new>
#include <vector>

#include "kyupdate/http_transfer.h"
#include "kyupdate/kyupdate.h"
#include "kyupdate/library_state.h"
#include "kyupdate/log.h"
#include "kyupdate/update_steps.h"
#include "kyupdate/version_compare.h"
#include "kyupdate/version_files.h"
#include "platform/base/curl_library.h"
#include "platform/base/worker_threads.h"

namespace kyupdate {
namespace {

// Two runs at once would append to the same setup file; they take turns instead.
std::mutex& RunLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// The transfer controls of the update runs under way, stopped when the program ends.
struct RunningUpdates {
  std::mutex lock;
  std::vector<TransferControl*> controls;
};
RunningUpdates& Running() {
  static auto* running = new RunningUpdates;
  return *running;
}

void StopRunningUpdates() {
  RunningUpdates& running = Running();
  std::lock_guard<std::mutex> hold(running.lock);
  for (TransferControl* control : running.controls) control->Stop();
}

// One update run on its worker: its transfers stop when the program's end is asked for.
void RunUpdate(const std::u16string& url) {
  TransferControl control;
  {
    RunningUpdates& running = Running();
    std::lock_guard<std::mutex> hold(running.lock);
    running.controls.push_back(&control);
  }
  // An end asked for before the control was listed found nothing to stop.
  if (platform::WorkerThreadsEnding()) control.Stop();
  update_url(url, &control);
  RunningUpdates& running = Running();
  std::lock_guard<std::mutex> hold(running.lock);
  std::erase(running.controls, &control);
}

bool Counts(const std::optional<std::u16string>& value) { return value && !value->empty(); }
bool IsDigestText(const std::optional<std::u16string>& value) {
  return value && value->size() == 32;
}
std::u16string Text(const std::optional<std::u16string>& value) { return value.value_or(u""); }

}  // namespace

std::optional<std::string> get_http_file(const std::u16string& url, TransferControl* control) {
  std::string body;
  HttpRequest request;
  request.url = U8(url);
  request.reload = true;
  auto on_head = [&](const HttpResponseHead& head) {
    if (head.status != 200 || !head.content_length || *head.content_length == 0 ||
        *head.content_length > kMaxVersionFileBytes) {
      return HeadVerdict::kReject;
    }
    body.reserve(static_cast<size_t>(*head.content_length));
    return HeadVerdict::kAccept;
  };
  auto on_body = [&](const char* data, size_t size) {
    body.append(data, size);
    return true;
  };
  if (RunHttpGet(request, on_head, on_body, control) != HttpResult::kOk) {
    KYLOG("get_http_file: failed, url = %s", U8(url).c_str());
    SetUpdateState(KYUPDATE_STATE_ERROR);
    return std::nullopt;
  }
  KYLOG("get_http_file: ok, url = %s", U8(url).c_str());
  return body;
}

void update_url(const std::u16string& url, TransferControl* control) {
  std::lock_guard<std::mutex> one_run_at_a_time(RunLock());
  KYLOG("update_url: url = %s", U8(url).c_str());
  const size_t slash = url.rfind(u'/');
  if (slash == std::u16string::npos) {
    SetUpdateState(KYUPDATE_STATE_ERROR);
    return;
  }
  const std::u16string base = url.substr(0, slash + 1);

  std::vector<LocalFile> local_files;
  parse_ver_xml(&local_files);
  const std::u16string current = CurrentVersion();
  KYLOG("update_url: curversion = %s", U8(current).c_str());

  const auto bytes = get_http_file(url, control);
  if (!bytes) {
    KYLOG("update_url: error");
    return;
  }
  RemoteVersionFile remote;
  switch (ParseRemoteVersionFile(*bytes, remote)) {
    case RemoteParse::kOk:
      break;
    case RemoteParse::kParseFailed:
      SetUpdateState(KYUPDATE_STATE_ERROR);
      KYLOG("update_url: failed to load xml");
      return;
    case RemoteParse::kNoRoot:
      SetUpdateState(KYUPDATE_STATE_ERROR);
      KYLOG("update_url: error, wholesetup = %s, newver = %s", "", "");
      return;
  }

  const SetupEntry& root = remote.root;
  if (!Counts(root.ver) || !Counts(root.setup) || !IsDigestText(root.md5)) {
    SetUpdateState(KYUPDATE_STATE_ERROR);
    KYLOG("update_url: error, newver = %s, wholesetup = %s", U8(Text(root.ver)).c_str(),
          U8(Text(root.setup)).c_str());
    return;
  }
  const std::u16string new_version = *root.ver;
  if (!is_newer_version(new_version, current)) {
    SetUpdateState(KYUPDATE_STATE_NOT_NEEDED);
    KYLOG("update_url: need not, curversion = %s, newVer = %s", U8(current).c_str(),
          U8(new_version).c_str());
    return;
  }

  const SetupEntry* chosen = nullptr;
  for (const SetupEntry& child : remote.children) {
    if (!child.has_attributes) continue;
    if (Counts(child.ver) && match_version_pattern(*child.ver, current) &&
        IsDigestText(child.md5) && Counts(child.setup)) {
      chosen = &child;
      break;
    }
  }
  if (chosen && check_local_files(local_files)) {
    KYLOG("update_url: update setup, setup = %s, newver = %s", U8(*chosen->setup).c_str(),
          U8(new_version).c_str());
    download_file(base, Text(chosen->uac), *chosen->setup, new_version, *chosen->md5,
                  Text(chosen->noreboot), control);
  } else {
    KYLOG("update_url: whole setup, setup = %s, newver = %s", U8(*root.setup).c_str(),
          U8(new_version).c_str());
    download_file(base, Text(root.uac), *root.setup, new_version, *root.md5, Text(root.noreboot),
                  control);
  }
}

}  // namespace kyupdate

extern "C" int kyupdate_update(const WCHAR* url) {
  using namespace kyupdate;
  KYLOG("kyupdate_update: %s", url ? U8(url).c_str() : "(null)");
  if (!url || url[0] == u'0') {
    SetUpdateState(KYUPDATE_STATE_ERROR);
    return 0;
  }
  std::u16string copy;
  try {
    copy = url;
  } catch (const std::bad_alloc&) {
    SetUpdateState(KYUPDATE_STATE_ERROR);
    return 0;
  }
  // The HTTP library's process-wide set-up runs on the caller's thread, never on the worker: a
  // worker inside it when the program ends would have the exit handlers tear it down under it.
  platform::Curl();
  UpdateThreadStarted();
  // A worker the program's end stops (its transfer) and joins before the exit handlers run.
  bool started = false;
  try {
    started = platform::StartWorkerThread(
        [copy = std::move(copy)] {
          RunUpdate(copy);
          UpdateThreadEnded();
        },
        StopRunningUpdates);
  } catch (const std::exception&) {  // no memory for the run's copy
  }
  if (!started) {  // no thread, or the program is ending
    UpdateThreadEnded();
    SetUpdateState(KYUPDATE_STATE_ERROR);
    return 0;
  }
  return 1;
}

extern "C" int kyupdate_percent(void) { return kyupdate::GetUpdateState(); }
