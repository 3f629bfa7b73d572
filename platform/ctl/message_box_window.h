// A message box shown in a window of its own, for programs that present their windows on a
// desktop: install it with SetMessageBoxHook(RunMessageBoxWindow).
//
// The box is a modal dialog centred on its owner's top-level window (the screen without one):
// the caption, an icon for MB_ICON*, the text wrapped at a readable width, and the buttons of
// the box's type, right-aligned in a band at the bottom. The MB_DEFBUTTONn button is the
// default and has the focus: Enter clicks the focused button, Tab moves the focus, Escape and
// the caption's close box answer IDCANCEL where the box has Cancel, IDOK for a lone OK and
// nothing otherwise. The owner is disabled while the box runs. UI thread only.
#pragma once

#include <vector>

#include "platform/ctl/message_box.h"

namespace platform::ctl {

int RunMessageBoxWindow(const MessageBoxRequest& request);

// Where everything goes in the box's client area, for a text of `text_size` pixels (measured
// wrapped at kMessageBoxTextWidth).
struct MessageBoxLayout {
  struct Button {
    int id;
    CString label;
    RECT rect;
  };
  SIZE client{};
  RECT icon{};  // empty without an icon
  RECT text{};
  std::vector<Button> buttons;  // left to right
  size_t default_button = 0;
};
constexpr int kMessageBoxTextWidth = 400;
MessageBoxLayout LayOutMessageBox(UINT type, SIZE text_size);
// The answer of Escape / the close box; 0 when the box has neither Cancel nor a lone OK.
int MessageBoxEscapeAnswer(UINT type);

}  // namespace platform::ctl
