/*
 * Keeps one caret record and turns changes to it into repaints of the owner window, which does the
 * drawing. CreateCaret replaces the record and leaves it hidden, so ShowCaret must follow. The
 * calls that move, show or hide it fail once the owner window is gone.
 */
#include "platform/ctl/caret.h"

namespace {

struct Caret {
  HWND owner = nullptr;
  POINT pos{};
  SIZE size{};
  int shown = 0;  // ShowCaret minus HideCaret; visible when > 0
};

Caret& C() {
  static Caret caret;
  return caret;
}

bool Alive() { return C().owner && IsWindow(C().owner); }

void Touch() {
  if (Alive()) InvalidateRect(C().owner, nullptr, FALSE);
}

}  // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
  if (!IsWindow(hwnd)) return FALSE;
  DestroyCaret();
  C().owner = hwnd;
  C().pos = POINT{0, 0};
  C().size = SIZE{width > 0 ? width : 1, height > 0 ? height : 1};
  C().shown = 0;  // created hidden, as on Windows
  return TRUE;
}

BOOL DestroyCaret() {
  if (!C().owner) return FALSE;
  // Before the reset, because Touch finds the window to repaint through the record.
  Touch();
  C() = Caret{};
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  if (!Alive()) return FALSE;
  if (C().pos.x != x || C().pos.y != y) {
    C().pos = POINT{x, y};
    if (C().shown > 0) Touch();
  }
  return TRUE;
}

BOOL GetCaretPos(POINT* point) {
  if (!point || !Alive()) return FALSE;
  *point = C().pos;
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  if (!Alive() || (hwnd && hwnd != C().owner)) return FALSE;
  if (++C().shown == 1) Touch();
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  if (!Alive() || (hwnd && hwnd != C().owner)) return FALSE;
  // Calls nest: after two hides from 1 the count is -1, and two shows are needed before the caret
  // is visible again.
  if (C().shown-- == 1) Touch();
  return TRUE;
}

UINT GetCaretBlinkTime() { return 530; }

namespace platform::ctl {
HWND CaretOwner() { return Alive() ? C().owner : nullptr; }
bool CaretShown() { return Alive() && C().shown > 0; }
SIZE CaretSize() { return Alive() ? C().size : SIZE{}; }
}  // namespace platform::ctl
