#include "platform/present/sdl_clipboard.h"

#include <SDL.h>

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/present/x11_clipboard.h"
#include "platform/present/x11_connection.h"
#include "platform/wnd/desktop_clipboard.h"
#include "platform/wnd/message_loop.h"

namespace platform::present {
namespace {

void SetText(const std::u16string& text) {
  SDL_SetClipboardText(ClipboardTextForDesktop(text).c_str());
}

// A paste waits at most this long for another program to hand its text over.
constexpr int kPasteWaitMs = 3000;

// The Xlib Display of SDL's windows; null when none is shown or they are not on X11.
void* SdlX11Display() {
  SDL_Window* window = SDL_GetKeyboardFocus();
  if (window == nullptr) window = SDL_GetMouseFocus();
  void* display = nullptr;
  unsigned long xwindow = 0;
  return X11WindowOf(window, &display, &xwindow) ? display : nullptr;
}

platform::wnd::DesktopText GetText(std::u16string* text) {
  using platform::wnd::DesktopText;
  // On X11 another program's text is read by a request, never here: SDL's read would hold the
  // window thread for as long as the owner takes, give up on a large text and then empty the
  // person's clipboard.
  if (void* display = SdlX11Display()) {
    switch (FindX11ClipboardHolder(display)) {
      case X11ClipboardHolder::kNobody:
        return DesktopText::kNone;
      case X11ClipboardHolder::kElsewhere:
      case X11ClipboardHolder::kUnknown:
        return DesktopText::kElsewhere;
      case X11ClipboardHolder::kHere:
        break;
    }
  }
  if (!SDL_HasClipboardText()) return DesktopText::kNone;
  char* utf8 = SDL_GetClipboardText();
  if (!utf8) return DesktopText::kNone;
  *text = ClipboardTextFromDesktop(utf8);
  SDL_free(utf8);
  return DesktopText::kText;
}

// Whether a paste may find text: another program holds the clipboard (what it holds is known
// only by asking for it, which a paste does), or SDL holds a text.
bool MayHaveText() {
  if (void* display = SdlX11Display()) {
    switch (FindX11ClipboardHolder(display)) {
      case X11ClipboardHolder::kNobody:
        return false;
      case X11ClipboardHolder::kElsewhere:
        return true;
      case X11ClipboardHolder::kHere:
      case X11ClipboardHolder::kUnknown:
        break;
    }
  }
  return SDL_HasClipboardText() == SDL_TRUE;
}

// The reader of another program's text: one read at a time, on a thread of its own that posts
// its outcome to the window that asked. Taken by the UI thread only; the thread is joined before
// the next read starts and when the hooks go.
struct PasteReader {
  std::thread thread;
  std::atomic<bool> done{true};
  std::atomic<bool> stop{false};
};

PasteReader& ThePasteReader() {
  static auto* reader = new PasteReader;
  return *reader;
}

void Post(HWND reply, platform::wnd::DesktopPaste paste) {
  platform::wnd::PostDesktopPaste(reply, std::move(paste));
}

void ReadFor(HWND reply, size_t max_units, PasteReader* reader) {
  using platform::wnd::DesktopText;
  // A UTF-16 unit takes at most three bytes of UTF-8 (a pair of them, four).
  const size_t max_bytes = max_units * 3 + 4;
  std::string utf8;
  bool cut = false;
  platform::wnd::DesktopPaste paste;
  switch (ReadX11ClipboardText(max_bytes, kPasteWaitMs, reader->stop, &utf8, &cut)) {
    case X11ClipboardRead::kText:
      paste.result = DesktopText::kText;
      paste.text = ClipboardTextFromDesktop(utf8);
      utf8 = std::string();
      paste.cut = cut || paste.text.size() > max_units;
      if (paste.text.size() > max_units) {
        size_t keep = max_units;
        if (keep > 0 && paste.text[keep - 1] >= 0xD800 && paste.text[keep - 1] <= 0xDBFF) --keep;
        paste.text.resize(keep);
      }
      break;
    case X11ClipboardRead::kNotText:
      paste.result = DesktopText::kNotText;
      break;
    case X11ClipboardRead::kNoAnswer:
      paste.no_answer = true;
      break;
    case X11ClipboardRead::kNoOwner:
    case X11ClipboardRead::kOwnedHere:
    case X11ClipboardRead::kFailed:
      break;
  }
  // Done before the outcome is posted: the input may be pasted into again as soon as it has the
  // outcome, and a read still marked under way then would refuse that paste. The next read joins
  // this thread first, so this post still comes before that read's.
  reader->done = true;
  if (!reader->stop.load()) Post(reply, std::move(paste));
}

bool RequestText(HWND reply, size_t max_units) {
  PasteReader& reader = ThePasteReader();
  if (!reader.done.load()) return false;
  if (reader.thread.joinable()) reader.thread.join();
  reader.done = false;
  reader.stop = false;
  try {
    reader.thread = std::thread(ReadFor, reply, max_units, &reader);
  } catch (const std::system_error&) {
    reader.done = true;
    return false;
  }
  return true;
}

void StopReading() {
  PasteReader& reader = ThePasteReader();
  reader.stop = true;
  if (reader.thread.joinable()) reader.thread.join();
  reader.done = true;
}

}  // namespace

std::string ClipboardTextForDesktop(const std::u16string& text) {
  std::u16string lf;
  lf.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) lf += text[i];
  return Utf16ToUtf8(lf);
}

std::u16string ClipboardTextFromDesktop(const std::string& utf8) {
  const std::u16string text = Utf8ToUtf16(utf8);
  std::u16string crlf;
  crlf.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) crlf += u'\r';
    crlf += text[i];
  }
  return crlf;
}

void InstallSdlClipboard() {
  platform::wnd::DesktopClipboardHooks hooks;
  hooks.set_text = SetText;
  hooks.get_text = GetText;
  hooks.may_have_text = MayHaveText;
  hooks.request_text = RequestText;
  platform::wnd::SetDesktopClipboardHooks(hooks);
}

void RemoveSdlClipboard() {
  platform::wnd::SetDesktopClipboardHooks({});
  StopReading();
}

}  // namespace platform::present
