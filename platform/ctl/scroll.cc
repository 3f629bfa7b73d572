/*
 * Keeps range, page and position for windows' horizontal and vertical bars in one process-wide
 * map, filled on first use. The position and range setters build a SCROLLINFO and go through
 * SetScrollInfo, which merges the masked fields, clamps the result and then calls the window's
 * watcher if something changed; the matching getters read through GetScrollInfo. SB_CTL requests
 * to these two skip the map and go to the control as messages.
 */
#include "platform/ctl/scroll.h"

#include <algorithm>
#include <map>

namespace {

struct Bar {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int track = 0;
  bool set = false;
  UINT disabled = ESB_ENABLE_BOTH;
};

struct Bars {
  Bar horz, vert;
  platform::ctl::ScrollWatcher watcher;
};

// Keyed by handle; handles are never reused, so entries of dead windows are only dropped.
std::map<HWND, Bars>& Table() {
  // Never deleted, so the map still works for calls made while static objects are being destroyed.
  static auto* table = new std::map<HWND, Bars>;
  return *table;
}

void Purge() {
  auto& t = Table();
  for (auto it = t.begin(); it != t.end();) it = IsWindow(it->first) ? std::next(it) : t.erase(it);
}

// Returns null for a dead window or a bar other than SB_HORZ and SB_VERT and, without create, for
// a window with no entry. The pointer holds as long as the entry does, since adding other entries
// does not move map nodes.
Bar* Find(HWND hwnd, int bar, bool create) {
  if (!IsWindow(hwnd) || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
  auto& t = Table();
  auto it = t.find(hwnd);
  if (it == t.end()) {
    if (!create) return nullptr;
    // Dead windows are dropped before the insertion; live entries stay, so the table may still
    // grow past 256.
    if (t.size() > 256) Purge();
    it = t.emplace(hwnd, Bars{}).first;
  }
  return bar == SB_HORZ ? &it->second.horz : &it->second.vert;
}

// An inverted range collapses to the single position min. With range 0..99 and page 10, top is 99
// - 9 = 90, so the last page ends at 99; page 0 leaves top at max.
void Clamp(Bar* b) {
  if (b->max < b->min) b->max = b->min;
  const UINT span = static_cast<UINT>(b->max - b->min + 1);
  if (b->page > span) b->page = span;
  const int top = b->max - std::max(static_cast<int>(b->page) - 1, 0);
  b->pos = std::clamp(b->pos, b->min, std::max(b->min, top));
}

DWORD StyleBit(int bar) { return bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL; }

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info) return 0;
  if (bar == SB_CTL)
    return static_cast<int>(SendMessageW(hwnd, SBM_SETSCROLLINFO, static_cast<WPARAM>(redraw),
                                         reinterpret_cast<LPARAM>(info)));
  Bar* b = Find(hwnd, bar, true);
  if (!b) return 0;
  const Bar before = *b;
  b->set = true;
  if (info->fMask & SIF_RANGE) {
    b->min = info->nMin;
    b->max = info->nMax;
  }
  if (info->fMask & SIF_PAGE) b->page = info->nPage;
  if (info->fMask & SIF_POS) b->pos = info->nPos;
  Clamp(b);
  // Taken before the watcher runs, because a nested call there may change the position again.
  const int pos = b->pos;
  if (b->min != before.min || b->max != before.max || b->page != before.page ||
      b->pos != before.pos) {
    // A copy: the watcher may change the table (and so move the entry) or remove itself.
    const platform::ctl::ScrollWatcher watcher = Table()[hwnd].watcher;
    if (watcher) watcher(bar);
  }
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info) return FALSE;
  if (bar == SB_CTL)
    return static_cast<BOOL>(
        SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  Bar* b = Find(hwnd, bar, false);
  if (!b) {
    // A window with the style but no stored state reads as zeros, and reading creates no entry.
    if (!IsWindow(hwnd) || !(GetWindowLongPtrW(hwnd, GWL_STYLE) & StyleBit(bar))) return FALSE;
    static const Bar kEmpty{};
    b = const_cast<Bar*>(&kEmpty);
  }
  if (info->fMask & SIF_RANGE) {
    info->nMin = b->min;
    info->nMax = b->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = b->page;
  if (info->fMask & SIF_POS) info->nPos = b->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b->track;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  SCROLLINFO old{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(hwnd, bar, &old);
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old.nPos;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min_pos, int max_pos, BOOL redraw) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, min_pos, max_pos, 0, 0, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return IsWindow(hwnd);
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min_pos, int* max_pos) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  const BOOL ok = GetScrollInfo(hwnd, bar, &si);
  if (min_pos) *min_pos = si.nMin;
  if (max_pos) *max_pos = si.nMax;
  return ok;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return FALSE;
  DWORD bits = bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : (bar == SB_CTL ? 0 : StyleBit(bar));
  if (bar == SB_CTL) return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), TRUE;
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG>(show ? (style | bits) : (style & ~bits)));
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  for (int b : {SB_HORZ, SB_VERT}) {
    // SB_BOTH touches both bars; SB_CTL matches neither, so nothing is stored for it.
    if (bar != SB_BOTH && static_cast<int>(bar) != b) continue;
    if (Bar* state = Find(hwnd, b, true)) state->disabled = arrows;
  }
  return IsWindow(hwnd);
}

namespace platform::ctl {
void SetScrollTrackPos(HWND hwnd, int bar, int track_pos) {
  if (Bar* b = Find(hwnd, bar, true)) b->track = track_pos;
}
bool ScrollBarDisabled(HWND hwnd, int bar) {
  Bar* b = Find(hwnd, bar, false);
  // True only when both arrows are off; one disabled arrow gives false.
  return b && b->disabled == ESB_DISABLE_BOTH;
}
void WatchScrollState(HWND hwnd, ScrollWatcher watcher) {
  if (!IsWindow(hwnd)) return;
  if (!watcher) {
    auto it = Table().find(hwnd);
    if (it != Table().end()) it->second.watcher = nullptr;
    return;
  }
  // The vertical bar is looked up only to create the entry; the watcher serves both bars.
  if (Find(hwnd, SB_VERT, true) != nullptr) Table()[hwnd].watcher = std::move(watcher);
}
}  // namespace platform::ctl
