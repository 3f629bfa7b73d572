// The "RichEdit20W" window procedure and its model: cells (a character with its format, or an
// embedded object), the format table, the selection, the layout of lines (wrapped in
// multi-line controls) and painting.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ctl/FacePicture.h"
#include "platform/ctl/caret.h"
#include "platform/ctl/clipboard.h"
#include "platform/ctl/complex_util.h"
#include "platform/ctl/controls.h"
#include "platform/ctl/richedit.h"
#include "platform/ctl/scroll.h"

const IID IID_IOleObject = {0x00000112, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IOleClientSite = {0x00000118, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IRichEditOle = {0x00020D00, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Only checks the argument; no containment is recorded anywhere.
HRESULT OleSetContainedObject(IUnknown* object, BOOL) { return object ? S_OK : E_INVALIDARG; }

namespace platform::ctl {
using namespace complex;
namespace {

// The character of a cell that holds an object. CellsOf and OnChar keep it out of ordinary text,
// so in the cells it goes together with a non-null object.
constexpr char16_t kObjectChar = 0xFFFC;
// A paragraph break is one cell, so positions count it as one character; only PlainText turns it
// into "\r\n" when asked.
constexpr char16_t kBreak = u'\r';
constexpr LONG kDefaultLimit = 32767;
constexpr LONG kZeroLimit = 65536;  // what a limit of 0 means
constexpr UINT_PTR kAnimationTimer = 0x7E01;
constexpr int kMarginLeft = 1;
constexpr int kMarginRight = 1;

struct Format {
  std::u16string face;
  LONG height = 180;  // twips
  DWORD effects = CFE_AUTOCOLOR;
  COLORREF color = 0;
  BYTE charset = 1;
  BYTE pitch = 0;
  WORD weight = 400;

  bool operator==(const Format&) const = default;
  bool Bold() const { return (effects & CFE_BOLD) != 0; }
};

// An embedded object with what REOBJECT described when it was inserted.
struct Embedded {
  IOleObject* object = nullptr;
  CLSID clsid{};
  DWORD flags = 0;
  DWORD user = 0;
  DWORD aspect = DVASPECT_CONTENT;
  SIZE size{0, 0};
  // Owns one reference to the object. The site is taken back before the release, because the
  // object may live on with someone else after its cell is gone.
  ~Embedded() {
    if (object) {
      object->SetClientSite(nullptr);
      object->Release();
    }
  }
};

// One UTF-16 unit or one object. A character outside the basic plane takes two cells, which is why
// the stepping and cutting code looks for surrogates.
struct Cell {
  char16_t ch = 0;
  uint32_t format = 0;  // 0 = follows the default format
  std::shared_ptr<Embedded> object;
};

// A paragraph's last line has next = end + 1, which skips the break; a wrapped line has next =
// end. For cells 7 and 8 pixels wide, x holds 0, 7, 15.
struct Line {
  int start = 0;  // first cell
  int end = 0;    // one past the last shown cell (a paragraph's "\r" is not shown)
  int next = 0;   // first cell of the next line
  int y = 0;
  int height = 0;
  int ascent = 0;
  std::vector<int> x;  // x of the left edge of cells start..end (end - start + 1 values)
};

class RichOle;

// The whole state of one control. Positions such as anchor, caret and paste_at lie between cells,
// 0 to Len(). Code that changes cells, formats or style has to set layout_due, or lines keeps
// describing the old text.
struct RichEdit {
  HWND hwnd = nullptr;
  std::vector<Cell> cells;
  // Entries are added but never removed, so the indexes kept in cells stay valid.
  std::vector<Format> formats{Format{}};  // [0] is the default format
  int anchor = 0, caret = 0;
  LONG limit = kDefaultLimit;
  DWORD event_mask = ENM_NONE;
  COLORREF bk = 0;
  bool bk_system = true;
  bool modified = false;
  bool hide_selection = false;
  bool selecting = false;
  WCHAR password = 0;
  int pending_format = -1;  // format for the next inserted text (SCF_SELECTION on no selection)
  // Another program's text asked for (WM_DESKTOP_PASTE brings it) goes in where the paste was.
  bool paste_pending = false;
  int paste_at = 0;
  int scroll_x = 0, scroll_y = 0;
  // The control holds one reference of its own, given back in WM_NCDESTROY.
  RichOle* ole = nullptr;

  // Layout cache.
  bool layout_due = true;
  // After Layout there is at least one line, even for empty text, and a text that ends in a break
  // has an empty line after it. The position code relies on this when it indexes without a check.
  std::vector<Line> lines;
  int content_height = 0;
  std::vector<HFONT> fonts;  // per format index, lazily
  struct Metrics {
    int height, ascent;
  };
  std::vector<Metrics> metrics;
  std::unordered_map<uint64_t, int> widths;  // (format, char) -> width

  ~RichEdit() { DropFonts(); }

  DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
  bool Multi() const { return (Style() & ES_MULTILINE) != 0; }
  bool ReadOnly() const { return (Style() & ES_READONLY) != 0; }
  int Len() const { return static_cast<int>(cells.size()); }
  int SelMin() const { return std::min(anchor, caret); }
  int SelMax() const { return std::max(anchor, caret); }
  // An explicit password character wins over the style's default asterisk; 0 means the text is
  // shown as it is.
  WCHAR Mask() const {
    if (password) return password;
    return (Style() & ES_PASSWORD) ? u'*' : 0;
  }

  // Widths and metrics go together with the fonts, as they were measured with them. A caller that
  // changes formats must also have the layout done again, as FormatsChanged does.
  void DropFonts() {
    for (HFONT f : fonts)
      if (f) DeleteObject(f);
    fonts.clear();
    metrics.clear();
    widths.clear();
  }
  void FormatsChanged() {
    DropFonts();
    layout_due = true;
    InvalidateRect(hwnd, nullptr, FALSE);
  }
  // Finds or adds a format and returns its index, which is never 0: index 0 means "follows the
  // default", so a cell given a format equal to today's default keeps it when the default changes.
  // Adding may move the vector, so callers work on a copy of a Format, not on a reference into
  // `formats`.
  uint32_t Intern(const Format& f) {
    for (size_t i = 1; i < formats.size(); ++i)
      if (formats[i] == f) return static_cast<uint32_t>(i);
    formats.push_back(f);
    return static_cast<uint32_t>(formats.size() - 1);
  }
  HFONT FontOf(uint32_t index) {
    if (index >= formats.size()) index = 0;
    if (fonts.size() < formats.size()) {
      fonts.resize(formats.size(), nullptr);
      metrics.resize(formats.size(), Metrics{-1, -1});
    }
    if (!fonts[index]) {
      const Format& f = formats[index];
      LOGFONTW lf{};
      // 15 twips make a pixel, rounded to the nearest: 180 gives 187 / 15 = 12. The minus sign
      // asks for character height and not cell height.
      lf.lfHeight = -std::max(1, static_cast<int>((f.height + 7) / 15));  // twips -> pixels
      // The bold effect decides: with it the weight is at least 700, without it a weight of 700 or
      // more falls back to 400.
      lf.lfWeight = f.Bold() ? std::max<LONG>(700, f.weight) : (f.weight >= 700 ? 400 : f.weight);
      lf.lfItalic = (f.effects & CFE_ITALIC) ? 1 : 0;
      lf.lfUnderline = (f.effects & CFE_UNDERLINE) ? 1 : 0;
      lf.lfStrikeOut = (f.effects & CFE_STRIKEOUT) ? 1 : 0;
      lf.lfCharSet = f.charset;
      lf.lfPitchAndFamily = f.pitch;
      std::copy_n(f.face.data(), std::min<size_t>(f.face.size(), LF_FACESIZE - 1), lf.lfFaceName);
      fonts[index] = CreateFontIndirectW(&lf);
    }
    return fonts[index];
  }
  Metrics MetricsOf(uint32_t index, HDC dc) {
    if (index >= formats.size()) index = 0;
    HFONT font = FontOf(index);
    // A height of -1 marks metrics not measured yet. FontOf has just made the vector long enough
    // for this index.
    if (metrics[index].height < 0) {
      HGDIOBJ old = SelectObject(dc, font);
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      SelectObject(dc, old);
      metrics[index] = Metrics{tm.tmHeight > 0 ? static_cast<int>(tm.tmHeight) : 16,
                               tm.tmAscent > 0 ? static_cast<int>(tm.tmAscent) : 12};
    }
    return metrics[index];
  }
  int WidthOf(const Cell& c, HDC dc) {
    if (c.object) return c.object->size.cx;
    if (c.ch == kBreak) return 0;
    const char16_t ch = Mask() ? Mask() : c.ch;
    const uint32_t index = c.format < formats.size() ? c.format : 0;
    // The format index sits above the 16 bits of the character, so equal characters of different
    // formats do not share a width. A masked text looks up the mask character at this point.
    const uint64_t key = (static_cast<uint64_t>(index) << 16) | ch;
    auto it = widths.find(key);
    if (it != widths.end()) return it->second;
    HGDIOBJ old = SelectObject(dc, FontOf(index));
    SIZE size{};
    GetTextExtentPoint32W(dc, &ch, 1, &size);
    SelectObject(dc, old);
    widths[key] = size.cx;
    return size.cx;
  }

  int Available() const {
    RECT rc = ClientRect();
    return std::max(1, static_cast<int>(rc.right) - kMarginLeft - kMarginRight);
  }
  RECT ClientRect() const {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return rc;
  }

  // Rebuilds the lines when something marked them as due, otherwise returns at once, so callers
  // may ask freely. Each round of the outer loop makes one line: it takes cells until a break, the
  // end of the text or, in a multi-line control, the right edge, then works out the height from
  // the cells it kept.
  void Layout() {
    if (!layout_due) return;
    layout_due = false;
    lines.clear();
    HDC dc = CreateCompatibleDC(nullptr);
    const bool wrap = Multi();
    const int avail = Available();
    int y = 0;
    int i = 0;
    const int n = Len();
    const Metrics base = MetricsOf(0, dc);
    for (;;) {
      Line line;
      line.start = i;
      line.y = y;
      line.x.push_back(0);
      int x = 0;
      int ascent = 0, descent = 0;
      int last_space = -1;
      while (i < n && cells[static_cast<size_t>(i)].ch != kBreak) {
        const Cell& c = cells[static_cast<size_t>(i)];
        const int w = WidthOf(c, dc);
        // The first cell of a line is taken even when it is too wide, or the loop would never get
        // past it.
        if (wrap && x + w > avail && i > line.start) {
          if (last_space >= line.start && last_space + 1 < i) {
            // With 50 pixels and cells 10 wide, "aaa bbb" overflows at cell 5; the last space is
            // cell 3, so the line ends at 4 and "bbb" starts the next one. The x values are cut
            // back to match. Without a space the line breaks right before the cell that does not
            // fit.
            i = last_space + 1;  // break after the last space of the line
            line.x.resize(static_cast<size_t>(i - line.start + 1));
          }
          break;
        }
        if (c.object) {
          ascent = std::max(ascent, static_cast<int>(c.object->size.cy));
        } else {
          const Metrics m = MetricsOf(c.format, dc);
          ascent = std::max(ascent, m.ascent);
          descent = std::max(descent, m.height - m.ascent);
        }
        if (c.ch == u' ') last_space = i;
        x += w;
        line.x.push_back(x);
        ++i;
      }
      line.end = i;
      // Recompute the height over the cells kept (a wrap may have given some back).
      ascent = 0;
      descent = 0;
      for (int k = line.start; k < line.end; ++k) {
        const Cell& c = cells[static_cast<size_t>(k)];
        if (c.object) {
          ascent = std::max(ascent, static_cast<int>(c.object->size.cy));
        } else {
          const Metrics m = MetricsOf(c.format, dc);
          ascent = std::max(ascent, m.ascent);
          descent = std::max(descent, m.height - m.ascent);
        }
      }
      if (line.end == line.start) {
        // An empty line is as high as its break's font, or at the end of the text as the font of
        // the cell before it, so the caret has a sensible height there.
        const uint32_t f = line.start < n ? cells[static_cast<size_t>(line.start)].format
                                          : (line.start > 0 ? cells[static_cast<size_t>(line.start - 1)].format : 0);
        const Metrics m = MetricsOf(f, dc);
        ascent = m.ascent;
        descent = m.height - m.ascent;
      }
      // A line of objects only has no descent of its own; it gets the default font's, which leaves
      // some room below the baseline.
      if (descent == 0) descent = base.height - base.ascent;
      line.ascent = ascent;
      line.height = ascent + descent;
      const bool paragraph_end = i < n && cells[static_cast<size_t>(i)].ch == kBreak;
      line.next = paragraph_end ? i + 1 : i;
      y += line.height;
      lines.push_back(std::move(line));
      if (paragraph_end) {
        i = i + 1;
        continue;
      }
      if (i >= n) break;
    }
    content_height = y;
    DeleteDC(dc);
  }

  int LineOfCp(int cp) {
    Layout();
    for (size_t k = 0; k < lines.size(); ++k)
      if (cp >= lines[k].start && cp < lines[k].next) return static_cast<int>(k);
    return static_cast<int>(lines.size()) - 1;
  }
  POINT PosOfCp(int cp) {
    const int k = LineOfCp(cp);
    const Line& l = lines[static_cast<size_t>(k)];
    const int offset = std::clamp(cp, l.start, l.end) - l.start;
    return POINT{kMarginLeft - scroll_x + l.x[static_cast<size_t>(offset)], l.y - scroll_y};
  }
  // Takes the nearest line for points above or below the text, then the nearest cell edge: with
  // edges 0, 7 and 15, x 10 is closest to 7 and gives the second position. On a tie the earlier
  // edge stays.
  int CpFromPoint(int px, int py) {
    Layout();
    const int y = py + scroll_y;
    size_t k = 0;
    while (k + 1 < lines.size() && y >= lines[k].y + lines[k].height) ++k;
    const Line& l = lines[k];
    const int x = px - kMarginLeft + scroll_x;
    int best = l.start, best_dist = 1 << 30;
    for (int i = l.start; i <= l.end; ++i) {
      const int d = std::abs(l.x[static_cast<size_t>(i - l.start)] - x);
      if (d < best_dist) {
        best_dist = d;
        best = i;
      }
    }
    // A wrapped line's end is the next line's start: stay on this line.
    if (best == l.end && l.next == l.end && l.end > l.start && k + 1 < lines.size()) best = l.end - 1;
    return best;
  }

  void UpdateScrollBar() {
    if (!Multi() || !(Style() & WS_VSCROLL)) return;
    const RECT rc = ClientRect();
    // Windows lets the thumb go up to max - page + 1: with 300 pixels of text in 100 pixels of
    // window that is 299 - 100 + 1 = 200, the same limit that ClampScroll applies.
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0,
                  std::max(0, content_height - 1), static_cast<UINT>(std::max<LONG>(0, rc.bottom)),
                  scroll_y, 0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
  }
  void ClampScroll() {
    const RECT rc = ClientRect();
    scroll_y = Clamp(scroll_y, 0, std::max(0, content_height - static_cast<int>(rc.bottom)));
  }
  // Scrolls so the caret shows and moves the system caret there.
  void ShowCaretPos() {
    Layout();
    const RECT rc = ClientRect();
    const int k = LineOfCp(caret);
    const Line& l = lines[static_cast<size_t>(k)];
    if (Multi()) {
      // Scrolls just as far as needed: a line above the view goes to its top, one below it to its
      // bottom, and one in view moves nothing.
      if (l.y < scroll_y) scroll_y = l.y;
      else if (l.y + l.height > scroll_y + rc.bottom) scroll_y = l.y + l.height - rc.bottom;
      ClampScroll();
      scroll_x = 0;
    } else {
      const int offset = std::clamp(caret, l.start, l.end) - l.start;
      const int abs_x = l.x[static_cast<size_t>(offset)];
      const int visible = Available();
      // A single-line control scrolls sideways instead, again only until the caret is inside the
      // visible width.
      if (abs_x < scroll_x) scroll_x = abs_x;
      else if (abs_x > scroll_x + visible) scroll_x = abs_x - visible;
    }
    UpdateScrollBar();
    // The system caret is shared, so it is moved only while this control owns it.
    if (CaretOwner() == hwnd) {
      const POINT p = PosOfCp(caret);
      SetCaretPos(p.x, p.y);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
  }

  void Notify(UINT code) { CommandParent(hwnd, code); }
  // EN_UPDATE / EN_CHANGE as the event mask asks; false when the control went away.
  bool Changed() {
    layout_due = true;
    ShowCaretPos();
    // The parent may destroy the control while it handles a notification, and that deletes this
    // object. The handle is therefore copied and tested before a member is read again; after a
    // false result the caller must not touch the control.
    HWND self = hwnd;
    if (event_mask & ENM_UPDATE) Notify(EN_UPDATE);
    if (!IsWindow(self)) return false;
    if (event_mask & ENM_CHANGE) Notify(EN_CHANGE);
    return IsWindow(self);
  }

  // A format chosen for the next text comes first, then that of the cell before the position, so
  // typing goes on in the same look. At the start of the text the cell after it decides, and an
  // empty text uses the default.
  uint32_t InsertionFormat(int at) const {
    if (pending_format >= 0 && pending_format < static_cast<int>(formats.size()))
      return static_cast<uint32_t>(pending_format);
    if (at > 0 && at <= Len()) return cells[static_cast<size_t>(at - 1)].format;
    if (at < Len()) return cells[static_cast<size_t>(at)].format;
    return 0;
  }
  // Plain text as cells: every kind of line break becomes one "\r" (a single-line control
  // keeps the first line only); stray object characters and NULs are dropped.
  std::vector<Cell> CellsOf(const std::u16string& text, uint32_t format) const {
    std::vector<Cell> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      char16_t ch = text[i];
      if (ch == u'\r' || ch == u'\n') {
        if (!Multi()) break;
        // "a\r\nb\nc" becomes five cells with a break after a and after b; the pair counts once
        // because its second half is skipped here.
        if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        ch = kBreak;
      } else if (ch == 0 || ch == kObjectChar) {
        continue;
      }
      out.push_back(Cell{ch, format, nullptr});
    }
    return out;
  }

  // Replaces [lo, hi) with the cells. `limited`: the text limit applies (typing, pasting,
  // EM_REPLACESEL, objects). Returns how many cells went in, -1 when the control went away.
  int Replace(int lo, int hi, std::vector<Cell> insert, bool limited) {
    lo = Clamp(lo, 0, Len());
    hi = Clamp(hi, lo, Len());
    if (limited) {
      // The cells being replaced make room: with a limit of 10, 8 cells and 3 of them selected, 10
      // - (8 - 3) = 5 may go in. The result is negative when the limit was lowered under the
      // present length, hence the signed type.
      const long long room = static_cast<long long>(limit) - (Len() - (hi - lo));
      if (static_cast<long long>(insert.size()) > room) {
        size_t keep = room > 0 ? static_cast<size_t>(room) : 0;
        if (keep > 0 && keep < insert.size() && insert[keep - 1].ch >= 0xD800 && insert[keep - 1].ch <= 0xDBFF)
          --keep;  // never split a surrogate pair
        insert.resize(keep);
        HWND self = hwnd;
        Notify(EN_MAXTEXT);
        if (!IsWindow(self)) return -1;
      }
    }
    // Nothing to remove and nothing to insert: no notification is sent and the modified flag stays
    // as it was.
    if (insert.empty() && lo == hi) return 0;
    const int n = static_cast<int>(insert.size());
    cells.erase(cells.begin() + lo, cells.begin() + hi);
    cells.insert(cells.begin() + lo, std::make_move_iterator(insert.begin()),
                 std::make_move_iterator(insert.end()));
    // Both ends of the selection land after the new cells, and the format waiting for the next
    // text is used up. A caller that wants another caret position has to set it afterwards, as
    // PasteArrived does.
    anchor = caret = lo + n;
    pending_format = -1;
    modified = true;
    // On false this object is already deleted, so StartAnimation below must not run.
    if (!Changed()) return -1;
    StartAnimation();
    return n;
  }
  // Does nothing when the selection is empty. It does not look at the read-only style; that is up
  // to the caller.
  void DeleteSelection() { Replace(SelMin(), SelMax(), {}, false); }

  // Without `crlf` and with `objects` the result has one character for each cell, so its length
  // matches positions in the control; EM_GETTEXTRANGE and EM_GETSELTEXT use it that way. The
  // clipboard gets "\r\n" and no object characters.
  std::u16string PlainText(int lo, int hi, bool crlf, bool objects) const {
    std::u16string out;
    for (int i = Clamp(lo, 0, Len()); i < Clamp(hi, 0, Len()); ++i) {
      const Cell& c = cells[static_cast<size_t>(i)];
      if (c.ch == kBreak && crlf) out += u"\r\n";
      else if (c.object && !objects) continue;
      else out += c.ch;
    }
    return out;
  }

  // The range (0, -1) selects everything with the caret at the end. A start beyond the end is kept
  // as it is, which puts the caret in front of the anchor.
  void SetSelection(LONG start, LONG end) {
    const int n = Len();
    anchor = start < 0 ? n : std::min<int>(static_cast<int>(start), n);
    caret = end < 0 ? n : std::min<int>(static_cast<int>(end), n);
    if (start < 0) anchor = caret;  // (-1, x): no selection, caret at x (the end for -1)
    pending_format = -1;
    ShowCaretPos();
  }
  void MoveCaret(int to, bool extend) {
    caret = Clamp(to, 0, Len());
    if (!extend) anchor = caret;
    pending_format = -1;
    ShowCaretPos();
  }
  // Steps over both halves of a surrogate pair, so neither the caret nor a deletion can split the
  // character; StepRight mirrors it.
  int StepLeft(int i) const {
    if (i <= 0) return 0;
    if (i >= 2 && cells[static_cast<size_t>(i - 1)].ch >= 0xDC00 && cells[static_cast<size_t>(i - 1)].ch <= 0xDFFF &&
        cells[static_cast<size_t>(i - 2)].ch >= 0xD800 && cells[static_cast<size_t>(i - 2)].ch <= 0xDBFF)
      return i - 2;
    return i - 1;
  }
  int StepRight(int i) const {
    if (i >= Len()) return Len();
    if (i + 1 < Len() && cells[static_cast<size_t>(i)].ch >= 0xD800 && cells[static_cast<size_t>(i)].ch <= 0xDBFF)
      return i + 2;
    return i + 1;
  }

  // ---- character formats ----
  static bool Merge(Format* f, const CHARFORMATW* cf) {
    // The size must be checked before other fields are read. On failure `f` is untouched, which
    // SetCharFormat uses to test a request on a probe.
    if (!cf || cf->cbSize < sizeof(CHARFORMATW)) return false;
    const DWORD m = cf->dwMask;
    constexpr DWORD kBits[] = {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT, CFM_PROTECTED, CFM_LINK};
    // These mask bits have the same values as their effect bits, so one bit both selects and sets.
    // Effects the mask does not name stay as they are.
    for (DWORD bit : kBits)
      if (m & bit) f->effects = (f->effects & ~bit) | (cf->dwEffects & bit);
    if (m & CFM_BOLD) f->weight = (cf->dwEffects & CFE_BOLD) ? 700 : 400;
    // Only the longer structure has a weight. It is applied after the bold bit and overrides it:
    // bold together with weight 300 ends as 300 with the bold effect cleared. A weight of 0 means
    // 400.
    if ((m & CFM_WEIGHT) && cf->cbSize >= sizeof(CHARFORMAT2W)) {
      const WORD w = static_cast<const CHARFORMAT2W*>(cf)->wWeight;
      f->weight = w ? w : 400;
      f->effects = f->weight >= 700 ? (f->effects | CFE_BOLD) : (f->effects & ~CFE_BOLD);
    }
    if (m & CFM_COLOR) {
      if (cf->dwEffects & CFE_AUTOCOLOR) {
        f->effects |= CFE_AUTOCOLOR;
      } else {
        f->effects &= ~CFE_AUTOCOLOR;
        f->color = cf->crTextColor;
      }
    }
    if ((m & CFM_SIZE) && cf->yHeight > 0) f->height = cf->yHeight;
    if (m & CFM_FACE) {
      // The name need not be terminated: reading stops at the last place but one of the array.
      size_t n = 0;
      while (n < LF_FACESIZE - 1 && cf->szFaceName[n]) ++n;
      f->face.assign(cf->szFaceName, n);
      f->pitch = cf->bPitchAndFamily;
    }
    if (m & CFM_CHARSET) f->charset = cf->bCharSet;
    return true;
  }
  static void Fill(const Format& f, CHARFORMATW* out, DWORD mask) {
    const bool two = out->cbSize >= sizeof(CHARFORMAT2W);
    // A caller with the short structure must not be told that a weight was filled in.
    out->dwMask = mask & (two ? 0xFFFFFFFFu : ~CFM_WEIGHT);
    out->dwEffects = f.effects;
    out->yHeight = f.height;
    out->yOffset = 0;
    out->crTextColor = f.color;
    out->bCharSet = f.charset;
    out->bPitchAndFamily = f.pitch;
    std::fill(std::begin(out->szFaceName), std::end(out->szFaceName), 0);
    std::copy_n(f.face.data(), std::min<size_t>(f.face.size(), LF_FACESIZE - 1), out->szFaceName);
    if (two) static_cast<CHARFORMAT2W*>(out)->wWeight = f.weight;
  }
  static constexpr DWORD kAllMask = CFM_EFFECTS | CFM_SIZE | CFM_FACE | CFM_CHARSET | CFM_WEIGHT;

  LRESULT SetCharFormat(WPARAM which, const CHARFORMATW* cf) {
    Format probe;
    // A request that cannot be read is refused here, before the default format, a cell or the
    // pending format is changed.
    if (!Merge(&probe, cf)) return FALSE;
    if (which & SCF_ALL) {
      Merge(&formats[0], cf);
      // Cells of format 0 follow the default just changed. The others have a format of their own,
      // and each needs the change merged into it.
      for (Cell& c : cells)
        if (c.format != 0) {
          Format f = formats[c.format];
          Merge(&f, cf);
          c.format = Intern(f);
        }
    } else if (which & (SCF_SELECTION | SCF_WORD)) {
      if (SelMin() == SelMax()) {
        // With nothing selected no cell changes: the format waits in pending_format and is dropped
        // when the caret moves before anything is typed.
        Format f = formats[InsertionFormat(caret)];
        Merge(&f, cf);
        pending_format = static_cast<int>(Intern(f));
      } else {
        for (int i = SelMin(); i < SelMax(); ++i) {
          Cell& c = cells[static_cast<size_t>(i)];
          Format f = formats[c.format];
          Merge(&f, cf);
          c.format = Intern(f);
        }
      }
    } else {
      Merge(&formats[0], cf);
    }
    FormatsChanged();
    ShowCaretPos();
    return TRUE;
  }
  LRESULT GetCharFormat(WPARAM which, CHARFORMATW* out) {
    if (!out || out->cbSize < sizeof(CHARFORMATW)) return 0;
    if (!(which & SCF_SELECTION)) {
      Fill(formats[0], out, kAllMask);
      return static_cast<LRESULT>(out->dwMask);
    }
    if (SelMin() == SelMax()) {
      Fill(formats[InsertionFormat(caret)], out, kAllMask);
      return static_cast<LRESULT>(out->dwMask);
    }
    const Format& first = formats[cells[static_cast<size_t>(SelMin())].format];
    // Starts with every attribute and takes away those on which the selection differs. For one
    // bold and one plain character CFM_BOLD is missing from the mask, while the values filled in
    // are those of the first cell.
    DWORD mask = kAllMask;
    for (int i = SelMin() + 1; i < SelMax(); ++i) {
      const Format& f = formats[cells[static_cast<size_t>(i)].format];
      constexpr DWORD kBits[] = {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT, CFM_PROTECTED, CFM_LINK};
      for (DWORD bit : kBits)
        if ((f.effects & bit) != (first.effects & bit)) mask &= ~bit;
      // Two automatic colours are equal whatever colour value is stored beside them.
      if ((f.effects & CFE_AUTOCOLOR) != (first.effects & CFE_AUTOCOLOR) ||
          (!(f.effects & CFE_AUTOCOLOR) && f.color != first.color))
        mask &= ~CFM_COLOR;
      if (f.height != first.height) mask &= ~CFM_SIZE;
      if (f.face != first.face) mask &= ~CFM_FACE;
      if (f.charset != first.charset) mask &= ~CFM_CHARSET;
      if (f.weight != first.weight) mask &= ~CFM_WEIGHT;
    }
    Fill(first, out, mask);
    return static_cast<LRESULT>(out->dwMask);
  }
  void DefaultFromFont(HFONT font) {
    LOGFONTW lf{};
    if (!font || !GetObjectW(font, sizeof(lf), &lf)) return;
    Format& f = formats[0];
    // The way back from FontOf: -12 pixels give 180 twips, and a height of 0 is taken as 12
    // pixels.
    f.height = std::max<LONG>(1, std::abs(lf.lfHeight ? lf.lfHeight : 12) * 15);
    f.weight = static_cast<WORD>(lf.lfWeight ? lf.lfWeight : 400);
    f.effects = (f.effects & CFE_AUTOCOLOR) | (f.weight >= 700 ? CFE_BOLD : 0) | (lf.lfItalic ? CFE_ITALIC : 0) |
                (lf.lfUnderline ? CFE_UNDERLINE : 0) | (lf.lfStrikeOut ? CFE_STRIKEOUT : 0);
    size_t n = 0;
    while (n < LF_FACESIZE - 1 && lf.lfFaceName[n]) ++n;
    f.face.assign(lf.lfFaceName, n);
    f.charset = lf.lfCharSet;
    f.pitch = lf.lfPitchAndFamily;
    FormatsChanged();
  }

  // ---- objects ----
  int ObjectCount() const {
    return static_cast<int>(std::count_if(cells.begin(), cells.end(), [](const Cell& c) { return c.object != nullptr; }));
  }
  // Sets the timer for the object that changes soonest. It is set again after each tick and each
  // change of the text, because the objects may then give other times. The wait is kept between 20
  // and 1000 ms, so one of 5000 ms just causes some extra repaints, and with no time above 0 the
  // timer stops.
  void StartAnimation() {
    UINT soonest = 0;
    for (const Cell& c : cells)
      if (c.object) {
        const UINT ms = c.object->object->NextChangeMs();
        if (ms > 0 && (soonest == 0 || ms < soonest)) soonest = ms;
      }
    if (soonest > 0) SetTimer(hwnd, kAnimationTimer, std::clamp<UINT>(soonest, 20, 1000), nullptr);
    else KillTimer(hwnd, kAnimationTimer);
  }

  // ---- clipboard ----
  void Copy() {
    // A masked text never reaches the clipboard.
    if (Mask() || SelMin() == SelMax()) return;
    SetClipboardText(hwnd, PlainText(SelMin(), SelMax(), true, false));
  }
  // What the text may still take in place of the selection.
  size_t Room() const {
    const long long room = static_cast<long long>(limit) - (Len() - (SelMax() - SelMin()));
    return room > 0 ? static_cast<size_t>(room) : 0;
  }
  // Pastes the clipboard's text, no more of it than the control can take (EN_PASTETOOLARGE when
  // some was left out). Another program's text is asked for and goes in when it comes, where
  // the paste was made, before whatever was typed meanwhile; the wait never holds the thread.
  void Paste() {
    if (ReadOnly()) return;
    using platform::wnd::DesktopText;
    std::u16string text;
    DesktopText desktop = DesktopText::kNone;
    const size_t room = Room();
    // Asks for one character more than fits: with room for 5, a text of 5 comes back whole, while
    // one that comes back with 6 shows that something has to be cut.
    if (GetClipboardText(hwnd, &text, &desktop, room + 1)) {
      const bool cut = text.size() > room;
      const HWND self = hwnd;
      Replace(SelMin(), SelMax(), CellsOf(text, InsertionFormat(SelMin())), true);
      if (cut && IsWindow(self)) Notify(EN_PASTETOOLARGE);
      return;
    }
    if (desktop == DesktopText::kElsewhere) {
      if (paste_pending) return;  // the paste before it is still coming
      DeleteSelection();
      paste_at = caret;
      // The answer comes later as WM_DESKTOP_PASTE. The selection is deleted now, so that whatever
      // is typed meanwhile does not replace it.
      paste_pending = platform::wnd::RequestDesktopClipboardText(hwnd, Room());
      if (!paste_pending) Notify(EN_PASTEUNREADABLE);
      return;
    }
    if (desktop == DesktopText::kUnreadable) Notify(EN_PASTEUNREADABLE);
    if (desktop == DesktopText::kNotText) Notify(EN_PASTENOTTEXT);
  }
  void PasteArrived(const platform::wnd::DesktopPaste& paste) {
    using platform::wnd::DesktopText;
    // An answer nobody waits for is dropped. The flag is cleared before any notification, so the
    // parent can start a new paste from its handler.
    if (!paste_pending) return;
    paste_pending = false;
    if (paste.result == DesktopText::kNotText) {
      Notify(EN_PASTENOTTEXT);
      return;
    }
    if (paste.result != DesktopText::kText) {
      Notify(paste.no_answer ? EN_PASTENOANSWER : EN_PASTEUNREADABLE);
      return;
    }
    if (ReadOnly()) return;
    // Keys typed since went in at the caret: the text goes before them, and the caret and the
    // selection stay with what was typed.
    const int at = Clamp(paste_at, 0, Len());
    const int old_anchor = anchor, old_caret = caret;
    const long long room = static_cast<long long>(limit) - Len();
    const bool cut = paste.cut || static_cast<long long>(paste.text.size()) > room;
    const HWND self = hwnd;
    const int n = Replace(at, at, CellsOf(paste.text, InsertionFormat(at)), true);
    if (n < 0 || !IsWindow(self)) return;
    // Replace left the caret behind the new text. With the paste at 3 and two characters typed
    // since, the caret was at 5; four cells arriving move it to 9, and positions before the paste
    // stay put.
    anchor = old_anchor >= at ? old_anchor + n : old_anchor;
    caret = old_caret >= at ? old_caret + n : old_caret;
    if (cut) Notify(EN_PASTETOOLARGE);
  }

  void Paint(HDC dc);
};

// Null before WM_NCCREATE and after WM_NCDESTROY.
RichEdit* StateOf(HWND hwnd) { return static_cast<RichEdit*>(ControlState(hwnd)); }

// The control's embedding interface and the client site it gives its objects. It outlives the
// control when someone holds a reference; it is inert once the control is gone.
class RichOle final : public IRichEditOle, public IOleClientSite {
 public:
  // The reference count starts at 1, and that reference belongs to the control. `edit` is a plain
  // pointer, which the control clears through Detach before it is deleted.
  explicit RichOle(RichEdit* edit) : edit_(edit) {}
  void Detach() { edit_ = nullptr; }

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown is answered through IRichEditOle each time, since COM compares that pointer to tell
    // whether two interfaces belong to one object.
    if (iid == IID_IUnknown || iid == IID_IRichEditOle) *out = static_cast<IRichEditOle*>(this);
    else if (iid == IID_IOleClientSite) *out = static_cast<IOleClientSite*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  HRESULT ShowObject() override {
    if (edit_) InvalidateRect(edit_->hwnd, nullptr, FALSE);
    return edit_ ? S_OK : E_FAIL;
  }

  HRESULT GetClientSite(IOleClientSite** site) override {
    if (!site) return E_POINTER;
    *site = nullptr;
    if (!edit_) return E_FAIL;
    *site = static_cast<IOleClientSite*>(this);
    AddRef();
    return S_OK;
  }
  LONG GetObjectCount() override { return edit_ ? edit_->ObjectCount() : 0; }
  HRESULT GetObject(LONG index, REOBJECT* out, DWORD flags) override {
    if (!out) return E_INVALIDARG;
    if (!edit_) return E_FAIL;
    LONG k = 0;
    for (int i = 0; i < edit_->Len(); ++i) {
      const Cell& c = edit_->cells[static_cast<size_t>(i)];
      if (!c.object) continue;
      // `index` counts objects and not cells: in "a", object, "b", object the index 1 finds the
      // cell at position 3. An index without an object ends in E_INVALIDARG.
      if (k++ != index) continue;
      out->cp = i;
      out->clsid = c.object->clsid;
      out->dwFlags = c.object->flags;
      out->dwUser = c.object->user;
      out->dvaspect = c.object->aspect;
      out->sizel = c.object->size;
      out->pstg = nullptr;
      out->poleobj = nullptr;
      out->polesite = nullptr;
      if (flags & REO_GETOBJ_POLEOBJ) {
        out->poleobj = c.object->object;
        // The caller gets a reference of its own and has to release it, likewise for the site.
        out->poleobj->AddRef();
      }
      if (flags & REO_GETOBJ_POLESITE) GetClientSite(&out->polesite);
      return S_OK;
    }
    return E_INVALIDARG;
  }
  HRESULT InsertObject(REOBJECT* in) override {
    if (!in || !in->poleobj) return E_INVALIDARG;
    if (!edit_) return E_FAIL;
    auto embedded = std::make_shared<Embedded>();
    embedded->object = in->poleobj;
    embedded->object->AddRef();
    embedded->clsid = in->clsid;
    embedded->flags = in->dwFlags;
    embedded->user = in->dwUser;
    embedded->aspect = in->dvaspect;
    embedded->size = in->sizel;
    // Without a usable size from the caller the object is asked, and 16 by 16 is the last resort,
    // so the layout has a width to work with.
    if (embedded->size.cx <= 0 || embedded->size.cy <= 0) {
      SIZE size{};
      if (FAILED(in->poleobj->GetExtent(&size))) size = SIZE{16, 16};
      embedded->size = size;
    }
    in->poleobj->SetClientSite(in->polesite ? in->polesite : static_cast<IOleClientSite*>(this));
    RichEdit* e = edit_;
    int lo = e->SelMin(), hi = e->SelMax();
    if (in->cp != REO_CP_SELECTION) lo = hi = Clamp(static_cast<int>(in->cp), 0, e->Len());
    std::vector<Cell> cells{Cell{kObjectChar, e->InsertionFormat(lo), embedded}};
    const int inserted = e->Replace(lo, hi, std::move(cells), true);
    // Anything but 1 means the object is not in the text, either because the limit left no room or
    // because the control went away. Members must not be used after Replace, as this object may be
    // gone as well.
    return inserted == 1 ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::atomic<ULONG> refs_{1};
  RichEdit* edit_;
};

void RichEdit::Paint(HDC dc) {
  Layout();
  const RECT rc = ClientRect();
  const bool enabled = IsWindowEnabled(hwnd);
  if (!(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TRANSPARENT)) {
    HBRUSH bg = CreateSolidBrush(bk_system ? GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE) : bk);
    FillRect(dc, &rc, bg);
    DeleteObject(bg);
  }
  SetBkMode(dc, TRANSPARENT);
  // The selection is painted only with the focus or the ES_NOHIDESEL style, and never while hidden
  // by EM_HIDESELECTION.
  const bool show_sel = !hide_selection && (GetFocus() == hwnd || (Style() & ES_NOHIDESEL)) && SelMin() != SelMax();
  const int lo = SelMin(), hi = SelMax();
  const WCHAR mask = Mask();
  HBRUSH highlight = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
  for (const Line& l : lines) {
    const int top = l.y - scroll_y;
    // Lines are ordered from top to bottom, so the first one below the window ends the work; those
    // above it are passed over.
    if (top >= rc.bottom) break;
    if (top + l.height <= 0) continue;
    const int baseline = top + l.ascent;
    const int x0 = kMarginLeft - scroll_x;
    int i = l.start;
    while (i < l.end) {
      const Cell& c = cells[static_cast<size_t>(i)];
      const bool sel = show_sel && i >= lo && i < hi;
      const int left = x0 + l.x[static_cast<size_t>(i - l.start)];
      if (c.object) {
        const int right = x0 + l.x[static_cast<size_t>(i - l.start + 1)];
        const int h = c.object->size.cy;
        // An object normally stands on the baseline like a letter; with REO_BELOWBASELINE it
        // reaches down to the bottom of the line.
        const int bottom = (c.object->flags & REO_BELOWBASELINE) ? top + l.height : baseline;
        if (sel) {
          RECT s{left, top, right, top + l.height};
          FillRect(dc, &s, highlight);
        }
        c.object->object->Draw(dc, RECT{left, bottom - h, right, bottom});
        ++i;
        continue;
      }
      // A run: cells of one format and one selection state.
      int j = i + 1;
      while (j < l.end && !cells[static_cast<size_t>(j)].object && cells[static_cast<size_t>(j)].format == c.format &&
             (show_sel && j >= lo && j < hi) == sel)
        ++j;
      // The edges come from the layout, so the background and the start of the next run fit the
      // caret positions.
      const int right = x0 + l.x[static_cast<size_t>(j - l.start)];
      if (sel) {
        RECT s{left, top, right, top + l.height};
        FillRect(dc, &s, highlight);
      }
      const Format& f = formats[c.format < formats.size() ? c.format : 0];
      COLORREF colour = (f.effects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT) : f.color;
      if (sel) colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
      // Comes last, so a disabled control is grey even where it is selected.
      if (!enabled) colour = GetSysColor(COLOR_GRAYTEXT);
      SetTextColor(dc, colour);
      HGDIOBJ old = SelectObject(dc, FontOf(c.format));
      std::u16string run;
      for (int k = i; k < j; ++k) run += mask ? mask : cells[static_cast<size_t>(k)].ch;
      const Metrics m = MetricsOf(c.format, dc);
      // Each run is lowered to the common baseline: in a line of ascent 20, a font of ascent 12
      // starts 8 pixels below the line's top.
      TextOutW(dc, left, baseline - m.ascent, run.data(), static_cast<int>(run.size()));
      SelectObject(dc, old);
      i = j;
    }
  }
  DeleteObject(highlight);
  // Drawn at the end, so that the text just painted does not cover it.
  if (CaretOwner() == hwnd && CaretShown()) {
    POINT p{};
    GetCaretPos(&p);
    const SIZE size = CaretSize();
    RECT bar{p.x, p.y, p.x + size.cx, p.y + size.cy};
    HBRUSH caret_brush = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
    FillRect(dc, &bar, caret_brush);
    DeleteObject(caret_brush);
  }
}

void OnChar(RichEdit* e, WCHAR ch) {
  switch (ch) {
    case 1:  // Ctrl+A
      e->anchor = 0;
      e->MoveCaret(e->Len(), true);
      return;
    case 3:  // Ctrl+C
      e->Copy();
      return;
    case 22:  // Ctrl+V
      e->Paste();
      return;
    case 24:  // Ctrl+X
      // Copy refuses a masked text, so cutting one would delete it without a copy.
      if (!e->ReadOnly() && !e->Mask()) {
        e->Copy();
        e->DeleteSelection();
      }
      return;
    default: break;
  }
  if (e->ReadOnly()) return;
  if (ch == u'\b') {
    // Backspace selects the character before the caret, both halves of a pair, and deletes it like
    // any selection. At the start of the text nothing gets selected and nothing happens.
    if (e->SelMin() == e->SelMax()) e->anchor = e->StepLeft(e->caret);
    e->DeleteSelection();
    return;
  }
  if (ch == u'\r' || ch == u'\n') {
    if (e->Multi())
      e->Replace(e->SelMin(), e->SelMax(), {Cell{kBreak, e->InsertionFormat(e->SelMin()), nullptr}}, true);
    return;
  }
  if (ch == u'\t') {
    // Tab is text in a multi-line control only; other control characters are not inserted at all.
    if (!e->Multi()) return;
  } else if (ch < 0x20 || ch == 0x7F || ch == kObjectChar) {
    return;
  }
  e->Replace(e->SelMin(), e->SelMax(), {Cell{ch, e->InsertionFormat(e->SelMin()), nullptr}}, true);
}

// True when the key was used; other keys go on to the default procedure.
bool OnKeyDown(RichEdit* e, UINT vk) {
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const int line = e->LineOfCp(e->caret);
  const Line& l = e->lines[static_cast<size_t>(line)];
  switch (vk) {
    case VK_LEFT:
      // Without Shift, an arrow first collapses the selection to the edge on its side and does not
      // step any further.
      if (!shift && e->SelMin() != e->SelMax()) e->MoveCaret(e->SelMin(), false);
      else e->MoveCaret(e->StepLeft(e->caret), shift);
      return true;
    case VK_RIGHT:
      if (!shift && e->SelMin() != e->SelMax()) e->MoveCaret(e->SelMax(), false);
      else e->MoveCaret(e->StepRight(e->caret), shift);
      return true;
    case VK_HOME: e->MoveCaret(l.start, shift); return true;
    case VK_END: e->MoveCaret(l.end, shift); return true;
    case VK_UP:
    case VK_DOWN: {
      const int target = line + (vk == VK_UP ? -1 : 1);
      if (target < 0 || target >= static_cast<int>(e->lines.size())) return true;
      const POINT p = e->PosOfCp(e->caret);
      const Line& t = e->lines[static_cast<size_t>(target)];
      // Looks for the position in the target line nearest to the caret's present x. The column is
      // not remembered, so passing through a short line moves the caret left for good.
      e->MoveCaret(e->CpFromPoint(p.x, t.y - e->scroll_y), shift);
      return true;
    }
    case VK_DELETE:
      if (e->ReadOnly()) return true;
      if (e->SelMin() == e->SelMax()) e->anchor = e->StepRight(e->caret);
      e->DeleteSelection();
      return true;
    default: return false;
  }
}

// `room` includes the terminator: a text of 10 with room for 5 copies 4 characters and returns 4.
LRESULT CopyOut(const std::u16string& text, size_t room, LPWSTR out) {
  if (!out || room == 0) return 0;
  const size_t n = std::min(text.size(), room - 1);
  std::copy_n(text.data(), n, out);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

// Creates the state in WM_NCCREATE and deletes it in WM_NCDESTROY; messages outside that span get
// the default handling. A call that reaches the parent or moves the focus can destroy the control,
// so `e` must be fetched again before it is used after one.
LRESULT RichEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  RichEdit* e = StateOf(h);
  if (msg == WM_NCCREATE) {
    e = new RichEdit;
    // Set before CellsOf runs, which asks the window's style whether breaks are allowed. The
    // creation text does not go through Replace, so no notification is sent and the text is not
    // marked as modified.
    e->hwnd = h;
    e->ole = new RichOle(e);
    SetControlState(h, e);
    LOGFONTW lf{};
    if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf)) {
      e->DefaultFromFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    }
    if (auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp); cs && cs->lpszName)
      e->cells = e->CellsOf(cs->lpszName, 0);
    return DefWindowProcW(h, msg, wp, lp);
  }
  if (!e) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_NCDESTROY:
      if (CaretOwner() == h) DestroyCaret();
      KillTimer(h, kAnimationTimer);
      // The state is detached before it is deleted, so messages that still arrive find none. The
      // interface is told as well, because another holder can keep it alive past the Release.
      SetControlState(h, nullptr);
      e->ole->Detach();
      e->ole->Release();
      delete e;
      return DefWindowProcW(h, msg, wp, lp);
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (e->Multi()) {
        const MSG* m = reinterpret_cast<const MSG*>(lp);
        const bool enter = m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN;
        const bool esc = m && m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE;
        // Escape, and Enter without ES_WANTRETURN, are left to the dialog, so that its cancel and
        // default buttons still work from inside the text.
        if (!esc && (!enter || (e->Style() & ES_WANTRETURN))) code |= DLGC_WANTALLKEYS;
      }
      return code;
    }
    case WM_SETTEXT: {
      // The text limit does not apply here. The new text follows the default format, and an
      // earlier modified state is cleared before the parent is notified.
      e->cells = e->CellsOf(lp ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : std::u16string(), 0);
      e->anchor = e->caret = 0;
      e->scroll_x = e->scroll_y = 0;
      e->pending_format = -1;
      e->modified = false;
      e->Changed();
      // The parent may have destroyed the control while handling the notification.
      if (IsWindow(h) && (e = StateOf(h))) e->StartAnimation();
      return TRUE;
    }
    case WM_GETTEXT: return CopyOut(e->PlainText(0, e->Len(), true, true), static_cast<size_t>(wp), reinterpret_cast<LPWSTR>(lp));
    // Counts a break as two characters, to match what WM_GETTEXT copies.
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(e->PlainText(0, e->Len(), true, true).size());
    case WM_CHAR: OnChar(e, static_cast<WCHAR>(wp)); return 0;
    case WM_KEYDOWN:
      if (OnKeyDown(e, static_cast<UINT>(wp))) return 0;
      break;
    case WM_SETFOCUS: {
      e->Layout();
      const int line = e->LineOfCp(e->caret);
      // The caret gets the height of its line. ShowCaretPos has to come after this, as it moves
      // only a caret the control owns.
      CreateCaret(h, nullptr, 1, e->lines[static_cast<size_t>(line)].height);
      e->ShowCaretPos();
      ShowCaret(h);
      e->Notify(EN_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS:
      if (CaretOwner() == h) DestroyCaret();
      InvalidateRect(h, nullptr, FALSE);
      e->Notify(EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != h) SetFocus(h);
      // Moving the focus runs other windows' code, which may have destroyed this control.
      if (!(e = StateOf(h))) return 0;
      const int i = e->CpFromPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      if (msg == WM_LBUTTONDBLCLK) {
        // Widens from the click to the nearest cells at or below a space: in "ab cd" a double
        // click at 4 selects 3 to 5.
        int a = i, b = i;
        while (a > 0 && e->cells[static_cast<size_t>(a - 1)].ch > u' ') --a;
        while (b < e->Len() && e->cells[static_cast<size_t>(b)].ch > u' ') ++b;
        e->anchor = a;
        e->MoveCaret(b, true);
        return 0;
      }
      e->MoveCaret(i, (wp & MK_SHIFT) != 0);
      e->selecting = true;
      SetCapture(h);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (e->selecting && GetCapture() == h) e->MoveCaret(e->CpFromPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)), true);
      return 0;
    case WM_LBUTTONUP:
      if (e->selecting) {
        e->selecting = false;
        if (GetCapture() == h) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED: e->selecting = false; return 0;
    case WM_SETFONT:
      DefWindowProcW(h, msg, wp, lp);
      // Changes the default format only, so text with a format of its own keeps it.
      e->DefaultFromFont(reinterpret_cast<HFONT>(wp));
      e->ShowCaretPos();
      return 0;
    case WM_SIZE:
    case WM_STYLECHANGED:
      e->layout_due = true;
      // Only lines that scroll need laying out at once, for their scroll range. A single-line
      // control is laid out when it is next painted or asked where a character is: one sized as
      // it is made, before its font is given, would otherwise measure the default font for a
      // layout nobody sees (a font match over every installed font).
      if (e->Multi() || msg == WM_STYLECHANGED) {
        e->Layout();
        e->ClampScroll();
        e->UpdateScrollBar();
      }
      InvalidateRect(h, nullptr, FALSE);
      return DefWindowProcW(h, msg, wp, lp);
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_TIMER:
      if (wp == kAnimationTimer) {
        InvalidateRect(h, nullptr, FALSE);
        // Asks the objects again, as the next change may be due after a different time.
        e->StartAnimation();
        return 0;
      }
      break;
    case WM_VSCROLL: {
      if (!e->Multi()) return 0;
      e->Layout();
      const RECT rc = e->ClientRect();
      const int step = e->lines.empty() ? 16 : std::max(1, e->lines[0].height);
      switch (LOWORD(wp)) {
        case SB_LINEUP: e->scroll_y -= step; break;
        case SB_LINEDOWN: e->scroll_y += step; break;
        case SB_PAGEUP: e->scroll_y -= rc.bottom; break;
        case SB_PAGEDOWN: e->scroll_y += rc.bottom; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: e->scroll_y = HIWORD(wp); break;
        case SB_TOP: e->scroll_y = 0; break;
        // Beyond the last valid position on purpose; ClampScroll below brings it back into range.
        case SB_BOTTOM: e->scroll_y = e->content_height; break;
        default: break;
      }
      e->ClampScroll();
      e->UpdateScrollBar();
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      if (!e->Multi()) return 0;
      e->Layout();
      const int step = e->lines.empty() ? 16 : std::max(1, e->lines[0].height);
      // One wheel step moves three lines: a delta of 120 with lines of 16 pixels scrolls up by 48.
      e->scroll_y -= GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA * 3 * step;
      e->ClampScroll();
      e->UpdateScrollBar();
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // A DC passed in wp is painted into directly; the caller owns it, so BeginPaint and EndPaint
      // are both left out.
      HDC dc = wp ? reinterpret_cast<HDC>(wp) : BeginPaint(h, &ps);
      if (dc) e->Paint(dc);
      if (!wp) EndPaint(h, &ps);
      return 0;
    }
    case WM_COPY: e->Copy(); return 0;
    case WM_CUT:
      if (!e->ReadOnly() && !e->Mask()) {
        e->Copy();
        e->DeleteSelection();
      }
      return 0;
    case WM_PASTE: e->Paste(); return 0;
    case platform::wnd::WM_DESKTOP_PASTE:
      e->PasteArrived(platform::wnd::DesktopPasteOf(lp));
      // The message's data is freed here whether or not the paste was still wanted. `e` is not
      // used after PasteArrived, which may have ended the control.
      platform::wnd::FreeDesktopPaste(lp);
      return 0;
    case WM_CLEAR:
      if (!e->ReadOnly()) e->DeleteSelection();
      return 0;
    case EM_CANPASTE: return !e->ReadOnly() && IsClipboardFormatAvailable(CF_UNICODETEXT);
    case EM_GETSEL: {
      const DWORD lo = static_cast<DWORD>(e->SelMin()), hi = static_cast<DWORD>(e->SelMax());
      if (wp) *reinterpret_cast<DWORD*>(wp) = lo;
      if (lp) *reinterpret_cast<DWORD*>(lp) = hi;
      // The packed result has 16 bits for each end, so a larger position gives -1; the two
      // pointers receive the full values.
      return (lo > 0xFFFF || hi > 0xFFFF) ? -1 : static_cast<LRESULT>(MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)));
    }
    case EM_SETSEL:
      e->SetSelection(static_cast<LONG>(static_cast<intptr_t>(wp)), static_cast<LONG>(lp));
      return 0;
    case EM_EXGETSEL:
      if (auto* r = reinterpret_cast<CHARRANGE*>(lp)) *r = CHARRANGE{e->SelMin(), e->SelMax()};
      return 0;
    case EM_EXSETSEL:
      if (auto* r = reinterpret_cast<const CHARRANGE*>(lp)) e->SetSelection(r->cpMin, r->cpMax);
      return e->SelMax();
    case EM_REPLACESEL:
      e->Replace(e->SelMin(), e->SelMax(),
                 e->CellsOf(lp ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : std::u16string(),
                            e->InsertionFormat(e->SelMin())),
                 true);
      return 0;
    // Zero stands for kZeroLimit and not for "no text"; larger values are capped at 0x7FFFFFFE.
    case EM_LIMITTEXT: e->limit = wp ? static_cast<LONG>(std::min<WPARAM>(wp, 0x7FFFFFFE)) : kZeroLimit; return 0;
    case EM_EXLIMITTEXT: e->limit = lp > 0 ? static_cast<LONG>(std::min<LPARAM>(lp, 0x7FFFFFFE)) : kZeroLimit; return 0;
    case EM_GETLIMITTEXT: return e->limit;
    case EM_GETTEXTRANGE: {
      auto* tr = reinterpret_cast<TEXTRANGEW*>(lp);
      if (!tr || !tr->lpstrText) return 0;
      const int lo = Clamp(static_cast<int>(tr->chrg.cpMin), 0, e->Len());
      // A negative end means the end of the text. The caller's buffer needs one character for each
      // cell of the range plus the terminator, as no size is passed.
      const int hi = tr->chrg.cpMax < 0 ? e->Len() : Clamp(static_cast<int>(tr->chrg.cpMax), lo, e->Len());
      const std::u16string text = e->PlainText(lo, hi, false, true);
      std::copy(text.begin(), text.end(), tr->lpstrText);
      tr->lpstrText[text.size()] = 0;
      return static_cast<LRESULT>(text.size());
    }
    case EM_GETSELTEXT: {
      auto* out = reinterpret_cast<LPWSTR>(lp);
      if (!out) return 0;
      const std::u16string text = e->PlainText(e->SelMin(), e->SelMax(), false, true);
      std::copy(text.begin(), text.end(), out);
      out[text.size()] = 0;
      return static_cast<LRESULT>(text.size());
    }
    case EM_SETCHARFORMAT: return e->SetCharFormat(wp, reinterpret_cast<const CHARFORMATW*>(lp));
    case EM_GETCHARFORMAT: return e->GetCharFormat(wp, reinterpret_cast<CHARFORMATW*>(lp));
    case EM_SETEVENTMASK: {
      const DWORD old = e->event_mask;
      e->event_mask = static_cast<DWORD>(lp);
      return old;
    }
    case EM_GETEVENTMASK: return e->event_mask;
    case EM_SETBKGNDCOLOR: {
      const COLORREF old = e->bk_system ? GetSysColor(COLOR_WINDOW) : e->bk;
      // A non-zero wp goes back to the system colour; the colour in lp is then stored but not
      // used.
      e->bk_system = wp != 0;
      e->bk = static_cast<COLORREF>(lp);
      InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case EM_HIDESELECTION:
      e->hide_selection = wp != 0;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case EM_GETOLEINTERFACE: {
      auto** out = reinterpret_cast<IRichEditOle**>(lp);
      if (!out) return FALSE;
      *out = e->ole;
      // The caller owns this reference and has to release it, possibly after the control is gone.
      e->ole->AddRef();
      return TRUE;
    }
    case EM_GETMODIFY: return e->modified;
    case EM_SETMODIFY: e->modified = wp != 0; return 0;
    case EM_SETREADONLY: {
      const DWORD style = e->Style();
      SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(wp ? (style | ES_READONLY) : (style & ~ES_READONLY)));
      return TRUE;
    }
    // The mask character has other widths than the text, so the layout is due again.
    case EM_SETPASSWORDCHAR: e->password = static_cast<WCHAR>(wp); e->FormatsChanged(); return 0;
    case EM_GETPASSWORDCHAR: return e->Mask();
    case EM_GETLINECOUNT: e->Layout(); return static_cast<LRESULT>(e->lines.size());
    case EM_LINEINDEX: {
      e->Layout();
      int line = static_cast<int>(static_cast<intptr_t>(wp));
      // A negative index asks for the line with the caret; an index past the last line gives -1.
      if (line < 0) line = e->LineOfCp(e->caret);
      return line < static_cast<int>(e->lines.size()) ? e->lines[static_cast<size_t>(line)].start : -1;
    }
    case EM_LINELENGTH: {
      int cp = static_cast<int>(static_cast<intptr_t>(wp));
      if (cp < 0) cp = e->caret;
      // The argument is a character position and not a line number; the result leaves out the
      // paragraph break.
      const Line& l = e->lines[static_cast<size_t>(e->LineOfCp(std::min(cp, e->Len())))];
      return l.end - l.start;
    }
    case EM_LINEFROMCHAR: {
      int cp = static_cast<int>(static_cast<intptr_t>(wp));
      if (cp < 0) cp = e->SelMin();
      return e->LineOfCp(std::min(cp, e->Len()));
    }
    case EM_EXLINEFROMCHAR: {
      int cp = static_cast<int>(lp);
      if (cp < 0) cp = e->SelMin();
      return e->LineOfCp(std::min(cp, e->Len()));
    }
    case EM_GETFIRSTVISIBLELINE: {
      e->Layout();
      for (size_t k = 0; k < e->lines.size(); ++k)
        if (e->lines[k].y + e->lines[k].height > e->scroll_y) return static_cast<LRESULT>(k);
      return 0;
    }
    case EM_SCROLLCARET: e->ShowCaretPos(); return TRUE;
    case EM_POSFROMCHAR: {
      auto* out = reinterpret_cast<POINT*>(wp);
      const int cp = static_cast<int>(lp);
      if (!out || cp < 0 || cp > e->Len()) return 0;
      *out = e->PosOfCp(cp);
      return 0;
    }
    case EM_CHARFROMPOS: {
      auto* p = reinterpret_cast<const POINT*>(lp);
      return p ? e->CpFromPoint(p->x, p->y) : 0;
    }
    case EM_GETRECT:
      if (auto* out = reinterpret_cast<RECT*>(lp)) {
        *out = e->ClientRect();
        out->left += kMarginLeft;
        out->right -= kMarginRight;
      }
      return 0;
    default: break;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

void RegisterAll() { RegisterRichEditClass(); }
// InitCommonControls covers the rich edit in every program that links this file.
const bool kRegistrarAdded = (AddControlRegistrar(&RegisterAll), true);

}  // namespace

bool RegisterRichEditClass() {
  (void)kRegistrarAdded;
  // The picture class is registered along with the edit class, so a program that asks for one has
  // both.
  RegisterFacePictureClass();
  return RegisterComplexClass(RICHEDIT_CLASSW, RichEditProc, CS_DBLCLKS);
}

}  // namespace platform::ctl
