/*
 * Lends a window by changing its owner and keeps a static list of each lent window with the home
 * it goes back to. ShowFor adds the entries and ReturnLentWindows uses them up. The list has no
 * lock.
 */
#include "client/LentWindows.h"

#include <algorithm>
#include <vector>

#include "platform/wnd/wnd.h"

namespace {

struct Lent {
  HWND window;
  HWND home;
};

std::vector<Lent>& LentList() {
  static std::vector<Lent> lent;
  return lent;
}

void SetOwner(HWND window, HWND owner) {
  if (::GetWindow(window, GW_OWNER) != owner)
    ::SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

}  // namespace

void ShowFor(HWND window, HWND home, HWND asker) {
  if (window == nullptr || !::IsWindow(window)) return;
  std::vector<Lent>& lent = LentList();
  // Dropping the window's old entry first keeps at most one entry per window when a second
  // borrower asks.
  lent.erase(std::remove_if(lent.begin(), lent.end(),
                            [&](const Lent& l) { return l.window == window || !::IsWindow(l.window); }),
             lent.end());
  HWND borrower = asker != nullptr && ::IsWindow(asker) ? ::GetAncestor(asker, GA_ROOTOWNER) : nullptr;
  // The window itself, or one it owns, asking again: it stays where it is.
  if (borrower == window) return;
  if (borrower == nullptr || borrower == home || !::IsWindowVisible(borrower)) {
    SetOwner(window, home);
    return;
  }
  lent.push_back(Lent{window, home});
  SetOwner(window, borrower);
}

void ReturnLentWindows(HWND borrower) {
  std::vector<Lent>& lent = LentList();
  // The window's present owner decides, not the entry, so windows lent to other borrowers keep
  // their entries.
  for (auto it = lent.begin(); it != lent.end();) {
    if (!::IsWindow(it->window)) {
      it = lent.erase(it);
    } else if (::GetWindow(it->window, GW_OWNER) == borrower) {
      SetOwner(it->window, it->home);
      it = lent.erase(it);
    } else {
      ++it;
    }
  }
}
