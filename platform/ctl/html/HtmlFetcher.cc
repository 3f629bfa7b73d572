#include "platform/ctl/html/HtmlFetcher.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/base/curl_library.h"
#include "platform/base/file.h"
#include "platform/base/thread_cpu_clock.h"
#include "platform/base/worker_threads.h"
#include "platform/ctl/html/html_url.h"
#include "platform/ctl/html/picture_fetch_plan.h"
#include "platform/gdi/cancellable_decode.h"
#include "platform/gdi/picture_budget.h"
#include "platform/gdi/picture_file_cache.h"
#include "platform/wnd/message_loop.h"

namespace platform::ctl::html {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The plan's milliseconds: the steady clock's.
PictureFetchPlan::Ms NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A page's transfer, one at a time on the pages' worker.
struct Transfer {
  std::string* body;
  size_t max_body;
  bool too_big = false;
  std::function<bool()> given_up;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->body->size() + n > t->max_body || t->given_up()) {
    t->too_big = t->body->size() + n > t->max_body;
    return 0;  // aborts the transfer
  }
  t->body->append(data, n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->given_up() ? 1 : 0;
}

// The options every GET of the fetcher has, the callbacks' aside.
void SetCommonOptions(const platform::CurlApi* http, CURL* curl, const std::string& url,
                      long connect_ms, long total_ms) {
  http->SetOption(curl, CURLOPT_URL, url.c_str());
  http->SetOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  http->SetOption(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  http->SetOption(curl, CURLOPT_FOLLOWLOCATION, 1L);
  http->SetOption(curl, CURLOPT_MAXREDIRS, 5L);
  http->SetOption(curl, CURLOPT_NOSIGNAL, 1L);
  http->SetOption(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
  http->SetOption(curl, CURLOPT_TIMEOUT_MS, total_ms);
  http->SetOption(curl, CURLOPT_NOPROGRESS, 0L);
  http->SetOption(curl, CURLOPT_ACCEPT_ENCODING, "");
}

// What the answer said, into the result; `ok` for a whole 2xx answer.
void ReadAnswer(const platform::CurlApi* http, CURL* curl, CURLcode code, bool too_big,
                HtmlFetcher::Result& result) {
  http->GetInfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  char* type = nullptr;
  if (http->GetInfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
    result.content_type = type;
  char* final_url = nullptr;
  if (http->GetInfo(curl, CURLINFO_EFFECTIVE_URL, &final_url) == CURLE_OK && final_url)
    result.final_url = final_url;
  result.ok = code == CURLE_OK && !too_big && result.status >= 200 && result.status < 300;
  if (!result.ok) std::string().swap(result.body);
  if (result.final_url.empty()) result.final_url = result.url;
}

}  // namespace

bool IsWebAddress(std::string_view url) {
  return (StartsWithNoCase(url, "http://") && url.size() > 7) ||
         (StartsWithNoCase(url, "https://") && url.size() > 8);
}

struct HtmlFetcher::Job {
  uint64_t id = 0;
  std::string url;  // a web address, or the path of a local page or picture
  bool picture = false;
  bool local = false;
  uint64_t generation = 0;     // of its lane when it was asked for
  std::vector<ImageFit> fits;  // a picture's: how the page shows it
  // A picture's body is known to be over kLargePictureBody: its transfer, asked for again,
  // holds the large place from its start.
  bool large = false;
  // A local picture whose header declares over kPlainPicturePixels: read after the plain ones.
  bool put_off = false;
};

// A web picture's body that arrived, waiting for the picture worker.
struct HtmlFetcher::Fetched {
  Job job;
  Result result;  // with its body
  bool costly = false;
  uint64_t cost = 0;  // what decoding it may take, guessed: its bytes and its declared pixels
  SIZE natural{0, 0};
  bool again = false;  // a plain one's decode went past its allowance: it waits as a costly one
};

struct HtmlFetcher::Shared {
  Shared(HWND w, UINT m) : window(w), message(m) {}
  const HWND window;
  const UINT message;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> pages;
  // What the picture workers do next is the plan's choice; these hold the jobs it names.
  PictureFetchPlan plan;
  std::map<uint64_t, Job> local;        // local pictures waiting for their read
  std::map<uint64_t, Job> web;          // web pictures waiting for their transfer
  std::map<uint64_t, Fetched> fetched;  // web pictures waiting for their decode
  std::vector<Result> results;
  // The fetcher is gone: nothing more is posted or queued. Read without the lock by a job under
  // way, as are the generations.
  std::atomic<bool> stopping{false};
  // Dropping a lane's jobs moves its generation on; a job of an older one is given up.
  std::atomic<uint64_t> generation[kLanes] = {};
  uint64_t next_id = 1;
  long connect_ms = 10000;
  long total_ms = 30000;
  std::atomic<int64_t> share_ns[2] = {kPagePlainPicturesNs, kPageCostlyPicturesNs};  // [costly]
  // The transfers' worker's multi handle while it runs, for waking it.
  CURLM* multi = nullptr;
  bool decoding = false;  // the picture worker decodes or reads a picture
  // The picture workers' account of the web pictures asked for together: the CPU their plain
  // and their costly decodes took so far. It starts again for a new page (a generation of the
  // pictures' lane) and once the workers have done every picture they were given (a log's
  // pictures come a few at a time). Under the lock, but for `spent_ns`, which the picture
  // worker adds to and the transfers read.
  uint64_t account_generation = ~uint64_t{0};
  bool went_idle = true;
  std::atomic<int64_t> spent_ns[2] = {};  // [costly]
  bool told_spent[2] = {};

  bool HasWork(Lane lane) const {
    switch (lane) {
      case kPages:
        return !pages.empty();
      case kPictures:
        return !local.empty() || !web.empty() || !fetched.empty();
      default:
        return !web.empty();
    }
  }
  bool HasWebJob(Lane lane) const {
    const auto is_web = [](const Job& job) { return !job.local; };
    if (lane == kPages) return std::any_of(pages.begin(), pages.end(), is_web);
    return !web.empty();
  }
  bool GivenUp(const Job& job) const {
    return stopping.load() || platform::WorkerThreadsEnding() ||
           generation[job.picture ? kPictures : kPages].load() != job.generation;
  }
  bool Ending() const { return stopping.load() || platform::WorkerThreadsEnding(); }
  // Wakes every worker. Under the lock.
  void WakeAll() {
    if (multi) platform::Curl()->multi_wakeup(multi);
    wake.notify_all();
  }
  // Once nothing of the pictures is left to do, the next ones asked for start a new account.
  // Under the lock.
  void NoteIfIdle() {
    if (plan.Idle() && !decoding) went_idle = true;
  }
  // Starts the account again for a new page, or after the workers ran out. Under the lock.
  void FreshAccount(uint64_t of_generation) {
    if (!went_idle && account_generation == of_generation) return;
    went_idle = false;
    account_generation = of_generation;
    for (int costly : {0, 1}) {
      spent_ns[costly] = 0;
      told_spent[costly] = false;
    }
  }
  bool ShareSpent(bool costly) const { return spent_ns[costly].load() >= share_ns[costly]; }
  // Posts a picture's result, unless it was given up. Under the lock; false once the fetcher is
  // gone (the window may be gone with it).
  bool PostPicture(const Job& job, Result&& result) {
    if (Ending()) return false;
    if (GivenUp(job)) return true;
    results.push_back(std::move(result));
    platform::wnd::PostMessageWithin(window, message, 0, 0, kPictureWithinMs);
    return true;
  }
};

// A web picture's transfer on the transfers' worker.
struct HtmlFetcher::PictureTransfer {
  Shared* shared = nullptr;
  Job job;
  Result result;
  CURL* easy = nullptr;
  bool too_big = false;
  bool deferred = false;     // large, and the large place was taken: asked for again later
  bool holds_large = false;  // it is the one large body

  static size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<PictureTransfer*>(user);
    Shared& shared = *t->shared;
    const size_t n = size * count;
    const size_t total = t->result.body.size() + n;
    if (total > kMaxPictureBody) {
      t->too_big = true;
      return 0;  // aborts the transfer
    }
    if (shared.GivenUp(t->job)) return 0;
    if (total > kLargePictureBody && !t->holds_large) {
      std::lock_guard<std::mutex> lock(shared.mutex);
      // Past the costly pictures' share a large body is not wanted; while another holds the
      // large place this one is asked for again once it is free (its connection is not kept
      // meanwhile: a server may give a client only so many).
      if (shared.ShareSpent(true)) return 0;
      const bool may_go = shared.plan.GrowLarge(t->job.id);
      shared.wake.notify_all();  // a costly one that arrived need not wait for it as a plain one
      if (!may_go) {
        t->deferred = true;
        return 0;
      }
      t->holds_large = true;
    }
    t->result.body.append(data, n);
    return n;
  }

  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<PictureTransfer*>(user);
    return t->shared->GivenUp(t->job) ? 1 : 0;
  }
};

HtmlFetcher::HtmlFetcher(HWND window, UINT message)
    : shared_(std::make_shared<Shared>(window, message)) {}

HtmlFetcher::~HtmlFetcher() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->stopping = true;
  shared_->WakeAll();
}

void HtmlFetcher::SetTimeouts(long connect_ms, long total_ms) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->connect_ms = connect_ms;
  shared_->total_ms = total_ms;
  shared_->plan.SetTransferMs(total_ms);
}

void HtmlFetcher::SetPictureShares(int64_t plain_ns, int64_t costly_ns) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->share_ns[0] = plain_ns;
  shared_->share_ns[1] = costly_ns;
}

uint64_t HtmlFetcher::Fetch(const std::string& url, bool picture,
                            const std::vector<ImageFit>& fits) {
  if (!IsWebAddress(url)) return 0;
  return Queue(url, picture, false, fits);
}

uint64_t HtmlFetcher::ReadPage(const std::string& native_path) {
  return Queue(native_path, false, true);
}

uint64_t HtmlFetcher::ReadPicture(const std::string& native_path,
                                  const std::vector<ImageFit>& fits) {
  return Queue(native_path, true, true, fits);
}

void HtmlFetcher::DropPictures() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  ++shared_->generation[kPictures];
  shared_->local.clear();
  shared_->web.clear();
  shared_->fetched.clear();
  shared_->plan.DropAll();
  // The transfers under way end at their next call.
  shared_->WakeAll();
}

void HtmlFetcher::DropPages() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  ++shared_->generation[kPages];
  shared_->pages.clear();
}

uint64_t HtmlFetcher::Queue(const std::string& url, bool picture, bool local,
                            const std::vector<ImageFit>& fits) {
  const Lane lane = picture ? kPictures : kPages;
  uint64_t id;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    id = shared_->next_id++;
    Job job{id, url, picture, local, shared_->generation[lane].load(), fits};
    PictureFetchPlan& plan = shared_->plan;
    if (!picture) {
      plan.SetPage(local ? std::string() : url);  // the site's own pictures go first
      shared_->pages.push_back(std::move(job));
    } else if (local) {
      plan.AskLocal(id, NowMs());
      shared_->local.emplace(id, std::move(job));
    } else {
      plan.AskWeb(id, url, NowMs());
      shared_->web.emplace(id, std::move(job));
    }
  }
  if (may_start_) {
    if (!local) platform::Curl();  // set up here, not on the worker: see StartWorkers
    StartWorkers();
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->WakeAll();
  } else if (!start_posted_) {
    start_posted_ = true;
    // Without a window to tell there is no later moment to wait for.
    if (shared_->window == nullptr ||
        !platform::wnd::PostWhenIdle(shared_->window, shared_->message, 0, 0))
      StartWorkers();
  }
  return id;
}

void HtmlFetcher::StartWorkers() {
  may_start_ = true;
  for (Lane lane : {kPages, kPictures, kTransfers}) {
    if (started_[lane]) continue;
    bool web = false;
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      if (!shared_->HasWork(lane)) continue;
      web = shared_->HasWebJob(lane);
    }
    // The HTTP library's process-wide set-up (the TLS library's with it) runs on this thread,
    // before a worker can reach it: a worker inside it when the program ends would have the
    // exit handlers tear that state down under it.
    if (web) platform::Curl();
    started_[lane] = true;
    // The program's end wakes and joins the workers; destroying the fetcher only lets them go.
    const std::shared_ptr<Shared> shared = shared_;
    platform::StartWorkerThread(
        [shared, lane] {
          if (lane == kTransfers)
            RunTransfers(*shared);
          else
            Run(*shared, lane);
        },
        [shared] {
          std::lock_guard<std::mutex> hold(shared->mutex);
          shared->WakeAll();
        });
  }
}

void HtmlFetcher::Run(Shared& shared, Lane lane) {
  // Named, so that what a page costs its workers can be seen (and measured) per lane.
  pthread_setname_np(pthread_self(), lane == kPages ? "html-pages" : "html-pictures");
  for (;;) {
    Job job;
    Fetched fetched;
    bool web = false;
    {
      std::unique_lock<std::mutex> lock(shared.mutex);
      for (;;) {
        if (shared.Ending()) return;
        if (lane == kPages && !shared.pages.empty()) {
          job = std::move(shared.pages.front());
          shared.pages.pop_front();
          break;
        }
        if (lane == kPictures) {
          const PictureFetchPlan::Decode next = shared.plan.TakeDecode(NowMs());
          if (next.kind == PictureFetchPlan::Decode::kLocal) {
            auto node = shared.local.extract(next.id);
            if (node.empty()) continue;
            job = std::move(node.mapped());
            break;
          }
          if (next.kind == PictureFetchPlan::Decode::kWeb) {
            auto node = shared.fetched.extract(next.id);
            if (node.empty()) continue;
            fetched = std::move(node.mapped());
            job = fetched.job;
            web = true;
            break;
          }
          shared.NoteIfIdle();
          if (next.retry_at)
            shared.wake.wait_for(lock, std::chrono::milliseconds(*next.retry_at - NowMs()));
          else
            shared.wake.wait(lock);
          continue;
        }
        shared.wake.wait(lock);
      }
      if (lane == kPictures) {
        shared.decoding = true;
        shared.FreshAccount(job.generation);
      }
    }
    // A local picture of many pixels waits for the plain pictures, local and from the web.
    if (lane == kPictures && job.local && !job.put_off) {
      SIZE natural{0, 0};
      if (gdi::PictureFileSize(job.url, gdi::kMaxPictureFileBytes, &natural) &&
          static_cast<long long>(natural.cx) * natural.cy > kPlainPicturePixels) {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.decoding = false;
        job.put_off = true;
        if (!shared.GivenUp(job)) {
          shared.plan.PutOff(job.id, NowMs());
          shared.local.emplace(job.id, std::move(job));
        }
        continue;
      }
    }
    const std::function<bool()> given_up = [&] { return shared.GivenUp(job); };
    Result result;
    if (lane == kPages)
      result = job.local ? ReadLocalPage(job) : Get(shared, job);
    else
      result = web ? DecodeFetched(shared, fetched) : ReadLocal(job, given_up);
    if (lane == kPages && result.ok) {
      result.document = std::make_unique<HtmlDocument>();
      result.document->Write(PageTextToUtf8(result.body, result.content_type));
      result.document->Close();
      std::string().swap(result.body);
    }
    // Posting under the lock: once the fetcher has said it is stopping, the window may be gone.
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (lane == kPages) {
      if (shared.Ending()) return;
      if (shared.GivenUp(job)) continue;
      // Its pictures are named from where it came, after its redirects.
      if (!job.local && result.ok) shared.plan.SetPage(result.final_url);
      shared.results.push_back(std::move(result));
      PostMessageW(shared.window, shared.message, 0, 0);
      continue;
    }
    shared.decoding = false;
    if (web) {
      shared.plan.Decoded(job.id);
      // The large place may be free, and the bodies waiting leave room for one more.
      shared.WakeAll();
    }
    shared.wake.notify_all();  // the next costly one may come
    // A plain picture whose decode went past its allowance waits again, as a costly one.
    if (web && fetched.again) {
      if (shared.GivenUp(job)) continue;
      fetched.again = false;
      fetched.costly = true;
      shared.plan.Arrived(job.id, true, fetched.cost, fetched.result.body.size(), NowMs());
      shared.fetched.emplace(job.id, std::move(fetched));
      continue;
    }
    if (!shared.PostPicture(job, std::move(result))) return;
    shared.NoteIfIdle();
  }
}

HtmlFetcher::Result HtmlFetcher::ReadLocal(const Job& job, const std::function<bool()>& given_up) {
  Result result;
  result.id = job.id;
  result.url = result.final_url = job.url;
  // A picture shown smaller than it is is decoded at the size shown, and kept so by the picture
  // cache: every view showing the face at that size decodes it once.
  SIZE natural{0, 0}, shown{0, 0};
  if (!job.fits.empty() && gdi::PictureFileSize(job.url, gdi::kMaxPictureFileBytes, &natural))
    shown = DecodeSizeFor(job.fits, natural);
  const uint64_t refused = gdi::DecodesRefusedForRoomOnThisThread();
  result.ok = gdi::DecodePictureFileUnlessStopped(job.url, gdi::kMaxPictureFileBytes, given_up,
                                                  &result.picture, shown);
  if (result.ok && shown.cx > 0) result.natural = natural;
  result.no_room = !result.ok && gdi::DecodesRefusedForRoomOnThisThread() != refused;
  if (result.no_room) result.natural = natural;
  return result;
}

HtmlFetcher::Result HtmlFetcher::ReadLocalPage(const Job& job) {
  Result result;
  result.id = job.id;
  result.url = result.final_url = job.url;
  result.ok = platform::ReadRegularFile(job.url, kMaxPageBody, result.body) ==
              platform::RegularFileRead::kOk;
  if (!result.ok) result.body.clear();
  return result;
}

std::vector<HtmlFetcher::Result> HtmlFetcher::TakeResults() {
  if (start_posted_) StartWorkers();
  std::lock_guard<std::mutex> lock(shared_->mutex);
  std::vector<Result> out;
  out.swap(shared_->results);
  return out;
}

HtmlFetcher::Result HtmlFetcher::DecodeFetched(Shared& shared, Fetched& fetched) {
  const Job& job = fetched.job;
  Result result = std::move(fetched.result);
  const bool costly = fetched.costly;
  int64_t allowance = shared.share_ns[costly] - shared.spent_ns[costly].load();
  if (!costly) allowance = std::min(allowance, kPlainPictureNs);
  const int64_t start = platform::ThreadCpuNs();
  bool over_allowance = false;
  SIZE shown{0, 0};
  if (!job.fits.empty()) shown = DecodeSizeFor(job.fits, fetched.natural);
  const uint64_t refused = gdi::DecodesRefusedForRoomOnThisThread();
  const bool decoded = allowance > 0 && gdi::DecodePictureUnlessStopped(
                                            result.body.data(), result.body.size(), &result.picture,
                                            [&] {
                                              if (shared.GivenUp(job)) return true;
                                              over_allowance =
                                                  platform::ThreadCpuNs() - start > allowance;
                                              return over_allowance;
                                            },
                                            gdi::kMaxPictureSide, shown);
  const int64_t spent = platform::ThreadCpuNs() - start;
  if (!decoded) result.picture = gdi::DecodedPicture();
  if (decoded && shown.cx > 0) result.natural = fetched.natural;
  result.no_room = !decoded && gdi::DecodesRefusedForRoomOnThisThread() != refused;
  if (result.no_room) result.natural = fetched.natural;
  // What a plain-looking picture spent past its allowance is a costly picture's cost: it is
  // charged to that share, and the picture waits to be tried again with it, after the plain ones.
  const bool plain_overran =
      !costly && !decoded && over_allowance && !shared.GivenUp(job) && !shared.ShareSpent(false);
  if (!shared.GivenUp(job)) shared.spent_ns[plain_overran || costly] += spent;
  if (plain_overran) {
    fetched.costly = fetched.again = true;
    fetched.result = std::move(result);
    fetched.result.picture = gdi::DecodedPicture();
    return Result();
  }
  std::string().swap(result.body);
  std::lock_guard<std::mutex> lock(shared.mutex);
  if (shared.ShareSpent(costly) && !std::exchange(shared.told_spent[costly], true))
    std::fprintf(stderr,
                 "html: the %s pictures asked for together took their share of the picture "
                 "worker; more of them are not shown\n",
                 costly ? "costly" : "plain");
  return result;
}

HtmlFetcher::Result HtmlFetcher::Get(Shared& shared, const Job& job) {
  const std::string& url = job.url;
  Result result;
  result.id = job.id;
  result.url = url;
  long connect_ms, total_ms;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    connect_ms = shared.connect_ms;
    total_ms = shared.total_ms;
  }
  const platform::CurlApi* http = platform::Curl();
  if (http == nullptr) return result;  // the loader said why, once
  CURL* curl = http->easy_init();
  if (!curl) return result;
  Transfer transfer{&result.body, kMaxPageBody, false,
                    [&shared, &job] { return shared.GivenUp(job); }};
  SetCommonOptions(http, curl, url, connect_ms, total_ms);
  http->SetOption(curl, CURLOPT_WRITEFUNCTION, OnData);
  http->SetOption(curl, CURLOPT_WRITEDATA, &transfer);
  http->SetOption(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  http->SetOption(curl, CURLOPT_XFERINFODATA, &transfer);
  const CURLcode code = http->easy_perform(curl);
  ReadAnswer(http, curl, code, transfer.too_big, result);
  http->easy_cleanup(curl);
  return result;
}

void HtmlFetcher::RunTransfers(Shared& shared) {
  pthread_setname_np(pthread_self(), "html-transfers");
  const platform::CurlApi* http = platform::Curl();
  CURLM* multi = http ? http->multi_init() : nullptr;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.multi = multi;
  }
  std::vector<std::unique_ptr<PictureTransfer>> under_way;

  // Ends a transfer (taken out of `under_way` by the caller): its result goes to the picture
  // worker, or straight to the view when there is nothing to decode. Under the lock.
  const auto finish = [&](std::unique_ptr<PictureTransfer> t, CURLcode code) {
    Shared& s = shared;
    const uint64_t id = t->job.id;
    ReadAnswer(http, t->easy, code, t->too_big, t->result);
    http->multi_remove_handle(multi, t->easy);
    http->easy_cleanup(t->easy);
    t->easy = nullptr;
    if (t->deferred && !s.GivenUp(t->job)) {
      t->job.large = true;
      s.plan.Deferred(id, NowMs());
      s.web.emplace(id, std::move(t->job));
      return;
    }
    SIZE natural{0, 0};
    // A body that declares no picture of the formats and limits the decoder takes fails here.
    if (t->result.ok && !s.GivenUp(t->job) &&
        gdi::PictureSizeOf(t->result.body.data(), t->result.body.size(), &natural)) {
      Fetched f;
      const long long pixels = static_cast<long long>(natural.cx) * natural.cy;
      f.costly = t->result.body.size() > kLargePictureBody || pixels > kPlainPicturePixels;
      f.cost = t->result.body.size() + static_cast<uint64_t>(pixels);
      f.natural = natural;
      f.job = std::move(t->job);
      f.result = std::move(t->result);
      s.plan.Arrived(id, f.costly, f.cost, f.result.body.size(), NowMs());
      s.fetched.emplace(id, std::move(f));
    } else {
      s.plan.Ended(id);
      t->result.ok = false;
      std::string().swap(t->result.body);
      s.PostPicture(t->job, std::move(t->result));
    }
    s.wake.notify_all();
  };
  // Ends the transfers under way that `end` names. Under the lock.
  const auto end_where = [&](const auto& end, CURLcode code) {
    for (size_t i = 0; i < under_way.size();) {
      if (!end(*under_way[i])) {
        ++i;
        continue;
      }
      std::unique_ptr<PictureTransfer> t = std::move(under_way[i]);
      under_way.erase(under_way.begin() + static_cast<std::ptrdiff_t>(i));
      finish(std::move(t), code);
    }
  };

  // Starts a picture's transfer (under the lock); false once the fetcher is gone.
  const auto start = [&](Job job, PictureFetchPlan::Ms now) {
    Shared& s = shared;
    // A new page's pictures are not refused for what the last page's spent.
    s.FreshAccount(job.generation);
    if (s.GivenUp(job)) {
      s.plan.Forget(job.id);
      return true;
    }
    auto t = std::make_unique<PictureTransfer>();
    t->shared = &shared;
    t->result.id = job.id;
    t->result.url = t->result.final_url = job.url;
    t->job = std::move(job);
    // A large one asked for again once the costly pictures' share is spent is refused here.
    const bool refused = t->job.large && s.ShareSpent(true);
    t->easy = http && multi && !refused ? http->easy_init() : nullptr;
    if (t->easy) {
      // Its time counts from here, not from when it was asked for; the plan ends a transfer
      // that runs too long or too slowly, the library's own time-out is only the backstop.
      SetCommonOptions(http, t->easy, t->job.url, s.connect_ms, s.total_ms);
      http->SetOption(t->easy, CURLOPT_WRITEFUNCTION, &PictureTransfer::OnData);
      http->SetOption(t->easy, CURLOPT_WRITEDATA, t.get());
      http->SetOption(t->easy, CURLOPT_XFERINFOFUNCTION, &PictureTransfer::OnProgress);
      http->SetOption(t->easy, CURLOPT_XFERINFODATA, t.get());
      http->SetOption(t->easy, CURLOPT_PRIVATE, static_cast<void*>(t.get()));
      if (http->multi_add_handle(multi, t->easy) != CURLM_OK) {
        http->easy_cleanup(t->easy);
        t->easy = nullptr;
      }
    }
    if (!t->easy) {  // no HTTP library, or a large one refused
      s.plan.Forget(t->job.id);
      return s.PostPicture(t->job, std::move(t->result));
    }
    s.plan.Started(t->job.id, now);
    t->holds_large = t->job.large;
    under_way.push_back(std::move(t));
    return true;
  };

  for (;;) {
    const PictureFetchPlan::Ms now = NowMs();
    {
      std::unique_lock<std::mutex> lock(shared.mutex);
      if (shared.Ending()) break;
      // Given up (a page left): ended now, not at their next call.
      end_where([&](const PictureTransfer& t) { return shared.GivenUp(t.job); },
                CURLE_ABORTED_BY_CALLBACK);
      for (const auto& t : under_way) shared.plan.Progress(t->job.id, t->result.body.size(), now);
      const std::vector<uint64_t> late = shared.plan.TransfersToEnd(now);
      end_where(
          [&](const PictureTransfer& t) {
            return std::find(late.begin(), late.end(), t.job.id) != late.end();
          },
          CURLE_OPERATION_TIMEDOUT);
      bool gone = false;
      while (!gone) {
        const std::optional<uint64_t> next = shared.plan.NextTransfer(now);
        if (!next) break;
        auto node = shared.web.extract(*next);
        if (node.empty()) {  // not the fetcher's any more
          shared.plan.Forget(*next);
          continue;
        }
        gone = !start(std::move(node.mapped()), now);
      }
      if (gone) break;
      shared.NoteIfIdle();
      if (under_way.empty()) {
        shared.wake.wait(
            lock, [&] { return shared.Ending() || shared.plan.NextTransfer(NowMs()).has_value(); });
        continue;
      }
    }
    int running = 0;
    http->multi_perform(multi, &running);
    int queued = 0;
    std::vector<std::pair<PictureTransfer*, CURLcode>> done;
    while (CURLMsg* msg = http->multi_info_read(multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      void* t = nullptr;
      http->GetInfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      done.emplace_back(static_cast<PictureTransfer*>(t), msg->data.result);
    }
    if (!done.empty()) {
      std::lock_guard<std::mutex> lock(shared.mutex);
      if (shared.Ending()) break;
      for (const auto& [t, code] : done) {
        const auto it = std::find_if(under_way.begin(), under_way.end(),
                                     [t = t](const auto& u) { return u.get() == t; });
        if (it == under_way.end()) continue;
        std::unique_ptr<PictureTransfer> ended = std::move(*it);
        under_way.erase(it);
        finish(std::move(ended), code);
      }
      continue;  // start the next ones before waiting
    }
    // Woken by a new job, a drop or the end; otherwise at least every tenth of a second, for
    // the plan to see the transfers' progress and their time.
    http->multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  // The end: the fetcher or the program is gone.
  for (auto& t : under_way) {
    http->multi_remove_handle(multi, t->easy);
    http->easy_cleanup(t->easy);
  }
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.multi = nullptr;
  }
  if (multi) http->multi_cleanup(multi);
}

}  // namespace platform::ctl::html
