// Turning SDL events into window-layer input, as a pure step and an applying step.
//
// EventTranslator looks only at the events and at where our windows are (the lookup), so it can
// be tested without a display; Apply hands the result to the window layer (injected mouse, keys and
// characters, activation, posted WM_CLOSE / WM_SYSCOMMAND). Mouse positions become screen
// coordinates: the SDL window's local position plus the screen origin the lookup gives for it.
//
// Keys and characters: a key press becomes WM_KEYDOWN (TranslateMessage then makes the WM_CHAR
// of letters, digits, space, Enter, Backspace, Tab and Esc); SDL text input delivers every
// other character (punctuation, Chinese committed by an input method) as WM_CHAR, UTF-16 code
// units, surrogate pairs as two messages. The one character TranslateMessage already makes from
// the key just pressed is dropped from the text that follows it, so nothing is typed twice; a
// keypad digit or an input method's text is kept.
//
// Threads: UI thread (Apply talks to the window layer).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/wnd/wnd_structs.h"

namespace platform::present {

struct Injection {
  enum Kind {
    kMouse,       // message (WM_MOUSEMOVE, WM_xBUTTONDOWN/UP) at pt
    kWheel,       // delta (WHEEL_DELTA units) at pt
    kKey,         // vk, down
    kChar,        // ch
    kActivate,    // hwnd got the keyboard focus from the desktop
    kDeactivate,  // hwnd lost it
    kClose,       // the desktop asks hwnd to close
    kMinimize,    // the desktop minimised hwnd
    kRestore,     // the desktop restored hwnd
    kExpose,      // hwnd's pixels must be shown again (nothing for the window layer)
    kLeave,       // the pointer left hwnd for the desktop; the presenter puts its desktop
                  // position in pt, where it becomes a mouse move unless the mouse is captured
  };
  Kind kind = kMouse;
  HWND hwnd = nullptr;
  POINT pt{};
  UINT message = 0;
  int delta = 0;
  UINT vk = 0;
  bool down = false;
  WCHAR ch = 0;
  // A button's press or release: the display server's own time of it, when it tells it.
  std::optional<uint32_t> display_ms;
  // kActivate, kDeactivate: the serial the display made the change at (0: not known).
  unsigned long serial = 0;

  bool operator==(const Injection& o) const {
    return kind == o.kind && hwnd == o.hwnd && pt.x == o.pt.x && pt.y == o.pt.y &&
           message == o.message && delta == o.delta && vk == o.vk && down == o.down && ch == o.ch;
  }
};

// Where an SDL window is: the top-level window it shows and its screen origin.
struct TargetWindow {
  HWND hwnd = nullptr;
  POINT origin{};
  // Minimised in the window layer, yet the desktop shows it (no window manager hid it): a
  // press on it restores it first, as a window manager's restore would.
  bool iconic = false;
};
// False for an SDL window that is not one of ours.
using WindowLookup = std::function<bool(uint32_t sdl_window_id, TargetWindow* out)>;

// Remembers only the last key press, to pair it with the text it produces.
class EventTranslator {
 public:
  std::vector<Injection> Translate(const SDL_Event& event, const WindowLookup& lookup);

 private:
  // Whether a press completes a double click with the last one, by the display's times.
  bool SecondPressOfDoubleClick(uint32_t window, Uint8 button, POINT pt,
                                std::optional<uint32_t> display_ms);

  UINT last_key_down_ = 0;
  std::optional<uint32_t> button_display_ms_;  // from the display's event before SDL's
  struct {
    uint32_t window = 0;
    Uint8 button = 0;
    POINT pt{};
    std::optional<uint32_t> display_ms;
  } last_press_;
};

// The Windows virtual key of an SDL key code; 0 for keys the client has no use for.
UINT VirtualKeyFromKeycode(SDL_Keycode key);

// True when TranslateMessage turns WM_KEYDOWN of `vk` into WM_CHAR `ch` by itself.
bool KeyMakesChar(UINT vk, WCHAR ch);

// Hands one injection to the window layer. Activation skips WS_EX_NOACTIVATE windows and
// goes to a disabled window's enabled popup (its modal dialog), as a click would.
void Apply(const Injection& injection);

}  // namespace platform::present
