// Borderless SDL windows showing the backing surfaces of our top-level windows.
#include "platform/present/sdl_windows.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/startup_trace.h"
#include "platform/gdi/surface.h"
#include "platform/present/desktop_focus.h"
#include "platform/present/desktop_shape.h"
#include "platform/present/desktop_stacking.h"
#include "platform/present/desktop_title.h"
#include "platform/present/upload_later.h"
#include "platform/present/x11_connection.h"
#include "platform/wnd/wnd.h"

namespace platform::present {
namespace {

int Width(const RECT& r) { return std::max<int>(1, r.right - r.left); }
int Height(const RECT& r) { return std::max<int>(1, r.bottom - r.top); }

struct StyleFlag {
  DWORD ex_style;
  Uint32 sdl_flag;
};

constexpr StyleFlag kStyleFlags[] = {
    {WS_EX_TOOLWINDOW, SDL_WINDOW_SKIP_TASKBAR},
    {WS_EX_TOPMOST, SDL_WINDOW_ALWAYS_ON_TOP},
};

// The step's rectangles inside a surface of width x height (all of it when the step names none).
std::vector<SDL_Rect> UploadRects(const PresentStep& step, int width, int height) {
  std::vector<SDL_Rect> rects;
  auto add = [&](const RECT& r) {
    SDL_Rect clipped{std::max<int>(0, r.left), std::max<int>(0, r.top), 0, 0};
    clipped.w = std::min<int>(r.right, width) - clipped.x;
    clipped.h = std::min<int>(r.bottom, height) - clipped.y;
    if (clipped.w > 0 && clipped.h > 0) rects.push_back(clipped);
  };
  if (step.rects.empty())
    add(RECT{0, 0, width, height});
  else
    for (const RECT& r : step.rects) add(r);
  return rects;
}

// Only what is sent is read: the parts of the window's picture put away elsewhere stay away.
void ReadyRects(const platform::gdi::Surface* surface, const std::vector<SDL_Rect>& rects) {
  for (const SDL_Rect& r : rects)
    platform::gdi::SurfacePixelsIn(surface, RECT{r.x, r.y, r.x + r.w, r.y + r.h}, nullptr, nullptr,
                                   nullptr);
}

// What a window that never takes the keyboard is, for the window manager: the controls' own
// kinds by their class (tips, a combo box's list, menus); any other (a notice, a tool strip)
// stays a normal window to it.
const char* ShowOnlyType(HWND hwnd) {
  struct Kind {
    std::u16string_view cls;
    const char* type;
  };
  static constexpr Kind kKinds[] = {
      {u"tooltips_class32", "TOOLTIP"},
      {u"ComboLBox", "COMBO"},
      {u"#PopupMenuWindow", "POPUP_MENU"},
  };
  WCHAR name[64] = {};
  const int length = GetClassNameW(hwnd, name, 64);
  const std::u16string_view cls(name, length > 0 ? static_cast<size_t>(length) : 0);
  for (const Kind& k : kKinds)
    if (k.cls == cls) return k.type;
  return nullptr;
}

}  // namespace

SdlWindows::~SdlWindows() { DestroyAll(); }

void SdlWindows::DestroyAll() {
  for (Leaving& l : leaving_) Destroy(l.destroyed);
  leaving_.clear();
  waiting_ = 0;
  wants_keyboard_ = nullptr;
  keyboard_asked_ = nullptr;
  choice_ = nullptr;
  for (auto& [hwnd, e] : by_hwnd_) Destroy(e);
  by_hwnd_.clear();
  by_id_.clear();
  by_x11_.clear();
  desktop_moved_.clear();
}

SDL_Window* SdlWindows::AnyWindow() const {
  for (const auto& [hwnd, e] : by_hwnd_)
    if (e.window) return e.window;
  return nullptr;
}

void SdlWindows::Destroy(Entry& e) {
  if (e.window) SDL_DestroyWindow(e.window);
  e = Entry{};
}

void SdlWindows::Create(const PresentStep& step) {
  Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
  for (const StyleFlag& f : kStyleFlags)
    if (step.ex_style & f.ex_style) flags |= f.sdl_flag;
  const std::string title = platform::Utf16ToUtf8(step.title);
  Entry e;
  e.window = SDL_CreateWindow(title.c_str(), step.rect.left, step.rect.top, Width(step.rect),
                              Height(step.rect), flags);
  if (!e.window) {
    std::fprintf(stderr, "present: cannot create a desktop window: %s\n", SDL_GetError());
    return;
  }
  // SDL may draw a window's surface through a renderer, and for that it replaces the desktop
  // window with a new one the first time the surface is asked for. Whatever was set on the
  // old one (its shape, opacity, owner) would be lost, so the surface is made now, before
  // anything is set.
  if (!SDL_GetWindowSurface(e.window))
    std::fprintf(stderr, "present: no pixels for a desktop window yet: %s\n", SDL_GetError());
  e.xwindow = shm_.Target(e.window);
  SetDesktopTitle(e.window, step.title);
  e.show_only = (step.ex_style & WS_EX_NOACTIVATE) != 0;
  if (e.show_only) MarkShowOnly(e.window, ShowOnlyType(step.hwnd));
  e.owner = step.owner;
  if (step.owner) {
    auto owner = by_hwnd_.find(step.owner);
    if (owner != by_hwnd_.end() && owner->second.window)
      SDL_SetWindowModalFor(e.window, owner->second.window);
  }
  // Windows it owns that the desktop showed before it (while it was hidden) are kept above it
  // from now on too.
  for (auto& [hwnd, owned] : by_hwnd_)
    if (owned.owner == step.hwnd && owned.window) SDL_SetWindowModalFor(owned.window, e.window);
  void* display = nullptr;
  if (X11WindowOf(e.window, &display, &e.x11)) by_x11_[e.x11] = step.hwnd;
  by_id_[SDL_GetWindowID(e.window)] = step.hwnd;
  by_hwnd_[step.hwnd] = e;
}

void SdlWindows::Upload(Entry& e, const PresentStep& step) {
  if (e.xwindow) {
    int width = 0, height = 0, stride = 0;
    if (!platform::gdi::SurfacePixelsIn(step.surface, RECT{}, &width, &height, &stride)) return;
    // The server cuts what lies outside the window while the window has not taken a new size.
    PutShared(e, step.surface, UploadRects(step, width, height));
    if (e.waiting.empty()) MarkPainted(e);
    return;
  }
  UploadThroughSdl(e, step);
  MarkPainted(e);
}

void SdlWindows::MarkPainted(Entry& e) {
  if (e.painted) return;
  e.painted = true;
  ++windows_painted_;
  if (windows_painted_ == 1) platform::base::StartupMark("first window painted");
  if (windows_painted_ == 2) platform::base::StartupMark("second window painted");
}

void SdlWindows::PutShared(Entry& e, const platform::gdi::Surface* surface,
                           std::vector<SDL_Rect> rects) {
  int width = 0, height = 0, stride = 0;
  const uint32_t* pixels =
      platform::gdi::SurfacePixelsIn(surface, RECT{}, &width, &height, &stride);
  if (!pixels) {
    if (!e.waiting.empty()) --waiting_;
    e.waiting.clear();
    return;
  }
  // What waited goes first, with this picture; what is drawn again goes once.
  if (!e.waiting.empty()) {
    --waiting_;
    std::vector<SDL_Rect> all = std::move(e.waiting);
    e.waiting.clear();
    ClipWaitingRects(&all, width, height);
    AddWaitingRects(&all, rects);
    rects = std::move(all);
  }
  // Copied as they are: parts of the picture put away are read from where they wait and stay
  // there, so a window sent whole (exposed, raised) does not take all its memory back.
  const auto copy = [surface](const SDL_Rect& r, char* to) {
    platform::gdi::CopySurfacePixels(surface, RECT{r.x, r.y, r.x + r.w, r.y + r.h}, to,
                                     static_cast<size_t>(r.w) * 4);
  };
  std::vector<SDL_Rect> later;
  const auto area = [](const std::vector<SDL_Rect>& all) {
    long long sum = 0;
    for (const SDL_Rect& r : all) sum += static_cast<long long>(r.w) * r.h;
    return sum;
  };
  switch (shm_.Put(e.xwindow, copy, rects, &later)) {
    case X11ShmUpload::PutResult::kQueued:
      if (!e.painted) platform::wnd::FirstPictureProgressed();
      return;
    case X11ShmUpload::PutResult::kLater:
      // A part went: the display is taking the first picture, slowly perhaps, and the idle work
      // it holds back waits on.
      if (!e.painted && area(later) < area(rects)) platform::wnd::FirstPictureProgressed();
      AddWaitingRects(&e.waiting, later);
      if (!e.waiting.empty()) ++waiting_;
      return;
    case X11ShmUpload::PutResult::kFailed:
      break;
  }
  e.xwindow = 0;
  PresentStep whole;
  whole.surface = surface;
  UploadThroughSdl(e, whole);
}

void SdlWindows::SendWaiting() {
  if (waiting_ == 0) return;
  for (auto& [hwnd, e] : by_hwnd_) {
    if (e.waiting.empty()) continue;
    // Only a shown window waits (a hidden one is sent whole when it shows again), and its
    // surface is the one its last upload read, or the one that replaced it.
    PutShared(e, platform::wnd::WindowSurface(hwnd), {});
    // No room for this one: none for the others either.
    if (!e.waiting.empty()) return;
    MarkPainted(e);
  }
}

bool SdlWindows::FirstPictureWaiting() const {
  if (waiting_ == 0) return false;
  for (const auto& [hwnd, e] : by_hwnd_)
    if (!e.painted && !e.waiting.empty()) return true;
  return false;
}

void SdlWindows::UploadThroughSdl(Entry& e, const PresentStep& step) {
  int width = 0, height = 0, stride = 0;
  uint32_t* pixels = const_cast<uint32_t*>(
      platform::gdi::SurfacePixelsIn(step.surface, RECT{}, &width, &height, &stride));
  if (!pixels) return;
  SDL_Surface* shown = SDL_GetWindowSurface(e.window);
  if (!shown) return;
  // The surface's words are 0xAARRGGBB, which is SDL's packed ARGB8888; the blit converts
  // to whatever the display wants.
  SDL_Surface* drawn = SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, stride,
                                                          SDL_PIXELFORMAT_ARGB8888);
  if (!drawn) return;
  SDL_SetSurfaceBlendMode(drawn, SDL_BLENDMODE_NONE);
  // While the desktop has not yet taken a new size, only the common part can be shown.
  const std::vector<SDL_Rect> rects =
      UploadRects(step, std::min(width, shown->w), std::min(height, shown->h));
  ReadyRects(step.surface, rects);
  for (SDL_Rect r : rects) {
    SDL_Rect to = r;
    SDL_BlitSurface(drawn, &r, shown, &to);
  }
  SDL_FreeSurface(drawn);
  if (!rects.empty())
    SDL_UpdateWindowSurfaceRects(e.window, rects.data(), static_cast<int>(rects.size()));
}

void SdlWindows::Follow(const PresentStep& step) {
  if (step.kind == PresentStep::kCreate) {
    if (!by_hwnd_.count(step.hwnd)) Create(step);
    return;
  }
  auto it = by_hwnd_.find(step.hwnd);
  if (it == by_hwnd_.end()) return;
  Entry& e = it->second;
  switch (step.kind) {
    case PresentStep::kCreate:
      break;
    case PresentStep::kDestroy: {
      ForgetHiding(step.hwnd);
      const bool holds_keyboard = LeavesTheKeyboardBehind(step.hwnd, e);
      if (!e.waiting.empty()) --waiting_;
      e.waiting.clear();
      by_id_.erase(SDL_GetWindowID(e.window));
      if (e.x11) by_x11_.erase(e.x11);
      if (wants_keyboard_ == step.hwnd) wants_keyboard_ = nullptr;
      if (keyboard_asked_ == step.hwnd) keyboard_asked_ = nullptr;
      if (choice_ == step.hwnd) choice_ = nullptr;
      if (holds_keyboard) {
        const unsigned long x11 = e.x11;
        leaving_.push_back(Leaving{std::move(e), nullptr, x11, SDL_GetTicks64() + kLeavingMs});
      } else {
        Destroy(e);
      }
      by_hwnd_.erase(it);
      break;
    }
    case PresentStep::kGeometry:
      SDL_SetWindowPosition(e.window, step.rect.left, step.rect.top);
      SDL_SetWindowSize(e.window, Width(step.rect), Height(step.rect));
      break;
    case PresentStep::kTitle:
      SDL_SetWindowTitle(e.window, platform::Utf16ToUtf8(step.title).c_str());
      SetDesktopTitle(e.window, step.title);
      break;
    case PresentStep::kUpload:
      Upload(e, step);
      break;
    case PresentStep::kShow: {
      ForgetHiding(step.hwnd);
      // The window manager focuses a window as it maps it only when it is the program's choice,
      // made for the user's last press; any other it leaves as it is.
      const HWND choice = GetActiveWindow();
      if (e.show_only || choice != step.hwnd)
        SetUserTime(e.window, 0);
      else
        SetUserTime(e.window, user_time_, user_time_ != 0);
      ShowOnDesktop(e.window, e.maximized);
      shown_at_press_ = user_time_;
      // Without a window manager the show gave this window the keyboard: the program's choice
      // asks for it back (a window the choice's request has yet to reach would lose it too).
      if (choice != step.hwnd && choice != nullptr && ShowingMovesTheKeyboard(e.window)) {
        const auto chosen = by_hwnd_.find(choice);
        if (chosen != by_hwnd_.end() && chosen->second.window && !chosen->second.show_only &&
            IsWindowVisible(choice)) {
          wants_keyboard_ = choice;
          AskForKeyboardAgain();
        }
      }
      break;
    }
    case PresentStep::kHide:
      // Shown whole when it shows again.
      if (!e.waiting.empty()) --waiting_;
      e.waiting.clear();
      if (LeavesTheKeyboardBehind(step.hwnd, e)) {
        ForgetHiding(step.hwnd);
        leaving_.push_back(Leaving{Entry{}, step.hwnd, e.x11, SDL_GetTicks64() + kLeavingMs});
      } else {
        HideFromDesktop(e.window);
      }
      if (wants_keyboard_ == step.hwnd) wants_keyboard_ = nullptr;
      if (keyboard_asked_ == step.hwnd) keyboard_asked_ = nullptr;
      break;
    case PresentStep::kMinimize:
      SDL_MinimizeWindow(e.window);
      break;
    case PresentStep::kRestore:
      RestoreOnDesktop(e.window, e.maximized);
      break;
    case PresentStep::kRaise:
      RaiseOnDesktop(e.window);
      break;
    case PresentStep::kFocus:
      // Without a window manager nobody else moves the keyboard to the window a click
      // activated; with one, a window just shown may not be viewable yet.
      if (e.show_only) break;
      wants_keyboard_ = step.hwnd;
      AskForKeyboardAgain();
      break;
    case PresentStep::kShape:
      Shape(e, step);
      break;
    case PresentStep::kOpacity:
      SDL_SetWindowOpacity(e.window, static_cast<float>(step.alpha) / 255.0f);
      break;
    case PresentStep::kOwner: {
      e.owner = step.owner;
      SetDesktopOwner(e.window, WindowOf(step.owner));
      break;
    }
    case PresentStep::kMaximized:
      e.maximized = step.maximized;
      // SDL fixes the size hints of a window it may not resize to each size it gives it, and a
      // window manager ends the maximised state of a window whose size is fixed: while
      // maximised the window is resizable for SDL, so the place that follows keeps the state.
      if (step.maximized) SDL_SetWindowResizable(e.window, SDL_TRUE);
      MaximizeOnDesktop(e.window, step.maximized);
      if (!step.maximized) SDL_SetWindowResizable(e.window, SDL_FALSE);
      break;
  }
}

bool SdlWindows::LeavesTheKeyboardBehind(HWND going, const Entry& e) const {
  if (!e.x11 || e.x11 != keyboard_x11_) return false;
  const HWND asked = wants_keyboard_ ? wants_keyboard_ : keyboard_asked_;
  return asked && asked != going && by_hwnd_.count(asked) != 0;
}

void SdlWindows::ForgetHiding(HWND hwnd) {
  leaving_.erase(std::remove_if(leaving_.begin(), leaving_.end(),
                                [hwnd](const Leaving& l) { return l.hidden == hwnd; }),
                 leaving_.end());
}

void SdlWindows::FinishLeaving() {
  if (leaving_.empty()) return;
  const uint64_t now = SDL_GetTicks64();
  std::vector<Leaving> still;
  for (Leaving& l : leaving_) {
    if (l.x11 == keyboard_x11_ && now < l.due_ms) {
      still.push_back(std::move(l));
      continue;
    }
    if (l.destroyed.window) {
      Destroy(l.destroyed);
    } else if (SDL_Window* window = WindowOf(l.hidden)) {
      HideFromDesktop(window);
    }
  }
  leaving_ = std::move(still);
}

uint32_t SdlWindows::MsUntilLeavingDue() const {
  if (leaving_.empty()) return UINT32_MAX;
  const uint64_t now = SDL_GetTicks64();
  uint64_t due = UINT64_MAX;
  for (const Leaving& l : leaving_) due = std::min(due, l.due_ms);
  return due <= now ? 0 : static_cast<uint32_t>(std::min<uint64_t>(due - now, UINT32_MAX));
}

void SdlWindows::AskForKeyboardAgain() {
  if (!wants_keyboard_) return;
  auto it = by_hwnd_.find(wants_keyboard_);
  unsigned long serial = 0;
  if (it == by_hwnd_.end() || !it->second.window) {
    wants_keyboard_ = nullptr;
  } else if (AskForKeyboard(it->second.window, user_time_, &serial,
                            shown_at_press_ == user_time_) == KeyboardRequest::kAsked) {
    keyboard_asked_ = wants_keyboard_;
    asked_serial_ = serial;
    wants_keyboard_ = nullptr;
  }
}

void SdlWindows::NoteProgramChoice(HWND active) {
  if (active == choice_) return;
  choice_ = active;
  choice_at_ = user_time_;
}

void SdlWindows::KeepProgramsChoice(HWND focused, HWND active) {
  if (!active || active == focused || !by_hwnd_.count(focused)) return;
  auto it = by_hwnd_.find(active);
  if (it == by_hwnd_.end() || !it->second.window || it->second.show_only) return;
  choice_ = active;
  choice_at_ = user_time_;
  wants_keyboard_ = active;
}

void SdlWindows::FollowDesktopsFocus(HWND active) {
  choice_ = active;
  choice_at_ = user_time_;
  if (wants_keyboard_ != active) keyboard_asked_ = active;
}

bool SdlWindows::ChoiceUntold() const {
  return choice_ && user_time_ == choice_at_ &&
         (wants_keyboard_ == choice_ || keyboard_asked_ != choice_);
}

bool SdlWindows::FocusCameBeforeTheChoice(HWND hwnd, bool gained, unsigned long serial) const {
  if (!choice_ || (hwnd == choice_) == gained) return false;
  if (ChoiceUntold()) return true;
  // Asked for: what the server did before it carried the request out is history. (Serials
  // count up from the connection's start; a notice without one is taken as it comes.)
  return keyboard_asked_ == choice_ && serial != 0 && serial < asked_serial_;
}

bool SdlWindows::TakesDesktopEvent(const SDL_Event& event) {
  unsigned long xwindow = 0, serial = 0;
  bool gained = false;
  if (X11FocusNotice(event, &xwindow, &gained, &serial)) {
    focus_notice_ = {xwindow, gained, serial};
    if (gained)
      keyboard_x11_ = xwindow;
    else if (keyboard_x11_ == xwindow)
      keyboard_x11_ = 0;
    return true;
  }
  if (event.type != SDL_WINDOWEVENT || (event.window.event != SDL_WINDOWEVENT_FOCUS_GAINED &&
                                        event.window.event != SDL_WINDOWEVENT_FOCUS_LOST))
    return true;
  gained = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
  const auto window = by_id_.find(event.window.windowID);
  if (window == by_id_.end()) return true;
  const HWND hwnd = window->second;
  // SDL makes its focus events of the display's, which come just before them.
  const auto entry = by_hwnd_.find(hwnd);
  serial = 0;
  if (entry != by_hwnd_.end() && focus_notice_.xwindow == entry->second.x11 &&
      focus_notice_.gained == gained)
    serial = focus_notice_.serial;
  focus_notice_ = {};
  taken_focus_serial_ = serial;
  if (!FocusCameBeforeTheChoice(hwnd, gained, serial)) return true;
  std::fprintf(stderr,
               "present: the desktop's focus change came before the program's latest choice; "
               "dropped\n");
  return false;
}

void SdlWindows::NoteDesktopEvent(const SDL_Event& event) {
  HWND hwnd = nullptr;
  unsigned long xwindow = 0;
  uint32_t pressed_at = 0;
  unsigned long pressed_in = 0;
  if (X11PressTime(event, &pressed_at, &pressed_in)) {
    user_time_ = pressed_at;
    // The window manager weighs the program's requests against the user's last press.
    auto it = by_x11_.find(pressed_in);
    if (it != by_x11_.end()) SetUserTime(WindowOf(it->second), pressed_at);
  }
  if (X11ConfigureNotice(event, &xwindow)) {
    auto it = by_x11_.find(xwindow);
    if (it != by_x11_.end()) hwnd = it->second;
  } else if (event.type == SDL_WINDOWEVENT &&
             (event.window.event == SDL_WINDOWEVENT_MOVED ||
              event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
    // Elsewhere than on X11 SDL's own notices are all there is.
    auto it = by_id_.find(event.window.windowID);
    auto entry = it == by_id_.end() ? by_hwnd_.end() : by_hwnd_.find(it->second);
    if (entry != by_hwnd_.end() && !entry->second.x11) hwnd = entry->first;
  }
  if (hwnd && std::find(desktop_moved_.begin(), desktop_moved_.end(), hwnd) == desktop_moved_.end())
    desktop_moved_.push_back(hwnd);
}

std::vector<SdlWindows::DesktopPlace> SdlWindows::TakeDesktopPlaces() {
  std::vector<DesktopPlace> places;
  for (HWND hwnd : desktop_moved_) {
    auto it = by_hwnd_.find(hwnd);
    if (it == by_hwnd_.end() || !it->second.window) continue;
    const Entry& e = it->second;
    int x = 0, y = 0, width = 0, height = 0;
    void* display = nullptr;
    unsigned long xwindow = 0;
    if (e.x11) {
      // What the server shows now, not what the event said: the events of a drag come late.
      if (!X11WindowOf(e.window, &display, &xwindow) ||
          !X11ShownPlace(display, xwindow, &x, &y, &width, &height))
        continue;
    } else {
      if (!(SDL_GetWindowFlags(e.window) & SDL_WINDOW_SHOWN)) continue;
      SDL_GetWindowPosition(e.window, &x, &y);
      SDL_GetWindowSize(e.window, &width, &height);
    }
    places.push_back(DesktopPlace{hwnd, RECT{x, y, x + width, y + height}});
  }
  desktop_moved_.clear();
  return places;
}

void SdlWindows::Shape(Entry& e, const PresentStep& step) {
  if (!step.shaped) {
    ApplyDesktopShape(e.window, nullptr);
    return;
  }
  std::vector<ShapeRect> rects;
  rects.reserve(step.shape.size());
  for (const RECT& r : step.shape)
    rects.push_back(ShapeRect{r.left, r.top, r.right - r.left, r.bottom - r.top});
  ApplyDesktopShape(e.window, &rects);
}

bool SdlWindows::Lookup(uint32_t sdl_window_id, TargetWindow* out) const {
  auto it = by_id_.find(sdl_window_id);
  if (it == by_id_.end()) return false;
  RECT r{};
  if (!GetWindowRect(it->second, &r)) return false;
  out->hwnd = it->second;
  out->origin = POINT{r.left, r.top};
  out->iconic = IsIconic(it->second) != 0;
  return true;
}

void SdlWindows::Flash(HWND hwnd, bool flash) {
  auto it = by_hwnd_.find(hwnd);
  if (it == by_hwnd_.end() || !it->second.window) return;
  SDL_FlashWindow(it->second.window, flash ? SDL_FLASH_BRIEFLY : SDL_FLASH_CANCEL);
}

}  // namespace platform::present
