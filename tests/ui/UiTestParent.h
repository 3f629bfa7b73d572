// A top-level CWnd that records the commands, notifications and hyperlink clicks its controls
// send, for the toolkit tests.
#pragma once

#include <vector>

#include "platform/wnd/CWnd.h"
#include "ui/CHyperlinkStatic.h"
#include "ui/CSplitterControl.h"

// Commands and notifications are recorded and then passed on to CWnd; the hyperlink message ends
// here. Nothing clears the lists, so a test reads their size or last entry.
class UiTestParent : public CWnd {
 public:
  struct Command {
    int id;
    UINT code;
  };
  std::vector<Command> commands;
  std::vector<int> splitter_deltas;
  std::vector<CString> links;

  BOOL Make(int x, int y, int w, int h) {
    return CreateEx(0, nullptr, u"parent", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr);
  }
  int Count(int id, UINT code) const {
    int n = 0;
    // The comparison gives 0 or 1, so only entries matching both id and code are counted.
    for (const Command& c : commands) n += c.id == id && c.code == code;
    return n;
  }
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override {
    commands.push_back(Command{LOWORD(wparam), HIWORD(wparam)});
    return CWnd::OnCommand(wparam, lparam);
  }
  BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override {
    auto* nm = reinterpret_cast<NMHDR*>(lparam);
    // The code is checked before the cast, because only SPN_MOVED is taken to carry the larger
    // structure with a delta.
    if (nm && nm->code == SPN_MOVED) splitter_deltas.push_back(reinterpret_cast<SplitterMoveNotify*>(lparam)->delta);
    return CWnd::OnNotify(wparam, lparam, result);
  }
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_HYPERLINK_CLICK) {
      // Stored as a string of its own, so a test can compare it after the link has changed.
      links.push_back(TakeHyperlinkTarget(lparam));
      return 0;
    }
    return CWnd::WindowProc(message, wparam, lparam);
  }
};
