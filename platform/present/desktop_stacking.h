// Hiding and raising desktop windows as the program means it, whatever a window manager makes
// of SDL's requests.
//
// Hiding: SDL hides a window only while the X server has it mapped. A window manager may hold a
// window unmapped yet managed: it minimises the windows kept above another (transient for it)
// along with that one, and shows them again when it is restored. Such a window, hidden by the
// program meanwhile, would come back on its own; HideFromDesktop also withdraws it from the
// window manager, as the X conventions ask of a client that no longer wants a window shown.
//
// Showing: a window manager drops what it was told of a window's place (above the others, off
// the task bar) when the window is withdrawn, and SDL tells it only when the window is made.
// ShowOnDesktop tells it again before a withdrawn window is shown, from the window's SDL flags.
//
// Maximised: the desktop is told through the window manager (a request to the root window);
// a window not shown yet carries the state when it is shown. Without a window manager nobody
// reads either, and nothing changes.
//
// Restoring: SDL's restore also ends the maximised state, and a window manager then gives the
// window back the place it had before it was maximised. RestoreOnDesktop brings a minimised
// window back as the X conventions ask (the client maps it again), its maximised state kept.
//
// Owner: the window a dialog stays with (its transient-for window) may change while the dialog
// is hidden, as the program shows one dialog for the window that asked for it. SetDesktopOwner
// tells the window manager, or that the window has no owner any more.
//
// Raising: SDL's raise also asks the window manager to activate the window, which moves the
// keyboard to it (a popup raised over the others would take it from the window the user types
// in). RaiseOnDesktop only restacks; the keyboard goes where the program gives it.
//
// Threads: UI thread, after SDL's video subsystem was started.
#pragma once

#include <SDL.h>

namespace platform::present {

void ShowOnDesktop(SDL_Window* window, bool maximized);
void MaximizeOnDesktop(SDL_Window* window, bool maximized);
void HideFromDesktop(SDL_Window* window);
void RestoreOnDesktop(SDL_Window* window, bool maximized);
void SetDesktopOwner(SDL_Window* window, SDL_Window* owner);
void RaiseOnDesktop(SDL_Window* window);

}  // namespace platform::present
