// HtmlView: the HTML view window ("PlinovoHtmlView", a child window) and its document.
//
// The view shows one document: written piece by piece (Write, as document.write), emptied
// (Clear), or loaded by Navigate: "about:blank", or a local file or an http/https page, read or
// fetched and parsed by the view's HtmlFetcher on a worker thread and shown when its result is
// posted back (the window thread never reads or parses a page). Only the page asked for last is
// shown: one still on its way when another is asked for, the view is cleared or it closes, is given
// up and its result dropped. A page that cannot be had (no file, too large, an error answer) leaves
// the view as it was. A page, from a file or the web, is at most HtmlFetcher::kMaxPageBody bytes.
// Pictures are read and decoded on the fetcher's other worker, web and local ones alike, and
// shown when they arrive; those still on their way when the view leaves its document (a new page,
// Clear) or closes are given up, their transfer or decode ended. A page from the web shows no
// local picture and its links lead to no local file. Pictures that arrive close together are
// painted together, and one that keeps the box it was laid out with repaints only that box. A
// picture the document shows smaller than it is (its elements' width, height or bounds) is
// decoded and kept at the largest size they show it at, not at its file's size.
// It lays the document out for its width (the vertical scroll bar, drawn at the right edge,
// takes kScrollBarWidth unless the body says scroll="no"), paints it, scrolls it (wheel, keys,
// the bar), hit-tests it and follows links: a click on a link asks the client first
// (BeforeNavigate) and navigates when the client does not cancel. A right click asks the
// client about the context menu (the view has no menu of its own). Scripts never run and forms
// are never submitted; a click on a text field focuses it and typing edits its value.
//
// A <marquee> moves on the view's own timer: by `scrollamount` pixels (6) every `scrolldelay`
// milliseconds (85; below 60 only with `truespeed`) in its `direction` (left, right, up, down),
// starting outside its box and coming round `loop` times (for ever when absent or -1); each
// step repaints only the marquee's box.
//
// Text is selected by dragging over it (a double click selects a word, Ctrl+A everything) and
// drawn highlighted; Ctrl+C, WM_COPY or Copy put it on the clipboard as plain text, what a person
// sees of it (chat faces as their codes; see html_selection.h). Writing more keeps the selection
// unless the lines it covers are laid out anew.
//
// A log is written a line at a time (WriteLine) and drops its oldest lines in place
// (DropOldestLines): the lines it keeps are neither parsed nor laid out again, they only move up,
// and what the reader looks at stays where it is on the screen.
//
// Text the thread's layouts never measured is laid out by the view's own messages, a slice at
// a time: a paint, a scroll or ScrollToEnd lays out what was written at the end as far as its
// words are known and its layout budget lasts (see kLayoutBudgetNs), and the view posts itself a
// message that measures new words and lays out what they complete while it has spent less than
// kLayoutBudgetNs of the thread's CPU time, and again, until all of it is laid out
// (html::HtmlLayout::UpdateSome). A paint makes the text it shows ready a text at a time within
// its budget (see kPaintBudgetNs). A line is shown when it is laid out whole, lines in
// the order written; until then the view shows and scrolls over what was laid out before.
// ScrollToEnd asks for the end of what is written: the view follows the slices and ends at the end
// with the last. Whatever needs the whole layout now (ScrollHeight, layout(), hit tests, the
// selection, Links, Marquees, a new width) lays out the rest at once.
// A view that is not shown lays nothing out (a chat view's hidden twin is written every line):
// its first paint once shown starts laying out what it holds.
//
// Ownership: the window owns its HtmlView (created at WM_NCCREATE, deleted at WM_NCDESTROY,
// which also stops the fetcher). The client is not owned and must outlive the window or be
// unset. Node pointers handed out are valid until the next write, clear or navigation.
// UI thread only.
#pragma once

#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/CString.h"
#include "platform/ctl/html/HtmlDocument.h"
#include "platform/ctl/html/HtmlFetcher.h"
#include "platform/ctl/html/HtmlLayout.h"
#include "platform/gdi/picture_budget.h"
#include "platform/wnd/wnd.h"

namespace platform::ctl {

// The window class of the view; RegisterHtmlViewClass registers it (once; safe to repeat).
extern const WCHAR kHtmlViewClass[];
void RegisterHtmlViewClass();

// Context-menu kinds, as the browser control numbers them.
constexpr int kHtmlMenuDefault = 0;
constexpr int kHtmlMenuImage = 1;
constexpr int kHtmlMenuControl = 2;
constexpr int kHtmlMenuTextSelection = 4;
constexpr int kHtmlMenuAnchor = 5;

class HtmlViewClient {
 public:
  virtual ~HtmlViewClient() = default;
  // Before the view leaves its document for `url` (a followed link or a Navigate call).
  // True cancels the navigation.
  virtual bool BeforeNavigate(const CString& url) = 0;
  // A right click at `screen_point` over an element of `kind`. Nothing else happens either way.
  virtual void ContextMenu(int kind, POINT screen_point) = 0;
  // A navigation finished and its document is shown.
  virtual void DocumentComplete(const CString& url) { (void)url; }
};

struct HtmlLink {
  CString href;  // resolved against the document's address
  CString text;
  RECT rect;  // client coordinates, at the current scroll position
};

class HtmlView : private html::ImageSource {
 public:
  static constexpr int kScrollBarWidth = 16;
  static constexpr int kWheelStep = 48;

  // The view of a window of the class, or null.
  static HtmlView* FromHandle(HWND hwnd);
  HWND hwnd() const { return hwnd_; }
  void SetClient(HtmlViewClient* client) { client_ = client; }

  // The document.
  void Write(const CString& html);
  void Clear();
  // Writes `html` as the start of a new line of a log.
  void WriteLine(const CString& html);
  // Drops the oldest `count` lines written by WriteLine (each with whatever was written after it
  // up to the next line). False, dropping nothing, when a line to drop or the first to keep
  // started inside an element left open: the owner writes what it keeps again then.
  bool DropOldestLines(size_t count);
  size_t line_count() const { return line_starts_.size(); }
  // The HTML of line `line` (0 the oldest kept) as it was written, with whatever was written
  // after it up to the next line: what its owner needs to write it again. Empty past the last.
  CString LineSource(size_t line) const;
  // The bytes of source the lines from `line` (0 the oldest kept) to the last hold; 0 past the
  // last.
  size_t LinesBytes(size_t line) const {
    return line < line_bytes_.size() ? document_.source().size() - line_bytes_[line] : 0;
  }
  // Whether every element written so far is closed: a line written now can be dropped later.
  bool all_closed() const { return document_.EndCut().has_value(); }
  // False when the address is refused (a scheme other than about, file, http and https, or
  // the client cancelled). A local or http/https page is shown when it arrives.
  bool Navigate(const CString& url);
  // Loads the page again: the one on its way when there is one (fetched anew, the answer
  // already asked for dropped: it may tell of a moment now past), else the one shown. False
  // when there is neither or the navigation is refused.
  bool Reload();
  // True while the client is asked about a link the user clicked (BeforeNavigate), false while
  // it is asked about a Navigate call: a client may let its own navigations through and still
  // keep a document's links from taking the view elsewhere.
  bool following_link() const { return following_link_; }
  bool loading() const { return pending_page_ != 0; }
  const CString& url() const { return url_; }
  CString Source() const;
  CString Title() const;

  // Scrolling, in pixels of the document.
  int ScrollHeight();
  int ScrollY() const { return scroll_y_; }
  void ScrollTo(int y);
  void ScrollToEnd();
  // body scroll="no": no scroll bar, the whole width for the document.
  void SetScrollBarHidden(bool hidden);
  bool scroll_bar_hidden() const;

  // Elements. ElementAt gives the innermost element at a client point (the body where no
  // element is drawn); null only outside the window.
  const html::HtmlNode* ElementAt(POINT client_point);
  // The address of the link at a client point, resolved; empty when there is none.
  CString LinkAt(POINT client_point);
  // The element holding the keyboard focus: a form field the user clicked, else the body.
  const html::HtmlNode* FocusedElement() const;
  std::vector<HtmlLink> Links();

  // The selection. Copy puts its text on the clipboard (nothing when it is empty).
  void Copy();
  void SelectAll();
  void ClearSelection();
  bool has_selection() const { return selection_from_ != selection_to_; }
  std::u16string SelectedText();

  // The marquees shown, in document order, with how far each has moved its content.
  struct MarqueeState {
    const html::HtmlNode* node = nullptr;
    int offset = 0;  // right, or down, in pixels
    bool running = true;
  };
  std::vector<MarqueeState> Marquees();
  static constexpr UINT_PTR kMarqueeTimer = 0x4D51;
  // Paints of a marquee's box copied from its content drawn once, rather than drawn again.
  size_t marquee_paints_copied() const { return marquee_paints_copied_; }

  // Decoded pictures are kept for at most kMaxImages addresses, and their pixels are charged to
  // the program's budget of decoded pictures (platform/gdi/picture_budget.h), which lets go of
  // those shown longest ago, this view's or another's. A picture let go keeps its size for
  // laying it out and is asked for again only to be drawn. A picture the budget cannot hold is
  // laid out by its size and drawn as a placeholder while the document stays. A picture still
  // loading stays, and so does one on screen (drawn by the latest paint, or arrived since)
  // while no more than kMaxShownImages are: a view showing more pictures than it keeps would
  // otherwise let go and ask again for its own pictures for ever. A paint asks again for at
  // most kMaxShownImages pictures. A picture the page gives no size is shown (and decoded) at
  // no more than the view's client area, in its own proportions.
  static constexpr size_t kMaxImages = 256;
  static constexpr size_t kMaxShownImages = 4096;
  // Keeps at most `count` addresses instead of kMaxImages (at least one): for a view whose
  // pictures are many small ones that come and go, a chat log's faces.
  void SetMaxImages(size_t count) { max_images_ = count > 0 ? count : 1; }
  // A picture that could not be had (no answer, an error, no picture in it) is not asked for
  // again by any view of the program for this long: the answer would be the same, and a chat
  // line showing it is shown by every client in the room.
  static constexpr uint64_t kFailedPictureRetryMs = 10 * 60 * 1000;
  static constexpr size_t kMostFailedPictures = 4096;  // remembered; the oldest go first
  // Pictures from the web named by a document that did not come from the web (a written chat
  // log: what others typed, shown by every client in the room) are asked for at most
  // `per_second` new addresses in any second; the others wait their turn, shown as nothing,
  // those asked for last (the newest lines, those painted) first. At most kMostWaitingPictures
  // wait (a paint asks again for those in view); one whose line has left the document is not
  // asked for. 0, the default, sets no bound. The pictures of pages from the web are not held.
  void SetNewPictureRate(size_t per_second) { new_picture_rate_ = per_second; }
  static constexpr size_t kWrittenPicturesPerSecond = 10;
  static constexpr size_t kMostWaitingPictures = 100;
  static constexpr UINT_PTR kPictureTurnTimer = 0x4D52;
  size_t pictures_waiting() const { return waiting_.size(); }
  size_t image_count() const { return images_.size(); }
  // Pictures asked for and not arrived yet (fetched, or read from files, on the worker).
  size_t pictures_pending() const { return image_fetches_.size(); }
  size_t image_bytes() const { return image_bytes_; }
  // Paints that drew the document (not those copied from a marquee's tape).
  uint64_t paints() const { return paint_serial_ - 1; }
  // A paint draws its area in bands of kPaintBandHeight pixels, the bottom first, and leaves the
  // bands left to the next paint once it has spent kPaintBudgetNs of the thread's CPU time; at
  // least one band a paint, so a paint ends within the budget (its layout of what was measured
  // included) and a band's drawing.
  static constexpr int kPaintBandHeight = 32;
  static constexpr int64_t kPaintBudgetNs = 6'000'000;
  // Paints that left part of their area to the next.
  uint64_t split_paints() const { return split_paints_; }
  // For tests: a budget of 0 draws one band a paint.
  void set_paint_budget_ns(int64_t budget) { paint_budget_ns_ = budget; }

  html::HtmlDocument& document() { return document_; }
  html::HtmlLayout& layout();  // up to date
  // One message of the view measures words never measured, in batches, and builds the blocks
  // they complete while it has spent less than kLayoutBudgetNs of the thread's CPU time and the
  // next step is not expected to take it past that (a step is taken to cost what the costliest
  // of its kind cost lately, for its size); its first step is taken whatever it costs, so every
  // message moves on. A paint, a scroll and ScrollToEnd lay out within the same budget, counted
  // from their start, with no step taken for nothing: their rest is left to the messages. At most
  // kNewWordsPerMessage words a message, whatever the budget.
  static constexpr int64_t kLayoutBudgetNs = 6'000'000;
  static constexpr size_t kNewWordsPerMessage = 1024;
  // For tests: a budget of 0 takes one step a message and none in a paint.
  void set_layout_budget_ns(int64_t budget) { layout_budget_ns_ = budget; }
  // What is written waits to be laid out by the view's messages.
  bool laying_out() const { return layout_.waiting(); }
  // The layout as it stands, what waits left out (what a paint shows).
  const html::HtmlLayout& laid_out() const { return layout_; }
  void SetFetchTimeouts(long connect_ms, long total_ms) {
    fetcher_.SetTimeouts(connect_ms, total_ms);
  }
  void SetPictureShares(int64_t plain_ns, int64_t costly_ns) {
    fetcher_.SetPictureShares(plain_ns, costly_ns);
  }

 private:
  friend LRESULT HtmlViewProc(HWND, UINT, WPARAM, LPARAM);
  explicit HtmlView(HWND hwnd);
  ~HtmlView() override;

  HBITMAP FindImage(const std::string& src, const html::ImageFit& fit, SIZE* size) override;
  bool ImageSize(const std::string& src, const html::ImageFit& fit, SIZE* size) override;
  bool ImageRefused(const std::string& src) override;
  // The fit a picture is shown with: one the page gives no size is bounded by the client area.
  html::ImageFit BoundedFit(const html::ImageFit& fit) const;
  // The budget of decoded pictures let the picture of `url` go.
  void LetGoForBudget(const std::string& url);
  struct Image;
  // The picture of `src` as kept (asked for when it is not), or null.
  const Image* LookUpImage(const std::string& src, const html::ImageFit& fit);
  // Where `fit` stands among the fits the address was asked for with (added when new).
  size_t FitIndex(const std::string& url, const html::ImageFit& fit);
  // Asks the fetcher for the address's picture, decoded for the fits it is shown with.
  uint64_t AskForPicture(const std::string& url);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void OnPaint();
  void OnFetched();
  // A picture's box as laid out: in block `block`, in document coordinates.
  struct Place {
    size_t block = 0;
    RECT rect{};
    const std::string* src = nullptr;  // as written
  };
  // The boxes of the pictures written as `srcs`, in document order.
  std::vector<Place> PlacesOf(const std::set<std::string>& srcs) const;
  // Lays out and paints again what pictures that arrived change.
  void ShowArrived(const std::set<std::string>& srcs);
  // Whether a new address may be asked for now under the rate; TakePictureTurn counts it.
  bool PictureTurnFree(uint64_t now);
  void TakePictureTurn(uint64_t now) { picture_turns_.push_back(now); }
  void WaitForTurn(const std::string& url, const std::string& src);
  void ArmPictureTurn(uint64_t now);
  void OnPictureTurn();
  bool NavigateTo(const CString& url, bool followed_link);
  void ShowPage(const std::string& url, const std::string& utf8);
  void ShowDocument(const std::string& url, html::HtmlDocument&& page);
  void DropPictures();
  void Changed();
  void EnsureLayout();
  // Lays out what waits as far as it measures at most `new_words` words never measured, and
  // posts the message that lays out the next slice when more waits (see above). With
  // `budget_from` (the thread's CPU time the message or paint started at) each step is taken
  // within the layout budget counted from there, the first for nothing when `first_step_free`.
  void LayOutSlice(size_t new_words = 0, std::optional<int64_t> budget_from = std::nullopt,
                   bool first_step_free = false);
  // Makes the text of `band` ready to draw within the paint's budget, counted from `started`.
  // False when the budget ran out first.
  bool PrepareBandText(HDC dc, const RECT& content, const RECT& band, int64_t started);
  void OnLayOutMore();
  // What follows a layout, whole or a slice.
  void AfterLayout();
  int ContentWidth() const;
  int ClientHeight() const;
  RECT ScrollBarRect() const;
  RECT ThumbRect();
  POINT ToDocument(POINT client) const { return POINT{client.x, client.y + scroll_y_}; }
  std::string BaseUrl() const;
  void ForgetFocusIfReplaced();
  void KeepSelectionIfLaidOut();
  void Select(html::TextPoint from, html::TextPoint to);
  html::TextPoint TextPointAt(POINT client);
  void OnSelectingMove(POINT client);
  void FollowMarquees();
  void OnMarqueeTick();
  // A marquee's content drawn once over the background, with a box's width of background on
  // either side: the box at any offset is a window onto it, so a step copies instead of
  // drawing the text again.
  struct Tape {
    Tape() = default;
    Tape(const Tape&) = delete;
    Tape& operator=(const Tape&) = delete;
    ~Tape();
    HDC dc = nullptr;  // null: the box shows more than its content, steps are painted
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    int width = 0;
  };
  struct Marquee {
    int block = 0;
    int index = 0;  // among the block's marquees
    html::MarqueeBox box;
    int amount = 6;
    int delay_ms = 85;
    int sign = -1;        // -1 left or up
    int loops_left = -1;  // -1: for ever
    int offset = 0;
    bool running = true;
    uint64_t last_ms = 0;
    std::shared_ptr<Tape> tape;  // made at the first step painted; a new layout drops it
  };
  // Paints `dirty` from a marquee's tape when it lies inside one marquee's box; false when it
  // must be painted in full.
  bool PaintFromTape(HDC dc, const RECT& dirty, const RECT& content);
  void InvalidateMoved(const Marquee& m, const RECT& box, int old_offset);
  std::vector<Marquee> marquees_;
  UINT marquee_period_ = 0;       // the running timer's period; 0 when it is stopped
  bool marquees_changed_ = true;  // blocks were laid out anew since the marquees were found
  size_t marquee_paints_copied_ = 0;

  struct Image {
    HBITMAP bitmap = nullptr;
    SIZE size{0, 0};        // the bitmap's
    SIZE natural{0, 0};     // the picture's own, which it is laid out by
    size_t fits_asked = 0;  // the address's fits it was asked for (decoded) with
    bool loading = false;
    uint64_t drawn = 0;                       // the paint that last drew it
    uint64_t arrived = 0;                     // the latest paint when it arrived
    std::list<std::string>::iterator recent;  // once it arrived
    platform::gdi::PictureCharge charge;      // its pixels in the budget, once it arrived
  };
  // Drawn by the latest paint, or arrived after it (it is drawn by the next if it is on screen).
  // Pictures are let go only between paints.
  bool OnScreen(const Image& image) const {
    return image.drawn == paint_serial_ || image.arrived == paint_serial_;
  }
  static size_t BytesOf(const Image& image) {
    return static_cast<size_t>(std::max(0L, static_cast<long>(image.size.cx))) *
           static_cast<size_t>(std::max(0L, static_cast<long>(image.size.cy))) * 4;
  }
  void TrimImages();

  HWND hwnd_;
  HtmlViewClient* client_ = nullptr;
  html::HtmlDocument document_;
  // Where each line written by WriteLine starts; nullopt when it started inside an open element.
  std::deque<std::optional<html::HtmlDocument::Cut>> line_starts_;
  // Where each of those lines starts in the document's source, open element or not.
  std::deque<size_t> line_bytes_;
  html::HtmlLayout layout_;
  html::HtmlFetcher fetcher_;
  CString url_;
  uint64_t pending_page_ = 0;
  std::string pending_url_;
  std::map<std::string, Image> images_;   // by resolved address
  std::list<std::string> recent_images_;  // pictures that arrived, most recently used first
  size_t image_bytes_ = 0;
  std::map<uint64_t, std::string> image_fetches_;             // fetch id -> resolved address
  std::map<std::string, std::set<std::string>> image_users_;  // resolved -> src as written
  std::map<std::string, SIZE> refused_;       // the budget could not hold them: placeholders
  std::map<std::string, SIZE> sizes_let_go_;  // forgotten for room among the addresses
  // How the document shows each address (its elements' sizes and bounds), in the order first
  // met: a picture is decoded at the largest size they show it at, not at its file's size. At
  // most kMostFitsPerPicture; past them the picture is decoded whole. Past kMostFitAddresses
  // addresses, those of pictures not kept are forgotten.
  std::map<std::string, std::vector<html::ImageFit>> fits_;
  static constexpr size_t kMostFitsPerPicture = 16;
  static constexpr size_t kMostFitAddresses = 2 * (kMaxImages + kMaxShownImages);
  size_t new_picture_rate_ = 0;
  size_t max_images_ = kMaxImages;
  std::deque<uint64_t> picture_turns_;    // when new addresses were asked for, the last second
  std::list<std::string> waiting_order_;  // addresses waiting their turn, last asked first
  struct Waiting {
    std::set<std::string> srcs;  // as written
    std::list<std::string>::iterator order;
  };
  std::map<std::string, Waiting> waiting_;
  bool turn_timer_ = false;
  uint64_t paint_serial_ = 1;  // counts the paints
  uint64_t split_paints_ = 0;
  int64_t paint_budget_ns_ = kPaintBudgetNs;
  bool painting_ = false;         // the document is being drawn
  bool paint_moved_on_ = false;   // this paint drew a band or made a text ready
  int64_t text_ns_per_char_ = 0;  // what making a text ready cost lately, a character
  int64_t layout_budget_ns_ = kLayoutBudgetNs;
  // What a layout's steps cost lately: measuring, a word; building a block, a character.
  int64_t measure_ns_per_word_ = 0;
  int64_t build_ns_per_char_ = 0;
  size_t drawn_in_paint_ = 0;  // pictures the paint going on has drawn
  int scroll_y_ = 0;
  const html::HtmlNode* pressed_link_ = nullptr;
  const html::HtmlNode* focused_ = nullptr;
  size_t focused_child_ = 0;        // the body child that holds the focused field
  html::TextPoint selection_from_;  // where the drag began
  html::TextPoint selection_to_;    // where it is now
  bool selecting_ = false;
  bool dragging_thumb_ = false;
  bool following_link_ = false;
  bool pinned_to_end_ = false;  // last scrolled to the end (pictures arriving keep it there)
  bool end_wanted_ = false;     // ScrollToEnd asked for the end of lines still being laid out
  bool more_posted_ = false;    // the message for the next slice is on its way
  int drag_offset_ = 0;
};

}  // namespace platform::ctl
