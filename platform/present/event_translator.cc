// SDL events to window-layer input.
#include "platform/present/event_translator.h"

#include <cmath>
#include <string_view>

#include "platform/base/codepage.h"
#include "platform/present/x11_connection.h"
#include "platform/wnd/wnd.h"

namespace platform::present {
namespace {

struct KeyEntry {
  SDL_Keycode key;
  UINT vk;
};

// Keys whose code is not a printable letter or digit.
constexpr KeyEntry kKeys[] = {
    {SDLK_BACKSPACE, 0x08},    {SDLK_TAB, 0x09},          {SDLK_RETURN, 0x0D},
    {SDLK_KP_ENTER, 0x0D},     {SDLK_LSHIFT, 0x10},       {SDLK_RSHIFT, 0x10},
    {SDLK_LCTRL, 0x11},        {SDLK_RCTRL, 0x11},        {SDLK_LALT, 0x12},
    {SDLK_RALT, 0x12},         {SDLK_PAUSE, 0x13},        {SDLK_CAPSLOCK, 0x14},
    {SDLK_ESCAPE, 0x1B},       {SDLK_SPACE, 0x20},        {SDLK_PAGEUP, 0x21},
    {SDLK_PAGEDOWN, 0x22},     {SDLK_END, 0x23},          {SDLK_HOME, 0x24},
    {SDLK_LEFT, 0x25},         {SDLK_UP, 0x26},           {SDLK_RIGHT, 0x27},
    {SDLK_DOWN, 0x28},         {SDLK_PRINTSCREEN, 0x2C},  {SDLK_INSERT, 0x2D},
    {SDLK_DELETE, 0x2E},       {SDLK_LGUI, 0x5B},         {SDLK_RGUI, 0x5C},
    {SDLK_APPLICATION, 0x5D},  {SDLK_KP_0, 0x60},         {SDLK_KP_1, 0x61},
    {SDLK_KP_2, 0x62},         {SDLK_KP_3, 0x63},         {SDLK_KP_4, 0x64},
    {SDLK_KP_5, 0x65},         {SDLK_KP_6, 0x66},         {SDLK_KP_7, 0x67},
    {SDLK_KP_8, 0x68},         {SDLK_KP_9, 0x69},         {SDLK_KP_MULTIPLY, 0x6A},
    {SDLK_KP_PLUS, 0x6B},      {SDLK_KP_MINUS, 0x6D},     {SDLK_KP_PERIOD, 0x6E},
    {SDLK_KP_DIVIDE, 0x6F},    {SDLK_F1, 0x70},           {SDLK_F2, 0x71},
    {SDLK_F3, 0x72},           {SDLK_F4, 0x73},           {SDLK_F5, 0x74},
    {SDLK_F6, 0x75},           {SDLK_F7, 0x76},           {SDLK_F8, 0x77},
    {SDLK_F9, 0x78},           {SDLK_F10, 0x79},          {SDLK_F11, 0x7A},
    {SDLK_F12, 0x7B},          {SDLK_NUMLOCKCLEAR, 0x90}, {SDLK_SCROLLLOCK, 0x91},
    {SDLK_SEMICOLON, 0xBA},    {SDLK_EQUALS, 0xBB},       {SDLK_COMMA, 0xBC},
    {SDLK_MINUS, 0xBD},        {SDLK_PERIOD, 0xBE},       {SDLK_SLASH, 0xBF},
    {SDLK_BACKQUOTE, 0xC0},    {SDLK_LEFTBRACKET, 0xDB},  {SDLK_BACKSLASH, 0xDC},
    {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
};

struct ButtonEntry {
  Uint8 button;
  UINT down;
  UINT up;
};

constexpr ButtonEntry kButtons[] = {
    {SDL_BUTTON_LEFT, WM_LBUTTONDOWN, WM_LBUTTONUP},
    {SDL_BUTTON_MIDDLE, WM_MBUTTONDOWN, WM_MBUTTONUP},
    {SDL_BUTTON_RIGHT, WM_RBUTTONDOWN, WM_RBUTTONUP},
};

POINT ToScreen(const TargetWindow& t, int x, int y) {
  return POINT{static_cast<LONG>(t.origin.x + x), static_cast<LONG>(t.origin.y + y)};
}

Injection WindowInjection(Injection::Kind kind, HWND hwnd) {
  Injection i;
  i.kind = kind;
  i.hwnd = hwnd;
  return i;
}

void TranslateWindowEvent(const SDL_WindowEvent& e, HWND hwnd, std::vector<Injection>& out) {
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      out.push_back(WindowInjection(Injection::kClose, hwnd));
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      out.push_back(WindowInjection(Injection::kActivate, hwnd));
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      out.push_back(WindowInjection(Injection::kDeactivate, hwnd));
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      out.push_back(WindowInjection(Injection::kMinimize, hwnd));
      break;
    case SDL_WINDOWEVENT_RESTORED:
      out.push_back(WindowInjection(Injection::kRestore, hwnd));
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      out.push_back(WindowInjection(Injection::kExpose, hwnd));
      break;
    case SDL_WINDOWEVENT_LEAVE:
      out.push_back(WindowInjection(Injection::kLeave, hwnd));
      break;
    default:
      break;  // the presenter reads moves by the desktop from the windows themselves
  }
}

}  // namespace

UINT VirtualKeyFromKeycode(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<UINT>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<UINT>('0' + (key - SDLK_0));
  for (const KeyEntry& e : kKeys)
    if (e.key == key) return e.vk;
  return 0;
}

bool KeyMakesChar(UINT vk, WCHAR ch) {
  if (vk >= 'A' && vk <= 'Z') return ch == vk || ch == vk + 32;
  if (vk >= '0' && vk <= '9') return ch == vk;
  return vk == VK_SPACE && ch == u' ';
}

bool EventTranslator::SecondPressOfDoubleClick(uint32_t window, Uint8 button, POINT pt,
                                               std::optional<uint32_t> display_ms) {
  const bool second = display_ms && last_press_.display_ms && last_press_.window == window &&
                      last_press_.button == button &&
                      ::WithinDoubleClick(*display_ms - *last_press_.display_ms,
                                                       last_press_.pt, pt);
  last_press_.window = window;
  last_press_.button = button;
  last_press_.pt = pt;
  last_press_.display_ms = second ? std::nullopt : display_ms;  // a third press starts over
  return second;
}

std::vector<Injection> EventTranslator::Translate(const SDL_Event& event,
                                                  const WindowLookup& lookup) {
  std::vector<Injection> out;
  TargetWindow target;
  auto ours = [&](uint32_t id) { return lookup && lookup(id, &target); };
  switch (event.type) {
    case SDL_MOUSEMOTION:
      if (ours(event.motion.windowID)) {
        Injection i;
        i.kind = Injection::kMouse;
        i.message = WM_MOUSEMOVE;
        i.pt = ToScreen(target, event.motion.x, event.motion.y);
        out.push_back(i);
      }
      break;
    case SDL_SYSWMEVENT: {
      uint32_t server_ms = 0;
      if (X11ButtonTime(event, &server_ms)) button_display_ms_ = server_ms;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const std::optional<uint32_t> display_ms = button_display_ms_;
      button_display_ms_.reset();
      if (!ours(event.button.windowID)) break;
      // The restore is posted, and posted messages come before input: the press lands on
      // the restored window. The second press of a double click restores nothing: the first
      // click may have minimised the window (a room opened from a link minimises the lobby).
      if (event.type == SDL_MOUSEBUTTONDOWN &&
          !SecondPressOfDoubleClick(event.button.windowID, event.button.button,
                                    POINT{event.button.x, event.button.y}, display_ms) &&
          target.iconic)
        out.push_back(WindowInjection(Injection::kRestore, target.hwnd));
      for (const ButtonEntry& b : kButtons) {
        if (b.button != event.button.button) continue;
        Injection i;
        i.kind = Injection::kMouse;
        i.message = event.type == SDL_MOUSEBUTTONDOWN ? b.down : b.up;
        i.pt = ToScreen(target, event.button.x, event.button.y);
        i.display_ms = display_ms;
        out.push_back(i);
      }
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (!ours(event.wheel.windowID)) break;
      // Smooth-scrolling devices report fractions of a notch; the client counts in 120ths.
      float notches = event.wheel.preciseY;
      if (notches == 0.0f) notches = static_cast<float>(event.wheel.y);
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      Injection i;
      i.kind = Injection::kWheel;
      i.delta = static_cast<int>(std::lround(notches * WHEEL_DELTA));
      i.pt = ToScreen(target, event.wheel.mouseX, event.wheel.mouseY);
      if (i.delta != 0) out.push_back(i);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      Injection i;
      i.kind = Injection::kKey;
      i.vk = VirtualKeyFromKeycode(event.key.keysym.sym);
      i.down = event.type == SDL_KEYDOWN;
      if (i.down) last_key_down_ = i.vk;
      if (i.vk) out.push_back(i);
      break;
    }
    case SDL_TEXTINPUT: {
      std::u16string text;
      if (!Utf8ToUtf16(std::string_view(event.text.text), text)) break;
      const bool from_key = text.size() == 1 && KeyMakesChar(last_key_down_, text[0]);
      last_key_down_ = 0;
      if (from_key) break;
      for (char16_t c : text) {
        Injection i;
        i.kind = Injection::kChar;
        i.ch = c;
        out.push_back(i);
      }
      break;
    }
    case SDL_WINDOWEVENT:
      if (ours(event.window.windowID)) TranslateWindowEvent(event.window, target.hwnd, out);
      break;
    default:
      break;
  }
  return out;
}

void Apply(const Injection& in) {
  switch (in.kind) {
    case Injection::kMouse:
      platform::wnd::InjectMouse(in.pt.x, in.pt.y, in.message, 0, in.display_ms);
      break;
    case Injection::kWheel:
      platform::wnd::InjectWheel(in.pt.x, in.pt.y, in.delta);
      break;
    case Injection::kKey:
      platform::wnd::InjectKey(in.vk, in.down);
      break;
    case Injection::kChar:
      platform::wnd::InjectChar(in.ch);
      break;
    case Injection::kActivate: {
      if (!IsWindow(in.hwnd) || !IsWindowVisible(in.hwnd)) break;
      HWND target = in.hwnd;
      if (!IsWindowEnabled(target))
        if (HWND popup = GetWindow(target, GW_ENABLEDPOPUP)) target = popup;
      if (GetWindowLongW(target, GWL_EXSTYLE) & WS_EX_NOACTIVATE) break;
      if (GetActiveWindow() != target) SetActiveWindow(target);
      break;
    }
    case Injection::kDeactivate:
      if (in.hwnd && GetActiveWindow() == in.hwnd) SetActiveWindow(nullptr);
      break;
    case Injection::kClose: {
      // The window manager's close (its button, Alt+F4) is the system menu's Close: the window
      // asks what its own close button asks, and only the default handling makes WM_CLOSE of
      // it. A window disabled under a modal dialog takes no input; the dialog, which is the
      // active one there, gets it.
      if (!IsWindow(in.hwnd)) break;
      HWND target = in.hwnd;
      if (!IsWindowEnabled(target)) target = GetWindow(target, GW_ENABLEDPOPUP);
      if (target) PostMessageW(target, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    }
    case Injection::kMinimize:
      // Only a window the program shows on its own: a window manager also minimises the windows
      // it keeps above another with that one, and reports a window the program hid while the
      // manager had it minimised; neither is for the program to minimise (which would show it).
      if (IsWindow(in.hwnd) && IsWindowVisible(in.hwnd) && !IsIconic(in.hwnd) &&
          !GetWindow(in.hwnd, GW_OWNER))
        PostMessageW(in.hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      break;
    case Injection::kRestore:
      if (IsWindow(in.hwnd) && IsWindowVisible(in.hwnd) && IsIconic(in.hwnd))
        PostMessageW(in.hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
      break;
    case Injection::kExpose:
      break;  // the presenter shows the pixels again
    case Injection::kLeave:
      // Hover effects end (WM_MOUSELEAVE) once the cursor is seen outside the window; while
      // the mouse is captured or dragging, SDL keeps reporting positions itself.
      if (!GetCapture() && !platform::wnd::CaptionDragActive())
        platform::wnd::InjectMouse(in.pt.x, in.pt.y, WM_MOUSEMOVE);
      break;
  }
}

}  // namespace platform::present
