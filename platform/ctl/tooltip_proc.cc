// The tooltip class ("tooltips_class32"): a record of tools (a window or a rectangle of one,
// with a text), whether tips are active, the delays and the mouse messages relayed to it;
// tests read the record (platform::ctl::GetToolTipRecord).
//
// When tooltip windows are shown (ShowToolTipWindows), the control's own popup window shows
// the text of the tool under the pointer: a relayed move onto a tool starts the initial delay
// (the reshow delay when it comes straight from another tool's tip), the tip then stays for the
// auto-pop delay while the pointer stays on the tool. It goes when the pointer leaves the tool
// (watched on a timer, as the owner stops relaying once the pointer left its window), on any
// key or button press, TTM_POP and deactivation; it comes back for that tool only after the
// pointer left it. A tool whose text is empty shows nothing until it gets a text.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ctl/CToolTipCtrl.h"
#include "platform/ctl/control_util.h"
#include "platform/ctl/controls.h"
#include "platform/ctl/tooltip_window.h"
#include "platform/wnd/press_count.h"

using namespace platform::ctl::internal;

namespace {

struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  std::u16string text;
  bool callback = false;  // LPSTR_TEXTCALLBACK: the text is asked for when shown
  LPARAM param = 0;
};

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
constexpr UINT_PTR kWatchTimer = 3;
constexpr UINT kWatchMs = 100;

struct ToolKey {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  bool operator==(const ToolKey& o) const { return hwnd == o.hwnd && id == o.id; }
};

struct TipState {
  platform::ctl::ToolTipRecord record;
  std::vector<Tool> tools;
  HFONT font = nullptr;
  // The desktop side: the tool under the pointer, whether its tip shows, and whether it was
  // already shown (or dismissed) during this stay of the pointer on it.
  bool hot = false;
  ToolKey hot_key;
  bool showing = false;
  bool show_pending = false;
  bool spent = false;
  uint32_t presses_seen = 0;  // the press count when the pointer came
};

bool Same(const Tool& t, const TOOLINFOW* ti) { return t.hwnd == ti->hwnd && t.id == ti->uId; }

std::vector<Tool>::iterator FindTool(TipState* s, const TOOLINFOW* ti) {
  return std::find_if(s->tools.begin(), s->tools.end(), [&](const Tool& t) { return Same(t, ti); });
}

void SetText(Tool* t, LPCWSTR text) {
  t->callback = text == LPSTR_TEXTCALLBACKW;
  t->text = (text && !t->callback) ? text : u"";
}

void Publish(TipState* s) {
  s->record.tools.clear();
  for (const Tool& t : s->tools)
    s->record.tools.push_back(platform::ctl::ToolTipRecord::ToolText{t.hwnd, t.id, CString(t.text.c_str())});
}

// The tool under a relayed mouse message, if any.
const Tool* ToolAt(const TipState* s, const MSG* m) {
  for (const Tool& t : s->tools) {
    if (t.flags & TTF_IDISHWND) {
      if (reinterpret_cast<HWND>(t.id) == m->hwnd) return &t;
    } else if (t.hwnd == m->hwnd) {
      POINT p{GET_X_LPARAM(m->lParam), GET_Y_LPARAM(m->lParam)};
      if (p.x >= t.rect.left && p.x < t.rect.right && p.y >= t.rect.top && p.y < t.rect.bottom) return &t;
    }
  }
  return nullptr;
}

ToolKey KeyOf(const Tool& t) { return ToolKey{t.hwnd, t.id}; }

const Tool* FindKey(const TipState* s, const ToolKey& key) {
  for (const Tool& t : s->tools)
    if (KeyOf(t) == key) return &t;
  return nullptr;
}

bool PointerOver(const Tool& t) {
  POINT pt{};
  GetCursorPos(&pt);
  const HWND under = WindowFromPoint(pt);
  if (!under) return false;
  if (t.flags & TTF_IDISHWND) {
    const HWND tool = reinterpret_cast<HWND>(t.id);
    return under == tool || IsChild(tool, under);
  }
  if (under != t.hwnd && !IsChild(t.hwnd, under)) return false;
  ScreenToClient(t.hwnd, &pt);
  return pt.x >= t.rect.left && pt.x < t.rect.right && pt.y >= t.rect.top && pt.y < t.rect.bottom;
}

const Tool* ToolUnderPointer(const TipState* s) {
  for (const Tool& t : s->tools)
    if (PointerOver(t)) return &t;
  return nullptr;
}

platform::ctl::TipLook LookOf(const TipState* s) {
  platform::ctl::TipLook look;
  if (s->record.back_colour_set) look.back = s->record.back_colour;
  if (s->record.text_colour_set) look.text = s->record.text_colour;
  look.font = s->font;
  look.max_width = s->record.max_width;
  return look;
}

const std::u16string* ShownText(const TipState* s) {
  const Tool* t = s->hot ? FindKey(s, s->hot_key) : nullptr;
  return t && !t->callback ? &t->text : nullptr;
}

void HideTip(HWND h, TipState* s) {
  KillTimer(h, kPopTimer);
  if (!s->showing) return;
  s->showing = false;
  s->spent = true;
  s->record.shown_text.Empty();
  ShowWindow(h, SW_HIDE);
}

void StopHover(HWND h, TipState* s) {
  HideTip(h, s);
  KillTimer(h, kShowTimer);
  KillTimer(h, kWatchTimer);
  s->hot = false;
  s->show_pending = false;
  s->spent = false;
}

void StartShowTimer(HWND h, TipState* s, int delay_ms) {
  s->show_pending = true;
  SetTimer(h, kShowTimer, static_cast<UINT>(std::max(delay_ms, 0)), nullptr);
}

void StartHover(HWND h, TipState* s, const Tool& t, int delay_ms) {
  s->hot = true;
  s->hot_key = KeyOf(t);
  s->spent = false;
  s->presses_seen = platform::wnd::PressCount();
  StartShowTimer(h, s, delay_ms);
  SetTimer(h, kWatchTimer, kWatchMs, nullptr);
}

// Sizes the tip to the hot tool's text and puts it at `at` (the pointer, or where it is).
void LayOut(HWND h, TipState* s, bool at_pointer) {
  const std::u16string* text = ShownText(s);
  if (!text || text->empty()) {
    HideTip(h, s);
    s->spent = false;  // a text may come while the pointer stays
    return;
  }
  const SIZE size = platform::ctl::MeasureTip(h, *text, LookOf(s));
  RECT screen{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
  POINT p{};
  if (at_pointer) {
    GetCursorPos(&p);
    p = platform::ctl::PlaceTip(p, size, screen);
  } else {
    RECT r{};
    GetWindowRect(h, &r);
    p = platform::ctl::KeepTipOnScreen(POINT{r.left, r.top}, size, screen);
  }
  s->record.shown_text = CString(text->c_str());
  // The desktop names the tip's window after its text, as screen readers expect.
  SetWindowTextW(h, text->c_str());
  SetWindowPos(h, HWND_TOPMOST, p.x, p.y, size.cx, size.cy,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(h, nullptr, TRUE);
}

// A key or button was pressed since the pointer came: no tip until it leaves the tool.
bool DismissedByPress(HWND h, TipState* s) {
  if (platform::wnd::PressCount() == s->presses_seen) return false;
  s->presses_seen = platform::wnd::PressCount();
  HideTip(h, s);
  KillTimer(h, kShowTimer);
  s->show_pending = false;
  s->spent = true;
  return true;
}

void ShowTip(HWND h, TipState* s) {
  s->show_pending = false;
  KillTimer(h, kShowTimer);
  const Tool* t = s->hot ? FindKey(s, s->hot_key) : nullptr;
  if (!t || !s->record.active || !PointerOver(*t) || DismissedByPress(h, s)) return;
  const std::u16string* text = ShownText(s);
  if (!text || text->empty()) return;  // shown once a move or a new text finds one
  SetWindowLongPtrW(h, GWL_EXSTYLE,
                    GetWindowLongPtrW(h, GWL_EXSTYLE) | WS_EX_TOPMOST | WS_EX_TOOLWINDOW |
                        WS_EX_NOACTIVATE);
  s->showing = true;
  LayOut(h, s, true);
  if (!s->showing) return;
  if (s->record.delays.autopop > 0)
    SetTimer(h, kPopTimer, static_cast<UINT>(s->record.delays.autopop), nullptr);
}

// The tip of the hot tool may show again (its text changed while the pointer stayed on it).
void Rearm(HWND h, TipState* s) {
  if (s->hot && !s->showing && !s->spent && !s->show_pending && s->record.active &&
      !DismissedByPress(h, s))
    StartShowTimer(h, s, s->record.delays.initial);
}

void TrackRelayed(HWND h, TipState* s, const MSG* m) {
  switch (m->message) {
    case WM_MOUSEMOVE: {
      const Tool* t = s->record.active ? ToolAt(s, m) : nullptr;
      if (!t) {
        StopHover(h, s);
        return;
      }
      if (s->hot && KeyOf(*t) == s->hot_key) {
        if (s->showing && s->record.delays.autopop > 0)
          SetTimer(h, kPopTimer, static_cast<UINT>(s->record.delays.autopop), nullptr);
        Rearm(h, s);
        return;
      }
      const bool from_tip = s->showing;
      StopHover(h, s);
      StartHover(h, s, *t, from_tip ? s->record.delays.reshow : s->record.delays.initial);
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      HideTip(h, s);
      KillTimer(h, kShowTimer);
      s->show_pending = false;
      s->spent = s->hot;
      return;
    default:
      return;
  }
}

// Every kWatchMs while a tool is hot: the pointer left it (or its window went), or a key or
// button was pressed.
void Watch(HWND h, TipState* s) {
  const Tool* t = s->hot ? FindKey(s, s->hot_key) : nullptr;
  if (!t || !PointerOver(*t)) {
    StopHover(h, s);
    return;
  }
  DismissedByPress(h, s);
}

// A tool's text changed: the tip shows it at once, or may show now that it has one.
void TextChanged(HWND h, TipState* s, const TOOLINFOW* ti) {
  if (!platform::ctl::ToolTipWindowsShown() || !s->hot || !(ToolKey{ti->hwnd, ti->uId} == s->hot_key))
    return;
  if (s->showing)
    LayOut(h, s, false);
  else
    Rearm(h, s);
}

LRESULT ToolTipProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) CreateState<TipState>(h);
  TipState* s = StateOf<TipState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  auto* ti = reinterpret_cast<TOOLINFOW*>(lp);
  switch (msg) {
    case WM_NCDESTROY:
      DeleteState<TipState>(h);
      return DefWindowProcW(h, msg, wp, lp);
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(h, &ps);
      if (const std::u16string* text = s->showing ? ShownText(s) : nullptr)
        platform::ctl::PaintTip(h, dc, *text, LookOf(s));
      EndPaint(h, &ps);
      return 0;
    }
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (s->showing) LayOut(h, s, false);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_TIMER:
      if (wp == kShowTimer) ShowTip(h, s);
      else if (wp == kPopTimer) HideTip(h, s);
      else if (wp == kWatchTimer) Watch(h, s);
      return 0;
    case TTM_ACTIVATE:
      s->record.active = wp != 0;
      if (!s->record.active) {
        s->record.hot_tool = nullptr;
        StopHover(h, s);
      } else if (platform::ctl::ToolTipWindowsShown() && !s->hot) {
        // Owners often activate their tip as the pointer arrives, after relaying that move.
        if (const Tool* t = ToolUnderPointer(s)) StartHover(h, s, *t, s->record.delays.initial);
      }
      return 0;
    case TTM_ADDTOOLW: {
      if (!ti) return FALSE;
      Tool t;
      t.flags = ti->uFlags;
      t.hwnd = ti->hwnd;
      t.id = ti->uId;
      t.rect = ti->rect;
      t.param = ti->lParam;
      SetText(&t, ti->lpszText);
      auto it = FindTool(s, ti);
      if (it != s->tools.end()) *it = t;
      else s->tools.push_back(t);
      Publish(s);
      TextChanged(h, s, ti);
      return TRUE;
    }
    case TTM_DELTOOLW:
      if (ti) {
        auto it = FindTool(s, ti);
        if (it != s->tools.end()) s->tools.erase(it);
        Publish(s);
        if (s->hot && ToolKey{ti->hwnd, ti->uId} == s->hot_key) StopHover(h, s);
      }
      return 0;
    case TTM_UPDATETIPTEXTW:
      if (ti) {
        auto it = FindTool(s, ti);
        if (it != s->tools.end()) SetText(&*it, ti->lpszText);
        Publish(s);
        TextChanged(h, s, ti);
      }
      return 0;
    case TTM_NEWTOOLRECTW:
      if (ti) {
        auto it = FindTool(s, ti);
        if (it != s->tools.end()) it->rect = ti->rect;
      }
      return 0;
    case TTM_GETTOOLINFOW:
    case TTM_GETTEXTW: {
      if (!ti) return FALSE;
      auto it = FindTool(s, ti);
      if (it == s->tools.end()) return FALSE;
      if (msg == TTM_GETTOOLINFOW) {
        ti->uFlags = it->flags;
        ti->rect = it->rect;
        ti->lParam = it->param;
      }
      if (ti->lpszText && !it->callback) {
        // The caller's buffer: at most wParam characters (80 when not given, as on Windows).
        const size_t room = wp ? static_cast<size_t>(wp) : 80;
        const size_t n = std::min(it->text.size(), room - 1);
        std::copy_n(it->text.data(), n, ti->lpszText);
        ti->lpszText[n] = 0;
      }
      return TRUE;
    }
    case TTM_SETTOOLINFOW:
      if (ti) {
        auto it = FindTool(s, ti);
        if (it != s->tools.end()) {
          it->flags = ti->uFlags;
          it->rect = ti->rect;
          it->param = ti->lParam;
          SetText(&*it, ti->lpszText);
          Publish(s);
          TextChanged(h, s, ti);
        }
      }
      return 0;
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(s->tools.size());
    case TTM_RELAYEVENT: {
      const MSG* m = reinterpret_cast<const MSG*>(lp);
      if (!m) return 0;
      ++s->record.relayed;
      s->record.last_relayed = m->message;
      if (m->message == WM_MOUSEMOVE) {
        const Tool* t = s->record.active ? ToolAt(s, m) : nullptr;
        s->record.hot_tool = t ? (t->flags & TTF_IDISHWND ? reinterpret_cast<HWND>(t->id) : t->hwnd) : nullptr;
      } else if (m->message == WM_LBUTTONDOWN || m->message == WM_RBUTTONDOWN) {
        s->record.hot_tool = nullptr;  // a press hides the tip
      }
      if (platform::ctl::ToolTipWindowsShown()) TrackRelayed(h, s, m);
      return 0;
    }
    case TTM_UPDATE:
      ++s->record.updates;
      if (s->showing) LayOut(h, s, true);
      return 0;
    case TTM_POP:
      s->record.hot_tool = nullptr;
      HideTip(h, s);
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      const int old = s->record.max_width;
      s->record.max_width = static_cast<int>(lp);
      if (s->showing) LayOut(h, s, false);
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return s->record.max_width;
    case TTM_SETDELAYTIME: {
      const int ms = static_cast<int>(static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp))));
      auto& d = s->record.delays;
      switch (wp) {
        case TTDT_AUTOMATIC: d.initial = ms < 0 ? 500 : ms; d.autopop = d.initial * 10; d.reshow = d.initial / 5; break;
        case TTDT_INITIAL: d.initial = ms; break;
        case TTDT_AUTOPOP: d.autopop = ms; break;
        case TTDT_RESHOW: d.reshow = ms; break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME: {
      const auto& d = s->record.delays;
      switch (wp) {
        case TTDT_INITIAL: case TTDT_AUTOMATIC: return d.initial;
        case TTDT_AUTOPOP: return d.autopop;
        case TTDT_RESHOW: return d.reshow;
      }
      return 0;
    }
    case TTM_SETTIPBKCOLOR:
      s->record.back_colour = static_cast<COLORREF>(wp);
      s->record.back_colour_set = true;
      if (s->showing) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TTM_SETTIPTEXTCOLOR:
      s->record.text_colour = static_cast<COLORREF>(wp);
      s->record.text_colour_set = true;
      if (s->showing) InvalidateRect(h, nullptr, TRUE);
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

namespace platform::ctl {

void RegisterToolTipClass() {
  RegisterControlClass(TOOLTIPS_CLASSW, ToolTipProc, 0, LoadCursorW(nullptr, IDC_ARROW));
}

const ToolTipRecord* GetToolTipRecord(HWND tooltip) {
  WCHAR cls[32];
  if (!IsWindow(tooltip) || !GetClassNameW(tooltip, cls, 32) ||
      CString(cls).CompareNoCase(TOOLTIPS_CLASSW) != 0)
    return nullptr;
  TipState* s = StateOf<TipState>(tooltip);
  return s ? &s->record : nullptr;
}

}  // namespace platform::ctl
