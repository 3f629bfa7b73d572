#include "platform/ctl/html/HtmlView.h"

#include <algorithm>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/thread_cpu_clock.h"
#include "platform/base/tick_clock.h"
#include "platform/ctl/clipboard.h"
#include "platform/ctl/html/html_image.h"
#include "platform/ctl/html/html_selection.h"
#include "platform/ctl/html/html_url.h"
#include "platform/gdi/image.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/paint_on_request.h"

namespace platform::ctl {

using html::HtmlNode;

const WCHAR kHtmlViewClass[] = u"PlinovoHtmlView";

namespace {

constexpr UINT kFetchedMessage = WM_APP + 0x3A1;
constexpr UINT kLayOutMoreMessage = WM_APP + 0x3A2;
constexpr COLORREF kTrackColor = 0xF0F0F0;
constexpr COLORREF kThumbColor = 0xC0C0C0;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return Lower(text.substr(0, prefix.size())) == prefix;
}

void Fill(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

bool IsTextField(const HtmlNode* node) {
  if (!node) return false;
  if (node->Is("textarea")) return true;
  if (!node->Is("input")) return false;
  const std::string* type = node->Attribute("type");
  const std::string t = type ? Lower(*type) : "text";
  return t == "text" || t == "password" || t.empty() || t == "search";
}

// Addresses whose picture could not be had, for every view of the program (all on the window
// thread), each with when it failed; the oldest go first when there are too many.
class FailedPictures {
 public:
  static FailedPictures& Get() {
    static FailedPictures failed;
    return failed;
  }
  bool Recent(const std::string& url, uint64_t now) {
    const auto found = when_.find(url);
    if (found == when_.end()) return false;
    if (now - found->second.first < HtmlView::kFailedPictureRetryMs) return true;
    order_.erase(found->second.second);
    when_.erase(found);
    return false;
  }
  void Add(const std::string& url, uint64_t now) {
    if (const auto found = when_.find(url); found != when_.end()) {
      order_.erase(found->second.second);
      when_.erase(found);
    }
    while (when_.size() >= HtmlView::kMostFailedPictures) {
      when_.erase(order_.front());
      order_.pop_front();
    }
    order_.push_back(url);
    when_.emplace(url, std::make_pair(now, std::prev(order_.end())));
  }

 private:
  std::list<std::string> order_;  // oldest first
  std::map<std::string, std::pair<uint64_t, std::list<std::string>::iterator>> when_;
};

}  // namespace

LRESULT HtmlViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(new HtmlView(hwnd)));
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  // This is the class's own procedure: the window is a view, no need to ask its class name
  // (as FromHandle does) at every message.
  HtmlView* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrW(hwnd, 0));
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, 0, 0);
    delete view;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  if (!view) return DefWindowProcW(hwnd, message, wparam, lparam);
  return view->Handle(message, wparam, lparam);
}

void RegisterHtmlViewClass() {
  WNDCLASSEXW wc{};
  if (GetClassInfoExW(nullptr, kHtmlViewClass, &wc)) return;
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = HtmlViewProc;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kHtmlViewClass;
  RegisterClassExW(&wc);
}

HtmlView* HtmlView::FromHandle(HWND hwnd) {
  if (!IsWindow(hwnd)) return nullptr;
  WCHAR name[64] = {};
  GetClassNameW(hwnd, name, 64);
  if (CString(name).CompareNoCase(kHtmlViewClass) != 0) return nullptr;
  return reinterpret_cast<HtmlView*>(GetWindowLongPtrW(hwnd, 0));
}

HtmlView::HtmlView(HWND hwnd)
    : hwnd_(hwnd), layout_(this), fetcher_(hwnd, kFetchedMessage), url_(u"about:blank") {}

HtmlView::~HtmlView() {
  for (auto& [url, image] : images_)
    if (image.bitmap) DeleteObject(image.bitmap);
}

// ---- Document ------------------------------------------------------------------------------

void HtmlView::Write(const CString& html) {
  document_.Write(Utf16ToUtf8(html.view()));
  Changed();
}

void HtmlView::WriteLine(const CString& html) {
  line_starts_.push_back(document_.EndCut());
  line_bytes_.push_back(document_.source().size());
  Write(html);
}

CString HtmlView::LineSource(size_t line) const {
  if (line >= line_bytes_.size()) return CString();
  const html::HtmlSource& source = document_.source();
  const size_t to = line + 1 < line_bytes_.size() ? line_bytes_[line + 1] : source.size();
  return CString(Utf8ToUtf16(source.Text(line_bytes_[line], to)));
}

bool HtmlView::DropOldestLines(size_t count) {
  count = std::min(count, line_starts_.size());
  if (count == 0) return true;
  const std::optional<html::HtmlDocument::Cut> from = line_starts_.front();
  const std::optional<html::HtmlDocument::Cut> to =
      count < line_starts_.size() ? line_starts_[count] : document_.EndCut();
  // Lines between two cuts may have started inside an element: it was closed by the second.
  if (!from || !to) return false;
  const size_t children = to->children - from->children;
  const size_t bytes = to->bytes - from->bytes;
  document_.RemoveBetween(*from, *to);
  line_starts_.erase(line_starts_.begin(),
                     line_starts_.begin() + static_cast<std::ptrdiff_t>(count));
  for (auto& start : line_starts_) {
    if (!start) continue;
    start->children -= children;
    start->bytes -= bytes;
  }
  line_bytes_.erase(line_bytes_.begin(), line_bytes_.begin() + static_cast<std::ptrdiff_t>(count));
  for (size_t& start : line_bytes_) start -= bytes;
  const html::HtmlLayout::Removed removed = layout_.RemoveChildren(from->children, to->children);
  // What the reader looks at keeps its place on the screen; a view at its end stays there.
  scroll_y_ = std::max(0, scroll_y_ - removed.height);
  const size_t gone_end = removed.first_block + removed.blocks;
  auto moved = [&](html::TextPoint& point) {
    if (point.block >= gone_end) point.block -= removed.blocks;
  };
  if (std::min(selection_from_.block, selection_to_.block) < gone_end &&
      std::max(selection_from_.block, selection_to_.block) >= removed.first_block &&
      removed.blocks > 0) {
    selection_from_ = selection_to_ = html::TextPoint{};
    selecting_ = false;
  } else {
    moved(selection_from_);
    moved(selection_to_);
  }
  std::vector<Marquee> kept;
  for (Marquee& m : marquees_) {
    const size_t block = static_cast<size_t>(m.block);
    if (block >= removed.first_block && block < gone_end) continue;
    if (block >= gone_end) m.block -= static_cast<int>(removed.blocks);
    kept.push_back(std::move(m));
  }
  marquees_ = std::move(kept);
  marquees_changed_ = true;
  if (focused_ && focused_child_ >= from->children) {
    if (focused_child_ < to->children)
      focused_ = nullptr;
    else
      focused_child_ -= children;
  }
  pressed_link_ = nullptr;
  InvalidateRect(hwnd_, nullptr, FALSE);
  return true;
}

void HtmlView::Clear() {
  // The view leaves whatever it showed: a page still on its way is no longer wanted either.
  fetcher_.DropPages();
  pending_page_ = 0;
  document_.Clear();
  line_starts_.clear();
  line_bytes_.clear();
  DropPictures();
  scroll_y_ = 0;
  pinned_to_end_ = false;
  end_wanted_ = false;
  refused_.clear();
  sizes_let_go_.clear();
  fits_.clear();
  marquees_.clear();
  ClearSelection();
  Changed();
}

void HtmlView::Changed() {
  ForgetFocusIfReplaced();
  pressed_link_ = nullptr;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void HtmlView::ForgetFocusIfReplaced() {
  if (!focused_) return;
  const size_t dirty = document_.first_dirty_child();
  if (document_.restyle_all() && document_.body().children.size() <= focused_child_)
    focused_ = nullptr;
  if (dirty != html::HtmlDocument::kNoChange && dirty <= focused_child_) focused_ = nullptr;
}

bool HtmlView::Navigate(const CString& url_text) { return NavigateTo(url_text, false); }

bool HtmlView::Reload() {
  if (pending_page_ != 0) return Navigate(CString(Utf8ToUtf16(pending_url_)));
  return !url_.IsEmpty() && Navigate(url_);
}

bool HtmlView::NavigateTo(const CString& url_text, bool followed_link) {
  const std::string url = Utf16ToUtf8(url_text.view());
  const bool blank = StartsWith(url, "about:");
  const bool web = html::IsWebAddress(url);
  const std::string local = html::LocalPathOf(url);
  if (!blank && !web && local.empty()) return false;
  // A page that came over the network leads to no local file (nor shows one, see FindImage).
  if (followed_link && !local.empty() && html::IsWebAddress(BaseUrl())) return false;
  if (client_) {
    following_link_ = followed_link;
    const bool cancelled = client_->BeforeNavigate(url_text);
    following_link_ = false;
    if (cancelled) return false;
  }
  // Only the page asked for last is wanted: one still on its way is given up.
  auto drop_pending = [this] {
    fetcher_.DropPages();
    pending_page_ = 0;
  };
  if (blank) {
    drop_pending();
    ShowPage(url, "");
    return true;
  }
  // A page from the web or a file alike is read and parsed on the fetcher's page worker: a
  // file may be as large as a page from the web, and reading it may wait on the disk.
  drop_pending();
  pending_page_ = web ? fetcher_.Fetch(url) : fetcher_.ReadPage(local);
  pending_url_ = url;
  return pending_page_ != 0;
}

// The pictures on their way are no longer wanted: their transfers and decodes end, and the
// pictures a new document names are asked for anew.
void HtmlView::DropPictures() {
  fetcher_.DropPictures();
  waiting_.clear();
  waiting_order_.clear();
  for (const auto& [id, url] : image_fetches_) {
    const auto it = images_.find(url);
    if (it != images_.end() && it->second.loading) images_.erase(it);
  }
  image_fetches_.clear();
  image_users_.clear();
}

void HtmlView::ShowPage(const std::string& url, const std::string& utf8) {
  html::HtmlDocument page;
  page.Write(utf8);
  page.Close();
  ShowDocument(url, std::move(page));
}

void HtmlView::ShowDocument(const std::string& url, html::HtmlDocument&& page) {
  DropPictures();
  document_ = std::move(page);
  line_starts_.clear();
  line_bytes_.clear();
  url_ = CString(Utf8ToUtf16(url));
  scroll_y_ = 0;
  pinned_to_end_ = false;
  end_wanted_ = false;
  refused_.clear();
  sizes_let_go_.clear();
  fits_.clear();
  focused_ = nullptr;
  marquees_.clear();
  ClearSelection();
  Changed();
  if (client_) client_->DocumentComplete(url_);
}

void HtmlView::OnFetched() {
  std::vector<std::string> arrived;
  for (html::HtmlFetcher::Result& result : fetcher_.TakeResults()) {
    if (result.id == pending_page_) {
      pending_page_ = 0;
      // A local page keeps the address it was asked for by; a page from the web takes the one
      // it was redirected to.
      const std::string& shown = html::IsWebAddress(pending_url_) ? result.final_url : pending_url_;
      if (result.ok && result.document) ShowDocument(shown, std::move(*result.document));
      continue;
    }
    auto fetch = image_fetches_.find(result.id);
    if (fetch == image_fetches_.end()) continue;
    const std::string url = fetch->second;
    image_fetches_.erase(fetch);
    auto it = images_.find(url);
    if (it == images_.end()) continue;
    Image& image = it->second;
    image.loading = false;
    // Decoded on the fetcher's worker: the pixels only change hands here.
    if (result.ok) image.bitmap = gdi::BitmapFromPicture(std::move(result.picture));
    if (image.bitmap) {
      image.size = SIZE{result.picture.width, result.picture.height};
      BITMAP info{};
      if (GetObjectW(image.bitmap, sizeof info, &info) != 0)
        image.size = SIZE{info.bmWidth, info.bmHeight};
      image.natural = result.natural.cx > 0 && result.natural.cy > 0 ? result.natural : image.size;
      const gdi::PictureBudget::Id charge = gdi::Pictures().Charge(
          BytesOf(image), gdi::PictureBudget::Holder::kWindowThread,
          [this, url] { LetGoForBudget(url); }, url.c_str());
      if (charge == 0) {
        // Laid out by its size, drawn as a placeholder; not asked for again while the
        // document stays, or the pictures shown would push each other out for ever.
        refused_[url] = image.natural;
        sizes_let_go_.erase(url);
        DeleteObject(image.bitmap);
        images_.erase(it);
        arrived.push_back(url);
        continue;
      }
      image.charge = gdi::PictureCharge(charge);
      image_bytes_ += BytesOf(image);
      image.arrived = paint_serial_;
      recent_images_.push_front(url);
      image.recent = recent_images_.begin();
      sizes_let_go_.erase(url);
    } else if (result.no_room && result.natural.cx > 0 && result.natural.cy > 0) {
      // Not decoded for want of room in the budget of decoded pictures: laid out by its size
      // and drawn as a placeholder while the document stays.
      refused_[url] = result.natural;
      images_.erase(it);
    } else {
      // Laid out as no picture already; nothing asks for it again for a while.
      FailedPictures::Get().Add(url, GetTickCount64());
      images_.erase(it);
    }
    arrived.push_back(url);
  }
  if (arrived.empty()) return;
  // The pictures are trimmed once for all that arrived; one let go on the way is laid out again
  // only when it is asked for again (a paint that shows it), so pictures that cannot all be kept
  // do not ask for each other over and over.
  TrimImages();
  std::set<std::string> shown;  // as written in the document
  for (const std::string& url : arrived) {
    auto users = image_users_.find(url);
    if (users == image_users_.end()) continue;
    if (images_.count(url) || refused_.count(url))
      shown.insert(users->second.begin(), users->second.end());
    image_users_.erase(users);
  }
  ShowArrived(shown);
}

std::vector<HtmlView::Place> HtmlView::PlacesOf(const std::set<std::string>& srcs) const {
  std::vector<Place> places;
  for (size_t b = 0; b < layout_.block_count(); ++b) {
    const int top = layout_.block_top(b);
    for (const html::Fragment& f : layout_.block_fragments(b)) {
      if (f.kind != html::Fragment::Kind::kImage || !f.node) continue;
      const std::string* src = f.node->Attribute("src");
      if (!src || !srcs.count(*src)) continue;
      places.push_back(
          Place{b, RECT{f.rect.left, f.rect.top + top, f.rect.right, f.rect.bottom + top}, src});
    }
  }
  return places;
}

// Where the pictures keep the boxes they were laid out with, only those boxes are painted again:
// a page of a thousand small pictures does not repaint all of them at every arrival. A picture
// that takes another size moves what follows it, from the top of its block down.
void HtmlView::ShowArrived(const std::set<std::string>& srcs) {
  if (srcs.empty()) return;
  // What was written before they came is laid out as it was (and was made invalid when written).
  LayOutSlice();
  const std::vector<Place> before = PlacesOf(srcs);
  const int old_scroll = scroll_y_;
  for (const std::string& src : srcs) layout_.ImageChanged(src);
  LayOutSlice();
  const std::vector<Place> after = PlacesOf(srcs);
  // A log kept at its end stays there when its pictures arrive and make it taller.
  if (pinned_to_end_) ScrollToEnd();
  if (scroll_y_ != old_scroll) return;  // ScrollTo made the whole view invalid
  RECT content{};
  GetClientRect(hwnd_, &content);
  if (!scroll_bar_hidden()) content.right -= kScrollBarWidth;
  size_t same = 0;
  while (same < before.size() && same < after.size() && before[same].block == after[same].block &&
         EqualRect(&before[same].rect, &after[same].rect))
    ++same;
  for (size_t i = 0; i < same; ++i) {
    RECT r = after[i].rect;
    OffsetRect(&r, 0, -scroll_y_);
    RECT visible{};
    if (IntersectRect(&visible, &r, &content)) InvalidateRect(hwnd_, &visible, FALSE);
  }
  if (same == before.size() && same == after.size()) return;
  // Blocks before the first that changed are laid out as they were.
  size_t block = layout_.block_count();
  if (same < before.size()) block = before[same].block;
  if (same < after.size()) block = std::min(block, after[same].block);
  if (block >= layout_.block_count()) {
    InvalidateRect(hwnd_, nullptr, FALSE);
    return;
  }
  RECT moved = content;
  moved.top = std::max<LONG>(content.top, layout_.block_top(block) - scroll_y_);
  if (moved.top < moved.bottom) InvalidateRect(hwnd_, &moved, FALSE);
  // The scroll bar's thumb follows the document's height.
  const RECT bar = ScrollBarRect();
  if (!scroll_bar_hidden()) InvalidateRect(hwnd_, &bar, FALSE);
}

CString HtmlView::Source() const { return CString(Utf8ToUtf16(document_.source().Text())); }
CString HtmlView::Title() const { return CString(document_.title()); }

std::string HtmlView::BaseUrl() const { return Utf16ToUtf8(url_.view()); }

size_t HtmlView::FitIndex(const std::string& url, const html::ImageFit& fit) {
  // A long log names ever new addresses: those of pictures no longer kept are forgotten (their
  // fits are met again when they are laid out again).
  if (fits_.size() >= kMostFitAddresses && fits_.count(url) == 0)
    std::erase_if(fits_, [this](const auto& entry) { return images_.count(entry.first) == 0; });
  std::vector<html::ImageFit>& fits = fits_[url];
  auto found = std::find(fits.begin(), fits.end(), fit);
  // Past the most fits the picture is decoded as large as the view shows a picture of no size.
  const html::ImageFit whole = BoundedFit(html::ImageFit());
  if (found == fits.end() && fits.size() >= kMostFitsPerPicture)
    found = std::find(fits.begin(), fits.end(), whole);
  if (found != fits.end()) return static_cast<size_t>(found - fits.begin());
  fits.push_back(fits.size() < kMostFitsPerPicture ? fit : whole);
  return fits.size() - 1;
}

uint64_t HtmlView::AskForPicture(const std::string& url) {
  const std::vector<html::ImageFit>& fits = fits_[url];
  const std::string local = html::LocalPathOf(url);
  return local.empty() ? fetcher_.Fetch(url, true, fits) : fetcher_.ReadPicture(local, fits);
}

HBITMAP HtmlView::FindImage(const std::string& src, const html::ImageFit& fit, SIZE* size) {
  const Image* image = LookUpImage(src, BoundedFit(fit));
  if (!image || !image->bitmap) return nullptr;
  if (painting_ && image->charge) gdi::Pictures().Shown(image->charge.id());
  *size = image->size;
  return image->bitmap;
}

html::ImageFit HtmlView::BoundedFit(const html::ImageFit& fit) const {
  if (fit.width >= 0 || fit.height >= 0) return fit;
  RECT client{};
  GetClientRect(hwnd_, &client);
  // A view with no room yet (hidden, or not placed) shows such a picture at a pixel: it is
  // asked for again at its size once the view has one.
  const int width = ContentWidth(), height = std::max<int>(client.bottom - client.top, 1);
  html::ImageFit bounded = fit;
  bounded.max_width = fit.max_width >= 0 ? std::min(fit.max_width, width) : width;
  bounded.max_height = fit.max_height >= 0 ? std::min(fit.max_height, height) : height;
  return bounded;
}

bool HtmlView::ImageRefused(const std::string& src) {
  return !refused_.empty() && refused_.count(html::ResolveUrl(BaseUrl(), src)) != 0;
}

void HtmlView::LetGoForBudget(const std::string& url) {
  const auto it = images_.find(url);
  if (it == images_.end() || it->second.loading || !it->second.bitmap) return;
  it->second.charge.Forget();  // the budget knows it no more
  sizes_let_go_[url] = it->second.natural;
  DeleteObject(it->second.bitmap);
  image_bytes_ -= BytesOf(it->second);
  recent_images_.erase(it->second.recent);
  images_.erase(it);
}

const HtmlView::Image* HtmlView::LookUpImage(const std::string& src, const html::ImageFit& fit) {
  const std::string base = BaseUrl();
  const std::string url = html::ResolveUrl(base, src);
  // Local pictures are for the pages the program writes or keeps itself; a page that came over
  // the network gets only pictures from the network (and leaves nothing in the cache for a local
  // page naming the same file). Either kind is read and decoded on the fetcher's worker.
  if (html::IsWebAddress(base) && !html::IsWebAddress(url)) return nullptr;
  const size_t fit_index = FitIndex(url, fit);
  auto it = images_.find(url);
  // A picture kept smaller than this element shows it is asked for again at the larger size (it
  // is laid out by its own size meanwhile).
  if (it != images_.end() && !it->second.loading && it->second.bitmap &&
      fit_index >= it->second.fits_asked) {
    const SIZE shown = fit.Shown(it->second.natural);
    if (shown.cx > it->second.size.cx || shown.cy > it->second.size.cy) {
      sizes_let_go_[url] = it->second.natural;
      DeleteObject(it->second.bitmap);
      image_bytes_ -= BytesOf(it->second);
      recent_images_.erase(it->second.recent);
      images_.erase(it);
      it = images_.end();
    }
  }
  if (it == images_.end()) {
    if (refused_.count(url)) return nullptr;
    // A picture let go is asked for again only to be drawn (its size is known for laying it
    // out), and a paint asks again for no more than a view keeps on screen.
    if (sizes_let_go_.count(url) && (!painting_ || drawn_in_paint_ >= kMaxShownImages))
      return nullptr;
    if (FailedPictures::Get().Recent(url, GetTickCount64())) return nullptr;
    const std::string local = html::LocalPathOf(url);
    uint64_t id = 0;
    if (!local.empty()) {
      id = AskForPicture(url);
    } else if (html::IsWebAddress(url)) {
      if (new_picture_rate_ != 0 && !html::IsWebAddress(base)) {
        const uint64_t now = GetTickCount64();
        if (!PictureTurnFree(now)) {
          WaitForTurn(url, src);
          return nullptr;
        }
        TakePictureTurn(now);
        if (const auto waiting = waiting_.find(url); waiting != waiting_.end()) {
          image_users_[url] = std::move(waiting->second.srcs);
          waiting_order_.erase(waiting->second.order);
          waiting_.erase(waiting);
        }
      }
      id = AskForPicture(url);
    }
    if (!id) return nullptr;  // no address a picture can come from
    Image image;
    image.loading = true;
    image.fits_asked = fits_[url].size();
    image_fetches_[id] = url;
    it = images_.emplace(url, std::move(image)).first;
  } else if (!it->second.loading) {
    recent_images_.splice(recent_images_.begin(), recent_images_, it->second.recent);
  }
  if (painting_ && it->second.drawn != paint_serial_) {
    it->second.drawn = paint_serial_;
    ++drawn_in_paint_;
  }
  if (it->second.loading) image_users_[url].insert(src);
  return &it->second;
}

bool HtmlView::ImageSize(const std::string& src, const html::ImageFit& fit, SIZE* size) {
  // A picture of no size is laid out as the view shows it: within its client area.
  const html::ImageFit bounded = BoundedFit(fit);
  const auto laid_out = [&](SIZE natural) {
    *size = fit.width < 0 && fit.height < 0 ? bounded.Shown(natural) : natural;
    return true;
  };
  if (!sizes_let_go_.empty() || !refused_.empty()) {
    const std::string url = html::ResolveUrl(BaseUrl(), src);
    if (const auto known = sizes_let_go_.find(url); known != sizes_let_go_.end())
      return laid_out(known->second);
    if (const auto known = refused_.find(url); known != refused_.end())
      return laid_out(known->second);
  }
  const Image* image = LookUpImage(src, bounded);
  if (!image || !image->bitmap) return false;
  return laid_out(image->natural);
}

bool HtmlView::PictureTurnFree(uint64_t now) {
  while (!picture_turns_.empty() && now - picture_turns_.front() >= 1000)
    picture_turns_.pop_front();
  return picture_turns_.size() < new_picture_rate_;
}

void HtmlView::WaitForTurn(const std::string& url, const std::string& src) {
  auto found = waiting_.find(url);
  if (found == waiting_.end()) {
    if (waiting_.size() >= kMostWaitingPictures) {
      waiting_.erase(waiting_order_.back());
      waiting_order_.pop_back();
    }
    waiting_order_.push_front(url);
    found = waiting_.emplace(url, Waiting{{}, waiting_order_.begin()}).first;
  } else {
    waiting_order_.splice(waiting_order_.begin(), waiting_order_, found->second.order);
  }
  found->second.srcs.insert(src);
  if (!turn_timer_) ArmPictureTurn(GetTickCount64());
}

// The next turn comes when the oldest address asked for in the last second is a second old.
void HtmlView::ArmPictureTurn(uint64_t now) {
  const uint64_t due = picture_turns_.empty() ? now : picture_turns_.front() + 1000;
  turn_timer_ = SetTimer(hwnd_, kPictureTurnTimer, static_cast<UINT>(due > now ? due - now : 1),
                         nullptr) != 0;
}

// Asks for the waiting addresses the rate lets through, those asked for last first.
void HtmlView::OnPictureTurn() {
  KillTimer(hwnd_, kPictureTurnTimer);
  turn_timer_ = false;
  if (waiting_.empty()) return;
  EnsureLayout();
  std::set<std::string> srcs;
  for (const auto& [url, waiting] : waiting_) srcs.insert(waiting.srcs.begin(), waiting.srcs.end());
  std::set<std::string> named;  // by the document as it is now
  for (const Place& place : PlacesOf(srcs)) named.insert(*place.src);
  const uint64_t now = GetTickCount64();
  while (!waiting_order_.empty() && PictureTurnFree(now)) {
    const std::string url = waiting_order_.front();
    waiting_order_.pop_front();
    const auto found = waiting_.find(url);
    std::set<std::string> users = std::move(found->second.srcs);
    waiting_.erase(found);
    const bool shown = std::any_of(users.begin(), users.end(),
                                   [&](const std::string& src) { return named.count(src) != 0; });
    if (!shown || images_.count(url) || FailedPictures::Get().Recent(url, now)) continue;
    const uint64_t id = AskForPicture(url);
    if (!id) continue;
    TakePictureTurn(now);
    Image image;
    image.loading = true;
    image.fits_asked = fits_[url].size();
    image_fetches_[id] = url;
    images_.emplace(url, std::move(image));
    image_users_[url] = std::move(users);
  }
  if (!waiting_.empty()) ArmPictureTurn(now);
}

// Forgets pictures until the addresses are within bounds: the least recently used go (asked
// for again when drawn, their sizes kept for laying them out meanwhile); the one used last
// stays, and so do those on screen while there are not too many. Their pixels are the budget's
// to bound (see OnFetched). A picture still loading is kept: its answer has somewhere to go.
void HtmlView::TrimImages() {
  auto forget = [this](std::map<std::string, Image>::iterator found) {
    if (found->second.bitmap) DeleteObject(found->second.bitmap);
    image_bytes_ -= BytesOf(found->second);
    recent_images_.erase(found->second.recent);
    images_.erase(found);
  };
  auto next = recent_images_.end();
  while (recent_images_.size() > max_images_ && next != recent_images_.begin() &&
         std::prev(next) != recent_images_.begin()) {
    --next;
    auto found = images_.find(*next);
    if (found == images_.end()) continue;
    if (OnScreen(found->second) && recent_images_.size() <= max_images_ + kMaxShownImages) continue;
    ++next;
    sizes_let_go_[found->first] = found->second.natural;
    forget(found);
  }
}

// ---- Layout and scrolling ------------------------------------------------------------------

bool HtmlView::scroll_bar_hidden() const {
  const std::string* scroll = document_.body().Attribute("scroll");
  return scroll && Lower(*scroll) == "no";
}

void HtmlView::SetScrollBarHidden(bool hidden) {
  document_.SetBodyAttribute("scroll", hidden ? "no" : "yes");
  InvalidateRect(hwnd_, nullptr, FALSE);
}

int HtmlView::ContentWidth() const {
  RECT r{};
  GetClientRect(hwnd_, &r);
  const int width = r.right - r.left - (scroll_bar_hidden() ? 0 : kScrollBarWidth);
  return std::max(1, width);
}

int HtmlView::ClientHeight() const {
  RECT r{};
  GetClientRect(hwnd_, &r);
  return r.bottom - r.top;
}

void HtmlView::EnsureLayout() {
  layout_.Update(document_, ContentWidth());
  AfterLayout();
}

void HtmlView::LayOutSlice(size_t new_words, std::optional<int64_t> budget_from,
                           bool first_step_free) {
  // A view no one sees lays nothing out (a chat view's hidden twin is written every line): its
  // first paint once shown lays out what it holds, and whatever asks for the layout itself
  // (EnsureLayout) still gets it whole.
  if (!IsWindowVisible(hwnd_)) return;
  if (!budget_from) {
    layout_.UpdateSome(document_, ContentWidth(), new_words);
  } else {
    // What steps cost is learnt from the costliest of each kind and forgotten slowly, a little
    // at each slice message (paints come far more often), as the paint learns its texts: a
    // slice of words the text library knew must not teach the next that new ideographs are
    // cheap.
    if (first_step_free) {
      measure_ns_per_word_ -= measure_ns_per_word_ / 8;
      build_ns_per_char_ -= build_ns_per_char_ / 8;
    }
    using Step = html::HtmlLayout::Step;
    int64_t asked_at = -1;
    Step asked_step = Step::kMeasure;
    size_t asked_size = 0;
    auto learn = [&](int64_t now) {
      if (asked_at < 0 || asked_size == 0) return;
      int64_t& rate = asked_step == Step::kMeasure ? measure_ns_per_word_ : build_ns_per_char_;
      rate = std::max(rate, (now - asked_at) / static_cast<int64_t>(asked_size));
    };
    bool free_step = first_step_free;
    layout_.UpdateSome(document_, ContentWidth(), new_words, [&](Step step, size_t size) {
      const int64_t now = platform::ThreadCpuNs();
      learn(now);
      const int64_t rate = step == Step::kMeasure ? measure_ns_per_word_ : build_ns_per_char_;
      if (!std::exchange(free_step, false) &&
          now - *budget_from + static_cast<int64_t>(size) * rate >= layout_budget_ns_)
        return false;
      asked_at = now;
      asked_step = step;
      asked_size = size;
      return true;
    });
    learn(platform::ThreadCpuNs());
  }
  AfterLayout();
  if (layout_.waiting() && !more_posted_)
    more_posted_ = PostMessageW(hwnd_, kLayOutMoreMessage, 0, 0) != FALSE;
}

void HtmlView::OnLayOutMore() {
  more_posted_ = false;
  const size_t blocks = layout_.block_count();
  const int height = layout_.height();
  LayOutSlice(kNewWordsPerMessage, platform::ThreadCpuNs(), true);
  if (layout_.block_count() != blocks || layout_.height() != height)
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void HtmlView::AfterLayout() {
  KeepSelectionIfLaidOut();
  FollowMarquees();
  const int max_scroll = std::max(0, layout_.height() - ClientHeight());
  // A view asked to its end follows the lines as they are laid out, and stays at the end.
  if (end_wanted_ && scroll_y_ != max_scroll) {
    scroll_y_ = max_scroll;
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
  if (end_wanted_ && !layout_.waiting()) end_wanted_ = false;
  scroll_y_ = std::clamp(scroll_y_, 0, max_scroll);
}

html::HtmlLayout& HtmlView::layout() {
  EnsureLayout();
  return layout_;
}

int HtmlView::ScrollHeight() {
  EnsureLayout();
  return std::max(layout_.height(), ClientHeight());
}

void HtmlView::ScrollTo(int y) {
  LayOutSlice(0, platform::ThreadCpuNs());
  end_wanted_ = false;
  const int max_scroll = std::max(0, layout_.height() - ClientHeight());
  pinned_to_end_ = y > 0 && y >= max_scroll;
  const int target = std::clamp(y, 0, max_scroll);
  if (target == scroll_y_) return;
  scroll_y_ = target;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void HtmlView::ScrollToEnd() {
  end_wanted_ = true;
  pinned_to_end_ = true;
  // A line just written is laid out at once when it fits the budget; a long one is left to the
  // view's next message, so the writer's own message stays within its frame.
  LayOutSlice(0, platform::ThreadCpuNs());
}

RECT HtmlView::ScrollBarRect() const {
  RECT r{};
  GetClientRect(hwnd_, &r);
  return RECT{r.right - kScrollBarWidth, 0, r.right, r.bottom};
}

RECT HtmlView::ThumbRect() {
  const RECT bar = ScrollBarRect();
  const int track = bar.bottom - bar.top;
  // The bar shows what is laid out (the paint lays out a slice before it draws the bar).
  const int content = std::max(1, layout_.height());
  const int client = ClientHeight();
  if (content <= client || track <= 0) return RECT{bar.left, 0, bar.right, 0};
  const int thumb = std::max(12, track * client / content);
  const int range = content - client;
  const int top = (track - thumb) * scroll_y_ / std::max(1, range);
  return RECT{bar.left + 1, top, bar.right - 1, top + thumb};
}

// ---- Elements ------------------------------------------------------------------------------

const HtmlNode* HtmlView::ElementAt(POINT client) {
  RECT r{};
  GetClientRect(hwnd_, &r);
  if (client.x < r.left || client.y < r.top || client.x >= r.right || client.y >= r.bottom)
    return nullptr;
  EnsureLayout();
  const HtmlNode* node = layout_.HitTest(ToDocument(client));
  while (node && !node->IsElement()) node = node->parent;
  return node ? node : &document_.body();
}

CString HtmlView::LinkAt(POINT client) {
  const HtmlNode* element = ElementAt(client);
  const HtmlNode* anchor = element ? element->Closest("a") : nullptr;
  const std::string* href = anchor ? anchor->Attribute("href") : nullptr;
  if (!href) return CString();
  return CString(Utf8ToUtf16(html::ResolveUrl(BaseUrl(), *href)));
}

const HtmlNode* HtmlView::FocusedElement() const { return focused_ ? focused_ : &document_.body(); }

std::vector<HtmlLink> HtmlView::Links() {
  EnsureLayout();
  std::vector<HtmlLink> links;
  for (const auto& box : layout_.Links()) {
    HtmlLink link;
    link.href = CString(Utf8ToUtf16(html::ResolveUrl(BaseUrl(), *box.anchor->Attribute("href"))));
    link.text = CString(box.anchor->InnerText());
    link.rect =
        RECT{box.rect.left, box.rect.top - scroll_y_, box.rect.right, box.rect.bottom - scroll_y_};
    links.push_back(link);
  }
  return links;
}

// ---- Selection -----------------------------------------------------------------------------

// Places in blocks laid out anew may name other text now: such a selection is dropped.
void HtmlView::KeepSelectionIfLaidOut() {
  const size_t first = layout_.TakeFirstChangedBlock();
  if (first < layout_.block_count()) marquees_changed_ = true;
  if (!has_selection() && !selecting_) return;
  if (std::max(selection_from_.block, selection_to_.block) >= first) {
    selection_from_ = selection_to_ = html::TextPoint{};
    selecting_ = false;
  }
}

void HtmlView::Select(html::TextPoint from, html::TextPoint to) {
  if (from == selection_from_ && to == selection_to_) return;
  selection_from_ = from;
  selection_to_ = to;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void HtmlView::ClearSelection() {
  selecting_ = false;
  Select(html::TextPoint{}, html::TextPoint{});
}

void HtmlView::SelectAll() {
  EnsureLayout();
  Select(html::DocumentStart(), html::DocumentEnd(layout_));
}

std::u16string HtmlView::SelectedText() {
  EnsureLayout();
  return html::TextBetween(layout_, selection_from_, selection_to_);
}

void HtmlView::Copy() {
  if (!has_selection()) return;
  const std::u16string text = SelectedText();
  if (!text.empty()) SetClipboardText(hwnd_, text);
}

html::TextPoint HtmlView::TextPointAt(POINT client) {
  EnsureLayout();
  return html::TextPointAt(layout_, ToDocument(client));
}

// Dragging past the top or the bottom scrolls the view along.
void HtmlView::OnSelectingMove(POINT client) {
  const int height = ClientHeight();
  if (client.y < 0) ScrollTo(scroll_y_ + client.y);
  if (client.y >= height) ScrollTo(scroll_y_ + client.y - height + 1);
  const POINT inside{client.x, std::clamp(client.y, 0, std::max(0, height - 1))};
  Select(selection_from_, TextPointAt(inside));
}

// ---- Marquees ------------------------------------------------------------------------------

namespace {

int IntAttribute(const HtmlNode& node, std::string_view name, int fallback) {
  const std::string* v = node.Attribute(name);
  if (!v || v->empty()) return fallback;
  char* end = nullptr;
  const long n = std::strtol(v->c_str(), &end, 10);
  return end == v->c_str() ? fallback : static_cast<int>(std::clamp(n, -1L, 100000L));
}

}  // namespace

// After a layout: the marquees found again keep their place; new ones start outside their box.
void HtmlView::FollowMarquees() {
  if (!marquees_changed_) return;
  marquees_changed_ = false;
  std::vector<Marquee> found;
  const uint64_t now = GetTickCount64();
  for (size_t block : layout_.MarqueeBlocks()) {
    int index = 0;
    for (const html::MarqueeBox& box : layout_.block_marquees(block)) {
      Marquee m;
      m.block = static_cast<int>(block);
      m.index = index++;
      m.box = box;
      const HtmlNode& node = *box.node;
      const std::string* direction = node.Attribute("direction");
      const std::string dir = direction ? Lower(*direction) : "left";
      m.sign = dir == "right" || dir == "down" ? 1 : -1;
      m.amount = std::max(0, IntAttribute(node, "scrollamount", 6));
      m.delay_ms = std::max(1, IntAttribute(node, "scrolldelay", 85));
      if (m.delay_ms < 60 && !node.Attribute("truespeed")) m.delay_ms = 60;
      m.loops_left = IntAttribute(node, "loop", -1);
      if (m.loops_left == 0) m.loops_left = -1;
      const int size = box.vertical ? box.box.bottom - box.box.top : box.box.right - box.box.left;
      m.offset = m.sign < 0 ? size : -box.extent;
      m.last_ms = now;
      for (const Marquee& old : marquees_)
        if (old.box.node == box.node) {
          m.offset = old.offset;
          m.running = old.running;
          m.loops_left = old.loops_left;
          m.last_ms = old.last_ms;
        }
      found.push_back(m);
    }
  }
  marquees_ = std::move(found);
  layout_.ForgetMarqueeOffsets();
  UINT period = 0;
  for (const Marquee& m : marquees_) {
    layout_.SetMarqueeOffset(m.box.node, m.offset);
    if (m.running && m.amount > 0)
      period = period ? std::min<UINT>(period, static_cast<UINT>(m.delay_ms))
                      : static_cast<UINT>(m.delay_ms);
  }
  if (period == marquee_period_) return;
  marquee_period_ = period;
  if (period)
    SetTimer(hwnd_, kMarqueeTimer, period, nullptr);
  else
    KillTimer(hwnd_, kMarqueeTimer);
}

// Only where the content was and where it is now changes: the rest of the box keeps what lies
// behind the marquee. A long box with a short text (a broadcast strip) repaints a fraction.
void HtmlView::InvalidateMoved(const Marquee& m, const RECT& box, int old_offset) {
  const int box_start = m.box.vertical ? m.box.box.top : m.box.box.left;
  // A glyph's ink may stand out of its text's box (a slanted or overhanging letter): a margin
  // as wide as the strip is high takes it in.
  const int margin =
      m.box.vertical ? m.box.box.right - m.box.box.left : m.box.box.bottom - m.box.box.top;
  const int from = m.box.reach_from - box_start - margin, to = m.box.reach_to - box_start + margin;
  auto band = [&](int offset) {
    RECT r = box;
    LONG& lo = m.box.vertical ? r.top : r.left;
    LONG& hi = m.box.vertical ? r.bottom : r.right;
    const LONG start = lo;
    lo = std::max<LONG>(lo, start + from + offset);
    hi = std::min<LONG>(hi, start + to + offset);
    return r;
  };
  RECT was = band(old_offset), now = band(m.offset);
  RECT both{};
  // Overlapping (a step of a few pixels) they are one rectangle; apart (come round) two.
  if (UnionRect(&both, &was, &now) &&
      (m.box.vertical ? was.bottom >= now.top && now.bottom >= was.top
                      : was.right >= now.left && now.right >= was.left)) {
    InvalidateRect(hwnd_, &both, FALSE);
    return;
  }
  if (!IsRectEmpty(&was)) InvalidateRect(hwnd_, &was, FALSE);
  if (!IsRectEmpty(&now)) InvalidateRect(hwnd_, &now, FALSE);
}

void HtmlView::OnMarqueeTick() {
  LayOutSlice();
  const uint64_t now = GetTickCount64();
  bool any_running = false;
  for (Marquee& m : marquees_) {
    if (!m.running || m.amount <= 0) continue;
    const uint64_t steps = (now - m.last_ms) / static_cast<uint64_t>(m.delay_ms);
    if (steps == 0) {
      any_running = true;
      continue;
    }
    m.last_ms += steps * static_cast<uint64_t>(m.delay_ms);
    const int old_offset = m.offset;
    const int size =
        m.box.vertical ? m.box.box.bottom - m.box.box.top : m.box.box.right - m.box.box.left;
    for (uint64_t i = 0; i < steps && m.running; ++i) {
      m.offset += m.sign * m.amount;
      // Gone out at the far side: round again from the near side, while loops are left.
      const bool out = m.sign < 0 ? m.offset + m.box.extent <= 0 : m.offset >= size;
      if (!out) continue;
      if (m.loops_left > 0 && --m.loops_left == 0) {
        m.running = false;
        break;
      }
      m.offset = m.sign < 0 ? size : -m.box.extent;
    }
    any_running = any_running || m.running;
    layout_.SetMarqueeOffset(m.box.node, m.offset);
    const int top = layout_.block_top(static_cast<size_t>(m.block)) - scroll_y_;
    RECT box{m.box.box.left, m.box.box.top + top, m.box.box.right, m.box.box.bottom + top};
    InvalidateMoved(m, box, old_offset);
  }
  if (!any_running) {
    KillTimer(hwnd_, kMarqueeTimer);
    marquee_period_ = 0;
  }
}

HtmlView::Tape::~Tape() {
  if (!dc) return;
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

bool HtmlView::PaintFromTape(HDC dc, const RECT& dirty, const RECT& content) {
  if (has_selection() || selecting_ || IsRectEmpty(&dirty)) return false;
  for (Marquee& m : marquees_) {
    if (m.box.vertical) continue;
    const int top = layout_.block_top(static_cast<size_t>(m.block)) - scroll_y_;
    const RECT box{m.box.box.left + content.left, m.box.box.top + top + content.top,
                   m.box.box.right + content.left, m.box.box.bottom + top + content.top};
    RECT in_box{}, in_content{};
    if (!IntersectRect(&in_box, &dirty, &box) || !EqualRect(&in_box, &dirty) ||
        !IntersectRect(&in_content, &box, &content) || !EqualRect(&in_content, &box))
      continue;
    const int width = box.right - box.left, height = box.bottom - box.top;
    if (!m.tape) {
      m.tape = std::make_shared<Tape>();
      // Room for the content wherever it reaches, and for the background it moves in from.
      const int reach = std::max(m.box.extent, m.box.reach_to - m.box.box.left);
      const int64_t tape_width = 2 * static_cast<int64_t>(width) + std::max(0, reach);
      // A very long text is painted step by step rather than kept as a picture.
      constexpr int64_t kMostTapeBytes = 8 << 20;
      if (width > 0 && height > 0 && tape_width * height * 4 <= kMostTapeBytes) {
        HDC tape_dc = CreateCompatibleDC(dc);
        HBITMAP bitmap =
            tape_dc ? CreateCompatibleBitmap(dc, static_cast<int>(tape_width), height) : nullptr;
        if (bitmap) {
          m.tape->old = SelectObject(tape_dc, bitmap);
          Fill(tape_dc, RECT{0, 0, static_cast<LONG>(tape_width), height}, layout_.background());
          if (layout_.PaintMarqueeContent(tape_dc, static_cast<size_t>(m.block),
                                          static_cast<size_t>(m.index), POINT{width, 0})) {
            m.tape->dc = tape_dc;
            m.tape->bitmap = bitmap;
            m.tape->width = static_cast<int>(tape_width);
            tape_dc = nullptr;
          } else {
            SelectObject(tape_dc, m.tape->old);
            DeleteObject(bitmap);
          }
        }
        if (tape_dc) DeleteDC(tape_dc);
      }
    }
    if (!m.tape->dc) return false;
    // The tape's column `width` lies at the box's left when the content is not moved.
    const int from = width - m.offset;
    if (from < 0 || from + width > m.tape->width) return false;
    if (!BitBlt(dc, dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top,
                m.tape->dc, from + dirty.left - box.left, dirty.top - box.top, SRCCOPY))
      return false;
    ++marquee_paints_copied_;
    return true;
  }
  return false;
}

std::vector<HtmlView::MarqueeState> HtmlView::Marquees() {
  EnsureLayout();
  std::vector<MarqueeState> states;
  for (const Marquee& m : marquees_)
    states.push_back(MarqueeState{m.box.node, m.offset, m.running});
  return states;
}

// ---- Messages ------------------------------------------------------------------------------

void HtmlView::OnPaint() {
  // The paint's budget counts from here: laying out what was measured is part of it.
  const int64_t started = platform::ThreadCpuNs();
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  LayOutSlice(0, started);
  RECT client{};
  GetClientRect(hwnd_, &client);
  RECT content = client;
  if (!scroll_bar_hidden()) content.right -= kScrollBarWidth;
  // A marquee's step repaints a band of its box only.
  if (PaintFromTape(dc, ps.rcPaint, content)) {
    EndPaint(hwnd_, &ps);
    return;
  }
  // What this paint draws is on screen (see TrimImages).
  ++paint_serial_;
  drawn_in_paint_ = 0;
  // Only what the update region holds is filled and drawn: a line written below the others, a
  // picture that arrived or the scroll bar's thumb leaves the rest of the content as it was.
  RECT dirty{};
  bool whole = true;
  if (IntersectRect(&dirty, &ps.rcPaint, &content)) {
    // Text the text library draws for the first time (a screenful of ideographs it never met)
    // can cost more than a frame: the dirty area is drawn in bands, the bottom one (where a log
    // shows its newest line) first, and what is left once the paint has spent its budget is
    // drawn by the next paint, which the loop delivers before it puts the picture on screen
    // unless other messages come first or two frames have passed since the last put
    // (PaintLeftForLater). A paint asked for at once is drawn whole.
    // The next band is taken to cost as much as the costliest band before it: a paint stops
    // before a band would take it past its budget, not a band after (a band of glyphs the text
    // library makes for the first time costs several milliseconds).
    painting_ = true;
    paint_moved_on_ = false;
    // What texts cost is learnt from the costliest of each paint and forgotten slowly: a paint of
    // lines whose glyphs are all known must not teach the next that ideographs are cheap.
    text_ns_per_char_ -= text_ns_per_char_ / 8;
    int64_t costliest = 0;
    for (int bottom = dirty.bottom; bottom > dirty.top;) {
      const bool on_request = platform::wnd::PaintingOnRequest();
      const RECT band{dirty.left, std::max<int>(dirty.top, bottom - kPaintBandHeight), dirty.right,
                      bottom};
      // The band's text is made ready first, a text at a time while the budget lasts; its
      // drawing then only composites. A band not made ready whole is left to the next paint.
      if (!on_request && ((bottom != dirty.bottom &&
                           platform::ThreadCpuNs() - started + costliest >= paint_budget_ns_) ||
                          !PrepareBandText(dc, content, band, started))) {
        const RECT rest{dirty.left, dirty.top, dirty.right, bottom};
        InvalidateRect(hwnd_, &rest, FALSE);
        if (paint_moved_on_) platform::wnd::PaintLeftForLater(hwnd_);
        whole = false;
        ++split_paints_;
        break;
      }
      const int64_t drawing_start = platform::ThreadCpuNs();
      Fill(dc, band, layout_.background());
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, band.left, band.top, band.right, band.bottom);
      layout_.Paint(dc, scroll_y_, content, band, selection_from_, selection_to_);
      RestoreDC(dc, saved);
      costliest = std::max(costliest, platform::ThreadCpuNs() - drawing_start);
      paint_moved_on_ = true;
      bottom = band.top;
    }
    painting_ = false;
  }
  // Pictures that arrived since the last paint and were not drawn by this one can go now (not
  // after a paint cut short: those in the rest are still to be drawn).
  if (whole && recent_images_.size() > max_images_) TrimImages();
  if (!scroll_bar_hidden()) {
    Fill(dc, ScrollBarRect(), kTrackColor);
    const RECT thumb = ThumbRect();
    if (thumb.bottom > thumb.top) Fill(dc, thumb, kThumbColor);
  }
  EndPaint(hwnd_, &ps);
}

bool HtmlView::PrepareBandText(HDC dc, const RECT& content, const RECT& band, int64_t started) {
  // A text is taken to cost, a character, as much as the costliest made lately (see OnPaint).
  // A paint that has drawn nothing yet makes its first text whatever it costs, so that every
  // paint moves on.
  int64_t asked_at = -1;
  size_t asked_chars = 0;
  auto learn = [&](int64_t now) {
    if (asked_at < 0 || asked_chars == 0) return;
    const int64_t per_char = (now - asked_at) / static_cast<int64_t>(asked_chars);
    text_ns_per_char_ = std::max(per_char, text_ns_per_char_);
  };
  const bool ready = layout_.PrepareText(dc, scroll_y_, content, band, [&](size_t chars) {
    const int64_t now = platform::ThreadCpuNs();
    learn(now);
    if (paint_moved_on_ &&
        now - started + static_cast<int64_t>(chars) * text_ns_per_char_ >= paint_budget_ns_)
      return false;
    paint_moved_on_ = true;
    asked_at = now;
    asked_chars = chars;
    return true;
  });
  if (ready) learn(platform::ThreadCpuNs());
  return ready;
}

LRESULT HtmlView::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  const POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  switch (message) {
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case kFetchedMessage:
      OnFetched();
      return 0;
    case kLayOutMoreMessage:
      OnLayOutMore();
      return 0;
    case WM_TIMER:
      if (wparam == kMarqueeTimer) OnMarqueeTick();
      if (wparam == kPictureTurnTimer) OnPictureTurn();
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_MOUSEWHEEL:
      ScrollTo(scroll_y_ - GET_WHEEL_DELTA_WPARAM(wparam) * kWheelStep / 120);
      return 0;
    case WM_COPY:
      Copy();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd_);
      const RECT bar = ScrollBarRect();
      if (!scroll_bar_hidden() && point.x >= bar.left) {
        const RECT thumb = ThumbRect();
        if (point.y >= thumb.top && point.y < thumb.bottom) {
          dragging_thumb_ = true;
          drag_offset_ = point.y - thumb.top;
          SetCapture(hwnd_);
        } else {
          ScrollTo(scroll_y_ + (point.y < thumb.top ? -1 : 1) * ClientHeight());
        }
        return 0;
      }
      const HtmlNode* element = ElementAt(point);
      focused_ = IsTextField(element) ? element : nullptr;
      if (focused_) {
        const HtmlNode* top = focused_;
        while (top->parent && top->parent != &document_.body()) top = top->parent;
        const auto& children = document_.body().children;
        for (size_t i = 0; i < children.size(); ++i)
          if (children[i].get() == top) focused_child_ = i;
      }
      // Only a single press arms a link. The second press of a double-click selects a word: the
      // first click has followed the link already, and one double-click asks for its target once.
      pressed_link_ = element && message == WM_LBUTTONDOWN ? element->Closest("a") : nullptr;
      if (focused_) return 0;
      const html::TextPoint at = TextPointAt(point);
      if (message == WM_LBUTTONDBLCLK) {
        html::TextPoint from, to;
        html::WordAround(layout_, at, &from, &to);
        Select(from, to);
        return 0;
      }
      Select(at, at);
      selecting_ = true;
      SetCapture(hwnd_);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (selecting_ && (wparam & MK_LBUTTON)) OnSelectingMove(point);
      if (dragging_thumb_) {
        const int track = ClientHeight();
        const RECT thumb = ThumbRect();
        const int free = std::max(1, track - (thumb.bottom - thumb.top));
        const int range = std::max(0, layout_.height() - ClientHeight());
        ScrollTo(static_cast<int>(static_cast<long long>(point.y - drag_offset_) * range / free));
      }
      return 0;
    case WM_LBUTTONUP: {
      if (dragging_thumb_) {
        dragging_thumb_ = false;
        ReleaseCapture();
        return 0;
      }
      if (selecting_) {
        selecting_ = false;
        ReleaseCapture();
        // A drag selects; only a click follows a link.
        if (has_selection()) pressed_link_ = nullptr;
      }
      const HtmlNode* element = ElementAt(point);
      const HtmlNode* anchor = element ? element->Closest("a") : nullptr;
      const HtmlNode* pressed = pressed_link_;
      pressed_link_ = nullptr;
      if (anchor && anchor == pressed) {
        const std::string* href = anchor->Attribute("href");
        if (href && !href->empty() && (*href)[0] != '#') {
          NavigateTo(CString(Utf8ToUtf16(html::ResolveUrl(BaseUrl(), *href))), true);
        }
      }
      return 0;
    }
    case WM_RBUTTONUP: {
      const HtmlNode* element = ElementAt(point);
      int kind = kHtmlMenuDefault;
      if (element && (IsTextField(element) || element->Is("select") || element->Is("button")))
        kind = kHtmlMenuControl;
      else if (element && element->Closest("a"))
        kind = kHtmlMenuAnchor;
      else if (element && element->Is("img"))
        kind = kHtmlMenuImage;
      POINT screen = point;
      ClientToScreen(hwnd_, &screen);
      if (client_) client_->ContextMenu(kind, screen);
      return 0;
    }
    case WM_KEYDOWN:
      if (wparam == VK_BACK && IsTextField(focused_)) {
        auto* field = const_cast<HtmlNode*>(focused_);
        if (!field->value.empty()) {
          field->value.pop_back();
          if (!field->value.empty() && field->value.back() >= 0xD800 &&
              field->value.back() <= 0xDBFF)
            field->value.pop_back();
        }
        InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
      }
      if (GetKeyState(VK_CONTROL) < 0 && (wparam == 'C' || wparam == VK_INSERT)) {
        Copy();
        return 0;
      }
      if (GetKeyState(VK_CONTROL) < 0 && wparam == 'A') {
        SelectAll();
        return 0;
      }
      switch (wparam) {
        case VK_UP:
          ScrollTo(scroll_y_ - 16);
          break;
        case VK_DOWN:
          ScrollTo(scroll_y_ + 16);
          break;
        case VK_PRIOR:
          ScrollTo(scroll_y_ - ClientHeight());
          break;
        case VK_NEXT:
          ScrollTo(scroll_y_ + ClientHeight());
          break;
        case VK_HOME:
          ScrollTo(0);
          break;
        case VK_END:
          ScrollToEnd();
          break;
        default:
          break;
      }
      return 0;
    case WM_CHAR:
      if (IsTextField(focused_) && wparam >= 0x20 && wparam != 0x7F) {
        const_cast<HtmlNode*>(focused_)->value += static_cast<char16_t>(wparam);
        InvalidateRect(hwnd_, nullptr, FALSE);
      }
      return 0;
    default:
      return DefWindowProcW(hwnd_, message, wparam, lparam);
  }
}

}  // namespace platform::ctl
