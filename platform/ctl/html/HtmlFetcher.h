// HtmlFetcher: HTTP and HTTPS GETs for one HTML view (its pages and pictures), and the reading of
// the local pages and pictures it shows. Pages are fetched or read one after another on a worker
// thread of their own. Web pictures are transferred side by side on a third, and decoded on the
// picture worker, each kind within its own share of the worker. Which transfer starts or ends and
// which picture is decoded next is the choice of a PictureFetchPlan the workers ask under the
// lock: the page's own server's pictures first, slow or silent servers holding no slot for long,
// a transfer's time counted from its own start, local pictures first, plain pictures before
// costly ones. So a page is never queued behind a picture, nor a plain picture behind a costly
// one, nor the site's pictures behind other servers'. A finished job is queued and the
// view is told by a message posted to its window; the workers never touch the window otherwise.
// The view takes the results on its UI thread with TakeResults. A page is parsed into its
// document on the worker, and a fetch asked for as a picture is decoded there (size checked from
// the header first, and shrunk to the size the page shows it at), so the UI thread only takes
// the document over, or wraps the pixels. DropPictures and DropPages give up what was asked for:
// queued jobs are never done, the one under way ends its transfer or its decode within a small
// piece of work, and none of their results is posted.
//
// The workers (and with them the HTTP library, loaded on the first transfer) start only when the
// window thread has run out of other work after the first fetch was asked for: the same
// message, posted for when the thread is idle, reaches the view, whose TakeResults starts them.
// A page asked for while the program's first windows are built so never holds up their first
// paint. Everything but the constructor's arguments is for the window's thread.
//
// Only http and https addresses are fetched, redirects only to http and https (at most five);
// a page's body over kMaxPageBody bytes, or a picture's over kMaxPictureBody, fails; so does a
// local page file over kMaxPageBody bytes. Destroying
// the fetcher never waits for its workers: they and the fetcher share the queues and the
// results, the workers are let go, end their transfer at the next progress call or their decode
// after the piece under way, and stop without posting; what was never taken is freed by
// whichever goes last. The workers are started through platform::StartWorkerThread, so the
// program's end stops and joins them the same way; the HTTP library is set up on the window
// thread before the first worker that fetches from the web starts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"
#include "platform/ctl/html/HtmlDocument.h"
#include "platform/ctl/html/html_image.h"
#include "platform/ctl/html/picture_fetch_plan.h"
#include "platform/gdi/image.h"

namespace platform::ctl::html {

class HtmlFetcher {
 public:
  // The site's pages are a few kilobytes. A page is laid out on the window thread: one of this
  // size, in the shapes that cost the most per byte, is laid out in a few milliseconds.
  static constexpr size_t kMaxPageBody = 32 * 1024;
  static constexpr size_t kMaxPictureBody = 8 * 1024 * 1024;
  // The web pictures asked for together (a page's, or those of a log written since the picture
  // workers last ran out of pictures) take at most a share of the picture worker's CPU for their
  // decodes, the plain ones one share and the costly ones another; a picture past its kind's
  // share is not shown (a body growing past kLargePictureBody then ends there). Costly: a body
  // over kLargePictureBody, or a header that declares over kPlainPicturePixels pixels, or a
  // plain one whose decode went past kPlainPictureNs (it is tried again as a costly one). So the
  // costly pictures never spend what the plain ones need, whatever their order on the page. Each
  // picture also keeps its own decoding budget (gdi::PictureDecodeBudgets).
  static constexpr size_t kLargePictureBody = PictureFetchPlan::kLargeBody;
  static constexpr long long kPlainPicturePixels = 1ll << 20;
  static constexpr int64_t kPlainPictureNs = 150'000'000;
  static constexpr int64_t kPageCostlyPicturesNs = 1'000'000'000;
  // The plain ones' share is the larger: a page of a thousand small pictures is an ordinary
  // page, and takes a few milliseconds of the worker for each.
  static constexpr int64_t kPagePlainPicturesNs = 5'000'000'000;
  // Which transfers start and end, and which picture is decoded next (the costly ones after the
  // plain ones, the page's own server's pictures first), is PictureFetchPlan's choice.

  struct Result {
    uint64_t id = 0;
    std::string url;        // as asked
    std::string final_url;  // after redirects
    bool ok = false;        // a 2xx answer with its whole body
    long status = 0;
    std::string content_type;
    std::string body;  // empty for a picture fetch, and for a page once it is parsed
    // A page: parsed on the worker (a page at the size limit takes tens of milliseconds), so
    // that the window thread only takes it over.
    std::unique_ptr<HtmlDocument> document;
    // A picture fetch: the decoded picture; width 0 when the body was no picture or too large.
    gdi::DecodedPicture picture;
    // The picture's own size when it was decoded smaller (for the fits it was asked with);
    // 0 x 0 when `picture` has it.
    SIZE natural{0, 0};
    // A picture not decoded because its decode would not fit in the budget of decoded
    // pictures now (platform/gdi/picture_budget.h): no fault of the picture's, and `natural`
    // has its own size.
    bool no_room = false;
  };

  // A picture that arrives may wait this long for the window thread's next wake, so that
  // pictures arriving close together are taken, laid out and painted together.
  static constexpr uint32_t kPictureWithinMs = 25;

  // `window` gets `message` (wParam 0, lParam 0) whenever results are waiting: at once for a
  // page, within kPictureWithinMs for a picture.
  HtmlFetcher(HWND window, UINT message);
  ~HtmlFetcher();
  HtmlFetcher(const HtmlFetcher&) = delete;
  HtmlFetcher& operator=(const HtmlFetcher&) = delete;

  // Queues a GET; returns its id, or 0 for an address that is not http or https. A picture's
  // body is decoded on the worker into Result::picture: with `fits` (how the page shows it),
  // at the largest size they show it at when that is smaller than the picture
  // (DecodeSizeFor), so that a large picture in a small box costs the box's pixels.
  uint64_t Fetch(const std::string& url, bool picture = false,
                 const std::vector<ImageFit>& fits = {});
  // Queues the reading and parsing of a local page file (a regular file of at most kMaxPageBody
  // bytes, opened without blocking) on the pages' worker, as a fetched page; its result has
  // `url` set to the path, `ok` when it was read, and the document. Returns its id.
  uint64_t ReadPage(const std::string& native_path);
  // Queues the reading and decoding of a local picture file (a regular file of at most
  // gdi::kMaxPictureFileBytes, opened without blocking); its result has `url` set to the path,
  // `ok` when it decoded, and the picture (decoded for `fits` as Fetch says; the picture cache
  // keeps it at that size). Returns its id.
  uint64_t ReadPicture(const std::string& native_path, const std::vector<ImageFit>& fits = {});
  // Gives up every picture asked for so far (a view leaving its page or clearing it).
  void DropPictures();
  // Gives up every page asked for so far (a newer page is wanted).
  void DropPages();
  // Results in the order they finished. Starts the workers when jobs wait for them.
  std::vector<Result> TakeResults();
  bool worker_started() const { return may_start_; }
  // Time-outs of one fetch (tests shorten them).
  void SetTimeouts(long connect_ms, long total_ms);
  // The plain and the costly pictures' shares of the picture worker (tests shrink them).
  void SetPictureShares(int64_t plain_ns, int64_t costly_ns);

 private:
  struct Shared;
  struct Job;
  struct Fetched;
  struct PictureTransfer;
  // Pages; pictures' decodes (and local reads); web pictures' transfers.
  enum Lane { kPages, kPictures, kTransfers, kLanes };
  static void Run(Shared& shared, Lane lane);
  static void RunTransfers(Shared& shared);
  static Result Get(Shared& shared, const Job& job);
  // A web picture that arrived: decoded within its kind's share (see kPageCostlyPicturesNs).
  static Result DecodeFetched(Shared& shared, Fetched& fetched);
  static Result ReadLocal(const Job& job, const std::function<bool()>& given_up);
  static Result ReadLocalPage(const Job& job);
  uint64_t Queue(const std::string& url, bool picture, bool local,
                 const std::vector<ImageFit>& fits = {});
  void StartWorkers();

  std::shared_ptr<Shared> shared_;  // also held by the workers
  bool start_posted_ = false;       // the idle message that starts the workers is on its way
  bool may_start_ = false;          // it arrived: a lane's worker starts with its first job
  bool started_[kLanes] = {};
};

// True for http:// and https:// addresses (letter case ignored).
bool IsWebAddress(std::string_view url);

}  // namespace platform::ctl::html
