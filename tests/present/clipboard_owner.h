// Another program holding the X clipboard, played by a thread of the test on a connection of
// its own: it hands its text over in pieces (INCR, as X programs hand large texts over), never
// answers at all, or holds something that is no text (it refuses every conversion to text).
// Include it after everything else: the X11 headers define macros (None, Bool, Status...) that
// nothing before them may see.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

namespace plinovo_test {

class ClipboardOwner {
 public:
  enum Way { kHandsOver, kNeverAnswers, kHoldsNoText };

  ClipboardOwner(const std::string& display_name, std::string text, Way way)
      : text_(std::move(text)), way_(way) {
    display_ = XOpenDisplay(display_name.c_str());
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    incr_ = XInternAtom(display_, "INCR", False);
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XSync(display_, False);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ClipboardOwner() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  ::Window window() const { return window_; }
  bool finished() const { return finished_; }

 private:
  static constexpr size_t kPiece = 64 * 1024;

  void Serve() {
    ::Window requestor = 0;
    Atom property = 0;
    size_t sent = 0;
    bool sending = false;
    while (!stop_) {
      if (XPending(display_) == 0) {
        pollfd wait{ConnectionNumber(display_), POLLIN, 0};
        poll(&wait, 1, 20);
        continue;
      }
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == SelectionRequest && way_ != kNeverAnswers) {
        const XSelectionRequestEvent& request = e.xselectionrequest;
        XSelectionEvent notice{};
        notice.type = SelectionNotify;
        notice.requestor = request.requestor;
        notice.selection = request.selection;
        notice.target = request.target;
        notice.time = request.time;
        notice.property = None;  // refused
        if (request.target == utf8_ && way_ == kHandsOver) {
          requestor = request.requestor;
          property = request.property;
          // Told of the requestor's deletes, which ask for the next piece.
          XSelectInput(display_, requestor, PropertyChangeMask);
          const long size = static_cast<long>(text_.size());
          XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&size), 1);
          notice.property = property;
          sent = 0;
          sending = true;
        }
        XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&notice));
        XFlush(display_);
      } else if (e.type == PropertyNotify && sending && e.xproperty.window == requestor &&
                 e.xproperty.atom == property && e.xproperty.state == PropertyDelete) {
        const size_t n = std::min(kPiece, text_.size() - sent);
        XChangeProperty(display_, requestor, property, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text_.data() + sent),
                        static_cast<int>(n));
        XFlush(display_);
        sent += n;
        if (n == 0) {
          sending = false;
          finished_ = true;
        }
      }
    }
  }

  std::string text_;
  Way way_;
  Display* display_ = nullptr;
  ::Window window_ = 0;
  Atom clipboard_ = 0, utf8_ = 0, incr_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
};

}  // namespace plinovo_test
